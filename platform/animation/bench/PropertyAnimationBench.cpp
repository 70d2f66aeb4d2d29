#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>

#include <ManualAnimationTimebase.h>

#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// One frame of the view property animations over N keyed values (a batch
// update's cell frames and alphas), on the manual clock so that each
// iteration is exactly one frame over all of them. The clock cycles through
// the first nine tenths of the animations, so the curve is solved at
// progresses spread as in a real run and nothing ends.
static constexpr double kDuration = 1.0;

static void BM_PropertyAnimationFrame(benchmark::State& state)
{
    Platform::ManualAnimationTimebase timebase;
    std::vector<std::unique_ptr<QObject>> owners;
    double sink = 0;
    Platform::AnimationContext::runAnimationGroup([&](Platform::AnimationContext& context) {
        context.setDuration(kDuration);
        context.setTimingFunction(Platform::TimingFunction::easeOut());
        context.setAllowsImplicitAnimation(true);
        for (int index = 0; index < state.range(0); ++index) {
            owners.push_back(std::make_unique<QObject>());
            Platform::setAnimatedValue<double>(*owners.back(), "constant", 0.0, 100.0,
                [&sink](const double& value) { sink = value; });
        }
    });
    const double start = timebase.now();
    for (auto _ : state) {
        if (timebase.now() - start > 0.9 * kDuration)
            timebase.setNow(start);
        timebase.advance(1.0 / 60.0);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PropertyAnimationFrame)->Arg(100);

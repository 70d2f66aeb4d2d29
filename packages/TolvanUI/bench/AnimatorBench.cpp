#include <TolvanUI/Animator.h>

#include <Platform/MediaTime.h>

#include <QPointF>

#include <benchmark/benchmark.h>

// One frame of the animator over N point animations (a card strip's offsets):
// the work the main thread does per display refresh. Frame times cycle
// through the first nine tenths of the animations, so every tick steps all
// of them at progresses spread as in a real run and none ends.
static void BM_AnimatorTick(benchmark::State& state)
{
    TolvanUI::Animator animator;
    QPointF sink;
    for (int index = 0; index < state.range(0); ++index) {
        animator.add(TolvanUI::BasicAnimation<QPointF>(QPointF(index, 0), QPointF(index + 100, 50), 1.0,
                         [&sink](const QPointF& point) { sink = point; }),
            QStringLiteral("card-%1").arg(index));
    }
    const double start = Platform::currentMediaTime();
    double time = start;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        if (time - start > 0.9)
            time = start;
        animator.tick(time);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorTick)->Arg(1)->Arg(100)->Arg(1000);

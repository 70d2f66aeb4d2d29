#include <Platform/DispatchQueue.h>

#include <benchmark/benchmark.h>

// The cost of one synchronous hop onto a serial queue: every log line and
// analytics call pays it.
static void BM_SerialQueueSync(benchmark::State& state)
{
    auto queue = Platform::makeSerialQueue(Platform::queueLabel("bench"));
    int counter = 0;
    for (auto _ : state)
        queue->sync([&] { ++counter; });
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SerialQueueSync);

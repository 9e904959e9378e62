// The main of the benchmarks without a window: the allocator is tuned as the programs tune it.
#include "platform/platform.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    platform::tuneMemoryAllocator();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

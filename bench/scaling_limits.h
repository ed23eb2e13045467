#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// The job limits that every scaling run is measured at, 1, 3 and 9, each
// iteration timed by the benchmark itself, in milliseconds.
inline void scalingLimits(benchmark::internal::Benchmark* b)
{
    b->ArgName("limit")->Arg(1)->Arg(3)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace bench

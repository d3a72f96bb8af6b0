// Wall-clock helpers the benchmarks share.
#pragma once

#include <algorithm>
#include <chrono>

namespace benchtiming {

template <class F> double millis(F &&f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The fastest of `runs` runs, in milliseconds.
template <class F> double best(int runs, F &&f) {
    double b = 1e300;
    for (int i = 0; i < runs; ++i) b = std::min(b, millis(f));
    return b;
}

} // namespace benchtiming

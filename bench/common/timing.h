// Timing helpers the benchmarks share.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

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

// The CPU time of the process that f takes, in milliseconds: on a shared machine other
// processes' load does not stretch it as it stretches wall-clock time.
template <class F> double cpuMillis(F &&f) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    const double t0 = now();
    f();
    return now() - t0;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs a and b `reps` times, taking turns at going first; gives the medians of a, of b and
// of the per-pair ratios a/b.
struct Paired {
    double a, b, ratio;
};
inline Paired paired(int reps, const std::function<double()> &a, const std::function<double()> &b) {
    std::vector<double> ta, tb, r;
    for (int i = 0; i < reps; ++i) {
        double x, y;
        if (i % 2 == 0) {
            x = a();
            y = b();
        } else {
            y = b();
            x = a();
        }
        ta.push_back(x), tb.push_back(y), r.push_back(x / y);
    }
    return {median(ta), median(tb), median(r)};
}

} // namespace benchtiming

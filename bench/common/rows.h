// The one line format every benchmark prints for bench/run.sh's table:
//   ROW|what|measured|baseline|ratio|goal
// `goal` is "<= x", ">= x" or "-" (a figure shown for reading, not held to anything).
#pragma once

#include <cstdio>
#include <string>

namespace benchrows {

inline void row(const std::string &what, double measured, double baseline, double ratio,
                const std::string &goal) {
    std::printf("ROW|%s|%.1f|%.1f|%.3f|%s\n", what.c_str(), measured, baseline, ratio,
                goal.c_str());
    std::fflush(stdout);
}

inline void row(const std::string &what, double measured, double baseline, const std::string &goal) {
    row(what, measured, baseline, baseline > 0 ? measured / baseline : 0.0, goal);
}

} // namespace benchrows

// The process's memory as the benchmarks read it: resident size, its peak, the heap in use.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

namespace benchmemory {

inline long statusKb(const char *field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}
inline double residentMb() { return statusKb("VmRSS:") / 1024.0; }
inline double peakMb() { return statusKb("VmHWM:") / 1024.0; }
// Starts the peak resident size afresh from the current one.
inline void resetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}
// The bytes the heap has handed out and not got back.
inline double heapMb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

} // namespace benchmemory

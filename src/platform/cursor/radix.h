// Stable sorts by unsigned 64-bit keys: a least-significant-byte-first radix sort over the
// key's eight bytes, a byte that every key shares costing nothing, and a counting sort for
// keys below a known bound (ranks). Tags and the grid's tick lists sort through here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tez::cursor {

// Sorts by key(element), stably (equal keys keep their order). Keys already in order (a key
// column loaded in its own order) are only checked.
template <class T, class Key> void radixSort(std::vector<T> &v, Key key) {
    const std::size_t n = v.size();
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = key(v[i - 1]) <= key(v[i]);
    if (sorted) return;
    if (n < 64) {
        std::stable_sort(v.begin(), v.end(), [&](const T &a, const T &b) { return key(a) < key(b); });
        return;
    }
    std::vector<std::array<std::size_t, 256>> counts(8);
    for (auto &c : counts) c.fill(0);
    for (const T &e : v) {
        const std::uint64_t k = key(e);
        for (int b = 0; b < 8; ++b) ++counts[static_cast<size_t>(b)][(k >> (8 * b)) & 0xFF];
    }
    std::vector<T> other(n);
    T *src = v.data(), *dst = other.data();
    for (int b = 0; b < 8; ++b) {
        std::array<std::size_t, 256> &c = counts[static_cast<size_t>(b)];
        if (c[(key(src[0]) >> (8 * b)) & 0xFF] == n) continue;  // one value of this byte
        std::size_t sum = 0;
        for (std::size_t &x : c) {
            const std::size_t k = x;
            x = sum;
            sum += k;
        }
        for (std::size_t i = 0; i < n; ++i) dst[c[(key(src[i]) >> (8 * b)) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    if (src != v.data()) std::copy(src, src + n, v.data());
}

// The positions 0..rank.size()-1 in order of their ranks (all below `bound`), highest rank
// first when descending; equal ranks keep their order either way. One counting pass.
inline std::vector<std::uint32_t> byRank(const std::vector<std::uint32_t> &rank,
                                         std::uint32_t bound, bool descending = false) {
    std::vector<std::uint32_t> start(static_cast<std::size_t>(bound) + 1, 0);
    for (std::uint32_t r : rank) ++start[descending ? bound - 1 - r : r];
    std::uint32_t sum = 0;
    for (std::uint32_t &s : start) {
        const std::uint32_t k = s;
        s = sum;
        sum += k;
    }
    std::vector<std::uint32_t> out(rank.size());
    for (std::size_t i = 0; i < rank.size(); ++i)
        out[start[descending ? bound - 1 - rank[i] : rank[i]]++] = static_cast<std::uint32_t>(i);
    return out;
}

} // namespace tez::cursor

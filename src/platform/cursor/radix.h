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

// Sorts the n elements at v by key(element), stably (equal keys keep their order), with
// `other` as room for n more. Keys already in order (a key column loaded in its own order)
// are only checked.
template <class T, class Key> void radixSort(T *v, std::size_t n, Key keyOf, T *other) {
    auto key = [&](const T &e) { return static_cast<std::uint64_t>(keyOf(e)); };
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = key(v[i - 1]) <= key(v[i]);
    if (sorted) return;
    if (n < 64) {
        std::stable_sort(v, v + n, [&](const T &a, const T &b) { return key(a) < key(b); });
        return;
    }
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = key(v[i]);
        for (int b = 0; b < 8; ++b) ++counts[static_cast<size_t>(b)][(k >> (8 * b)) & 0xFF];
    }
    T *src = v, *dst = other;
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
    if (src != v) std::copy(src, src + n, v);
}

template <class T, class Key> void radixSort(std::vector<T> &v, Key key) {
    if (v.size() < 64) {
        radixSort(v.data(), v.size(), key, static_cast<T *>(nullptr));
        return;
    }
    std::vector<T> other(v.size());
    radixSort(v.data(), v.size(), key, other.data());
}

// Turns an ascending order round into the descending one of the same keys: the runs of
// equal keys (same(a, b) for neighbours) go in reverse, each run keeping its own order, so
// that equal keys stay in record order either way.
template <class Same> void reverseRuns(std::vector<std::uint32_t> &order, Same same) {
    std::reverse(order.begin(), order.end());
    for (std::size_t a = 0; a < order.size();) {
        std::size_t b = a + 1;
        while (b < order.size() && same(order[b - 1], order[b])) ++b;
        if (b - a > 1)
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(a),
                         order.begin() + static_cast<std::ptrdiff_t>(b));
        a = b;
    }
}

// The same turn for an order whose runs are marked (tied[i]: order[i] equals order[i - 1]);
// the marks follow the runs.
inline void reverseMarkedRuns(std::vector<std::uint32_t> &order, std::vector<bool> &tied) {
    std::vector<std::uint32_t> out;
    std::vector<bool> marks;
    out.reserve(order.size());
    marks.reserve(order.size());
    for (std::size_t b = order.size(); b > 0;) {
        std::size_t a = b - 1;
        while (a > 0 && tied[a]) --a;
        for (std::size_t i = a; i < b; ++i) {
            out.push_back(order[i]);
            marks.push_back(i > a);
        }
        b = a;
    }
    order = std::move(out);
    tied = std::move(marks);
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

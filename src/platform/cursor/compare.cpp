#include "platform/cursor/compare.h"

#include "platform/cursor/collation_p.h"
#include "platform/cursor/radix.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#if TEZ_HAVE_ICU
#include <unicode/ucol.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace tez::cursor {

namespace {

#if TEZ_HAVE_ICU
struct IcuClose {
    void operator()(UCollator *c) const { ucol_close(c); }
};
using IcuCollator = std::unique_ptr<UCollator, IcuClose>;
#endif

struct Collation {
    bool initialised = false;
    SortOrder order = SortOrder::Machine;
    std::unique_ptr<QCollator> collator;
#if TEZ_HAVE_ICU
    // The same collation as the QCollator, opened as Qt opens it, for the sort keys' bytes:
    // Qt's keys hide them, so they could be compared only one pair at a time.
    IcuCollator icu;
    IcuCollator icuPlain;  // the same without normalisation, for texts below U+0300
#endif
};

Collation &collation() {
    static Collation c;
    return c;
}

// The platform gives the Hungarian alphabet when "cs" sorts as a letter of its own after "c"
// and "ö" as one after "o"; a collator that does not (no ICU, no Hungarian locale) is refused.
// (Long and short vowels, "ö" and "ő" say, differ only where the words are otherwise equal.)
std::unique_ptr<QCollator> hungarianCollator() {
    auto c = std::make_unique<QCollator>(QLocale(QLocale::Hungarian, QLocale::Hungary));
    c->setCaseSensitivity(Qt::CaseSensitive);
    c->setNumericMode(false);
    c->setIgnorePunctuation(false);
    if (c->compare(QStringLiteral("cukor"), QStringLiteral("csak")) < 0 &&
        c->compare(QStringLiteral("cz"), QStringLiteral("csa")) < 0 &&
        c->compare(QStringLiteral("Oz"), QString::fromUtf8("\xc3\x96" "a")) < 0 &&
        c->compare(QString::fromUtf8("\xc3\xb6"), QString::fromUtf8("\xc5\x91")) < 0)
        return c;
    return nullptr;
}

#if TEZ_HAVE_ICU
// The Hungarian collation with the settings QCollator gives it (normalisation on, the
// locale's own strength since case counts, no numeric mode, punctuation not ignored); the
// order tests hold the two to the same order.
// `normalising` off gives the same keys for text in FCD form (no combining mark out of its
// canonical order), which any text below U+0300 is, and skips the form's check.
IcuCollator hungarianIcu(bool normalising = true) {
    UErrorCode status = U_ZERO_ERROR;
    IcuCollator c(ucol_open("hu_HU", &status));
    if (U_FAILURE(status) || !c) return nullptr;
    ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, normalising ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(c.get(), UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(c.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) return nullptr;
    return c;
}
#endif

void ensureInitialised() {
    if (!collation().initialised) setSortOrder(SortOrder::Hungarian);
}

int byteCompare(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

SortOrder setSortOrder(SortOrder wanted) {
    Collation &c = collation();
    c.initialised = true;
    c.collator.reset();
#if TEZ_HAVE_ICU
    c.icu.reset();
    c.icuPlain.reset();
#endif
    c.order = SortOrder::Machine;
    if (wanted == SortOrder::Hungarian) {
        c.collator = hungarianCollator();
        if (c.collator) c.order = SortOrder::Hungarian;
#if TEZ_HAVE_ICU
        if (c.collator) c.icu = hungarianIcu();
        if (c.icu) c.icuPlain = hungarianIcu(false);
        if (!c.icuPlain) c.icu.reset();
#endif
    }
    return c.order;
}

SortOrder sortOrder() {
    ensureInitialised();
    return collation().order;
}

std::string_view trimTrailing(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool textEquals(std::string_view a, std::string_view b) {
    return trimTrailing(a) == trimTrailing(b);
}

int compareText(std::string_view a, std::string_view b) {
    a = trimTrailing(a);
    b = trimTrailing(b);
    // Equality is settled on the trimmed bytes, so 0 comes back exactly when textEquals holds, and
    // the collator is not touched.
    if (a == b) return 0;
    ensureInitialised();
    if (const QCollator *c = collation().collator.get()) {
        const int r = c->compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                 QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
        if (r != 0) return r < 0 ? -1 : 1;
    }
    // Texts the collation holds equal but that differ still get a fixed order.
    return byteCompare(a, b);
}

namespace {

// Texts ranked: equal texts (trailing blanks aside) share a rank, and the ranks number the
// distinct texts from 0 in the sort order in force.
struct TextRanks {
    std::vector<std::uint32_t> rank;   // per text
    std::vector<std::uint32_t> first;  // per rank: the first text (lowest position) holding it
    std::uint32_t distinct() const { return static_cast<std::uint32_t>(first.size()); }
};

// The distinct texts met so far, found by an open-addressing hash of the texts (their bytes
// stay where the caller keeps them).
class DistinctTexts {
public:
    explicit DistinctTexts(std::size_t expected) {
        std::size_t cap = 1024;
        while (cap < expected * 2) cap *= 2;
        slots_.assign(cap, Slot{});
    }
    // The number of the text among the distinct ones, a new number for a text not met yet.
    std::uint32_t idOf(std::string_view s, std::uint32_t position) {
        const std::uint64_t h = std::hash<std::string_view>{}(s);
        const auto tag = static_cast<std::uint32_t>(h >> 32) | 1u;  // 0 marks a free slot
        std::size_t i = static_cast<std::size_t>(h) & (slots_.size() - 1);
        for (;;) {
            Slot &slot = slots_[i];
            if (slot.tag == 0) break;
            if (slot.tag == tag && texts_[slot.id] == s) return slot.id;
            i = (i + 1) & (slots_.size() - 1);
        }
        const auto id = static_cast<std::uint32_t>(texts_.size());
        slots_[i] = Slot{tag, id};
        texts_.push_back(s);
        first_.push_back(position);
        if (texts_.size() * 2 > slots_.size()) grow();
        return id;
    }
    std::size_t size() const { return texts_.size(); }
    const std::vector<std::string_view> &texts() const { return texts_; }
    const std::vector<std::uint32_t> &first() const { return first_; }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t id = 0;
    };
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &o : old) {
            if (o.tag == 0) continue;
            const std::uint64_t h = std::hash<std::string_view>{}(texts_[o.id]);
            std::size_t i = static_cast<std::size_t>(h) & (slots_.size() - 1);
            while (slots_[i].tag != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = o;
        }
    }
    std::vector<Slot> slots_;
    std::vector<std::string_view> texts_;
    std::vector<std::uint32_t> first_;
};

// The positions of texts by the sort keys of Qt's collator: a std::sort comparing the keys
// one pair at a time, since their bytes are hidden. Where ICU is at hand its keys' bytes are
// sorted instead (below); this serves a platform without it.
std::vector<std::uint32_t> qtKeyOrder(const QCollator &c, const std::vector<std::string_view> &texts,
                                      bool descending) {
    std::vector<std::uint32_t> pos(texts.size());
    std::iota(pos.begin(), pos.end(), 0u);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (std::string_view t : texts)
        keys.push_back(c.sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
    std::sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
        int k = keys[a].compare(keys[b]);
        if (k == 0) k = texts[a].compare(texts[b]);
        if (k != 0) return descending ? k > 0 : k < 0;
        return a < b;
    });
    return pos;
}

// The sort keys of many texts side by side in one block, as bytes that compare as the texts
// collate (without the terminating zero; a key holds no zero byte). Under the machine's byte
// order a text is its own key and the block stays empty.
class KeyBlock {
public:
    KeyBlock() = default;
    explicit KeyBlock(const std::vector<std::string_view> &texts) : texts_(&texts) {
#if TEZ_HAVE_ICU
        const UCollator *normalising = collation().icu.get();
        const UCollator *plain = collation().icuPlain.get();
        if (!normalising) return;
        start_.reserve(texts.size());
        std::vector<UChar> wide;
        for (std::string_view t : texts) {
            const std::int32_t len = toUtf16(t, wide);
            UChar highest = 0;
            for (std::int32_t i = 0; i < len; ++i) highest = std::max(highest, wide[static_cast<size_t>(i)]);
            const UCollator *c = highest < 0x300 ? plain : normalising;
            for (;;) {
                const std::size_t room = blockEnd_ - used_;
                const std::int32_t need = ucol_getSortKey(
                    c, wide.data(), len, room ? base(used_) : nullptr,
                    static_cast<std::int32_t>(std::min<std::size_t>(room, INT32_MAX)));
                if (need > 0 && static_cast<std::size_t>(need) <= room) {
                    push(used_);
                    used_ += static_cast<std::size_t>(need);  // with its terminating zero
                    break;
                }
                newBlock(static_cast<std::size_t>(need));
            }
        }
        icu_ = true;
#endif
    }

    std::string_view key(std::uint32_t i) const {
        if (!icu_) return (*texts_)[i];
#if TEZ_HAVE_ICU
        const char *k = reinterpret_cast<const char *>(base(start_[i]));
        return {k, std::strlen(k)};
#else
        return {};
#endif
    }
    std::string_view text(std::uint32_t i) const { return (*texts_)[i]; }
    // The order of two texts: their keys, then their bytes where the collation holds them
    // equal.
    int compare(std::uint32_t a, std::uint32_t b) const {
        int k = icu_ ? key(a).compare(key(b)) : 0;
        if (k == 0) k = text(a).compare(text(b));
        return k;
    }

private:
#if TEZ_HAVE_ICU
    // A text in UTF-16 as Qt reads it: valid UTF-8 converted here, anything else by Qt.
    static std::int32_t toUtf16(std::string_view t, std::vector<UChar> &out) {
        out.resize(t.size() + 1);
        std::size_t o = 0;
        const auto *p = reinterpret_cast<const unsigned char *>(t.data());
        const auto *end = p + t.size();
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                out[o++] = b;
                ++p;
                continue;
            }
            std::uint32_t cp = 0;
            int more = 0;
            if (b >= 0xC2 && b <= 0xDF) cp = b & 0x1F, more = 1;
            else if (b >= 0xE0 && b <= 0xEF) cp = b & 0x0F, more = 2;
            else if (b >= 0xF0 && b <= 0xF4) cp = b & 0x07, more = 3;
            else return fromQt(t, out);
            if (end - p <= more) return fromQt(t, out);
            for (int i = 1; i <= more; ++i) {
                if ((p[i] & 0xC0) != 0x80) return fromQt(t, out);
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
                return fromQt(t, out);
            p += more + 1;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out[o++] = static_cast<UChar>(0xD800 + (cp >> 10));
                out[o++] = static_cast<UChar>(0xDC00 + (cp & 0x3FF));
            } else {
                out[o++] = static_cast<UChar>(cp);
            }
        }
        return static_cast<std::int32_t>(o);
    }
    static std::int32_t fromQt(std::string_view t, std::vector<UChar> &out) {
        const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        out.assign(q.utf16(), q.utf16() + q.size());
        return static_cast<std::int32_t>(q.size());
    }
    // The keys lie in blocks of a megabyte or more, numbered as one run of offsets (a block
    // starts at a whole megabyte), so that they take about their own size: one growing
    // buffer would hold up to twice that, and three times while it moves.
    static constexpr std::size_t kUnit = std::size_t{1} << 20;
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t start;  // offset of its first byte
    };
    unsigned char *base(std::size_t at) const {
        const Block &b = blocks_[unitBlock_[at / kUnit]];
        return b.bytes.get() + (at - b.start);
    }
    void newBlock(std::size_t need) {
        const std::size_t start = (used_ + kUnit - 1) / kUnit * kUnit;
        const std::size_t size = (std::max(need, kUnit) + kUnit - 1) / kUnit * kUnit;
        if (start + size > UINT32_MAX) throw std::length_error("the texts' sort keys pass 4 GB");
        blocks_.push_back(Block{std::make_unique<unsigned char[]>(size), start});
        unitBlock_.resize((start + size) / kUnit, static_cast<std::uint32_t>(blocks_.size() - 1));
        used_ = start;
        blockEnd_ = start + size;
    }
    void push(std::size_t at) { start_.push_back(static_cast<std::uint32_t>(at)); }
    std::vector<Block> blocks_;
    std::vector<std::uint32_t> unitBlock_;  // per megabyte of offsets: its block
    std::vector<std::uint32_t> start_;      // per key: its offset
    std::size_t used_ = 0, blockEnd_ = 0;
#endif
    const std::vector<std::string_view> *texts_ = nullptr;
    bool icu_ = false;
};

// Whether the keys of the sort order in force can be sorted by their bytes: ICU's keys, or
// the texts themselves under the machine's byte order.
bool byteKeys() {
#if TEZ_HAVE_ICU
    if (collation().icu) return true;
#endif
    return detail::activeCollator() == nullptr;
}

// Sorts ids[lo, hi) by the keys of a block (then the texts, then the ids), the keys being
// equal in their first `depth` bytes: a radix sort by the next four bytes of each key,
// then the same for each run that those bytes leave equal. A multikey sort in steps of
// four bytes (eight bytes an element, with the room the radix sort moves them through):
// each key is read about once per four bytes that tell it from its neighbours.
class KeySorter {
public:
    explicit KeySorter(const KeyBlock &keys) : keys_(keys) {}

    // Whether two of the texts sorted were equal, and where: marks[i] when the text at place
    // i equals the one before it.
    bool ties() const { return ties_; }
    std::vector<bool> takeMarks() { return std::move(marks_); }

    void sort(std::vector<std::uint32_t> &ids) {
        items_.resize(ids.size());
        other_.resize(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) items_[i].id = ids[i];
        std::vector<Range> todo{{0, ids.size(), 0}};
        while (!todo.empty()) {
            const Range r = todo.back();
            todo.pop_back();
            step(r, todo);
        }
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = items_[i].id;
    }

private:
    struct Item {
        std::uint32_t chunk;
        std::uint32_t id;
    };
    static constexpr std::size_t kStep = sizeof(Item::chunk);
    struct Range {
        std::size_t lo, hi, depth;
    };

    // Four bytes of a key from `depth` on, the first the most significant, zeros past its
    // end (so a key that ends sorts before one that goes on).
    static std::uint32_t chunkAt(std::string_view k, std::size_t depth) {
        std::uint32_t v = 0;
        const std::size_t n = k.size() > depth ? std::min(kStep, k.size() - depth) : 0;
        const auto *p = reinterpret_cast<const unsigned char *>(k.data()) + depth;
        for (std::size_t i = 0; i < kStep; ++i) v = (v << 8) | (i < n ? p[i] : 0u);
        return v;
    }

    void step(const Range &r, std::vector<Range> &todo) {
        Item *v = items_.data() + r.lo;
        const std::size_t n = r.hi - r.lo;
        if (n < 32) {
            finish(v, n);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) v[i].chunk = chunkAt(keys_.key(v[i].id), r.depth);
        radixSort(v, n, [](const Item &e) -> std::uint64_t { return e.chunk; }, other_.data() + r.lo);
        const std::size_t next = r.depth + kStep;
        for (std::size_t a = 0; a < n;) {
            std::size_t b = a + 1;
            bool goesOn = keys_.key(v[a].id).size() > next;
            while (b < n && v[b].chunk == v[a].chunk) {
                goesOn = goesOn || keys_.key(v[b].id).size() > next;
                ++b;
            }
            if (b - a > 1) {
                if (goesOn)
                    todo.push_back({r.lo + a, r.lo + b, next});
                else
                    finish(v + a, b - a);
            }
            a = b;
        }
    }

    // A run whose keys end within the bytes compared: by the whole keys, the texts, the ids.
    void finish(Item *v, std::size_t n) {
        std::sort(v, v + n, [&](const Item &a, const Item &b) {
            const int k = keys_.compare(a.id, b.id);
            return k != 0 ? k < 0 : a.id < b.id;
        });
        const auto at = static_cast<std::size_t>(v - items_.data());
        for (std::size_t i = 1; i < n; ++i) {
            if (keys_.text(v[i - 1].id) != keys_.text(v[i].id)) continue;
            if (marks_.empty()) marks_.assign(items_.size(), false);
            marks_[at + i] = true;
            ties_ = true;
        }
    }

    const KeyBlock &keys_;
    std::vector<Item> items_, other_;
    bool ties_ = false;
    std::vector<bool> marks_;  // empty while no two are equal
};

// The positions of texts (trailing blanks dropped) in the sort order in force, each text's
// sort key made once: by the keys, then by the bytes where the collation holds two texts
// equal, then by position (ascending in both directions).
std::vector<std::uint32_t> collatedOrder(const std::vector<std::string_view> &texts, bool descending,
                                         std::vector<bool> *tied = nullptr) {
    if (!byteKeys()) {
        std::vector<std::uint32_t> pos = qtKeyOrder(*detail::activeCollator(), texts, descending);
        if (tied) {
            tied->assign(pos.size(), false);
            for (std::size_t i = 1; i < pos.size(); ++i) (*tied)[i] = texts[pos[i - 1]] == texts[pos[i]];
        }
        return pos;
    }
    std::vector<std::uint32_t> pos(texts.size());
    std::iota(pos.begin(), pos.end(), 0u);
    std::vector<bool> marks;
    {
        const KeyBlock keys(texts);
        KeySorter sorter(keys);
        sorter.sort(pos);
        marks = sorter.takeMarks();
    }
    if (marks.empty()) {
        if (descending) std::reverse(pos.begin(), pos.end());
        marks.assign(pos.size(), false);
    } else if (descending) {
        reverseMarkedRuns(pos, marks);
    }
    if (tied) *tied = std::move(marks);
    return pos;
}

// A sample this big tells texts that repeat from texts that hardly do.
constexpr std::size_t kSample = 1u << 16;

// Ranks texts that repeat (trailing blanks dropped): each distinct text collated once.
// False, after no more than a sample, when they hardly repeat: collating them one by one
// then costs less than finding the equal ones first.
bool rankRepeating(const std::vector<std::string_view> &texts, TextRanks &out) {
    const std::size_t n = texts.size();
    out.rank.resize(n);
    DistinctTexts distinct(std::min(n, kSample));
    for (std::size_t i = 0; i < n; ++i) {
        if (i == kSample && distinct.size() * 2 > kSample) {
            out.rank = {};
            return false;
        }
        out.rank[i] = distinct.idOf(texts[i], static_cast<std::uint32_t>(i));
    }
    const std::vector<std::uint32_t> order = collatedOrder(distinct.texts(), false);
    std::vector<std::uint32_t> rankOfId(order.size());
    out.first.resize(order.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rankOfId[order[r]] = r;
        out.first[r] = distinct.first()[order[r]];
    }
    for (std::uint32_t &r : out.rank) r = rankOfId[r];
    return true;
}

} // namespace

std::vector<std::uint32_t> sortedPositions(std::vector<std::string_view> texts, bool descending,
                                           std::vector<bool> *tied) {
    for (std::string_view &t : texts) t = trimTrailing(t);
    TextRanks ranks;
    if (rankRepeating(texts, ranks)) {
        std::vector<std::uint32_t> order = byRank(ranks.rank, ranks.distinct(), descending);
        if (tied) {
            tied->assign(order.size(), false);
            for (std::size_t i = 1; i < order.size(); ++i)
                (*tied)[i] = ranks.rank[order[i - 1]] == ranks.rank[order[i]];
        }
        return order;
    }
    return collatedOrder(texts, descending, tied);
}

std::vector<std::string_view> distinctTexts(const std::vector<std::string_view> &texts) {
    DistinctTexts d(std::min(texts.size(), kSample));
    for (std::size_t i = 0; i < texts.size(); ++i)
        d.idOf(trimTrailing(texts[i]), static_cast<std::uint32_t>(i));
    return d.texts();
}

struct LazyTextOrder::Impl {
    std::vector<std::string_view> texts;
    KeyBlock block;                      // the keys' bytes, where they can be had
    std::vector<QCollatorSortKey> keys;  // else Qt's keys; none under the machine's byte order
    std::vector<std::uint32_t> order;
    std::map<std::uint32_t, std::uint32_t> open;  // unsettled parts [first, second) of order

    bool less(std::uint32_t a, std::uint32_t b) const {
        if (keys.empty()) return block.compare(a, b) < 0;
        const int k = keys[a].compare(keys[b]);
        return k != 0 ? k < 0 : texts[a] < texts[b];
    }
    // Settles position p: the part holding it is split around a pivot until p is the pivot
    // or its part is small enough to sort; the other halves stay unsettled.
    void settle(std::uint32_t p) {
        auto it = open.upper_bound(p);
        if (it == open.begin()) return;
        --it;
        if (p >= it->second) return;
        std::uint32_t lo = it->first, hi = it->second;
        open.erase(it);
        auto lessAt = [&](std::uint32_t a, std::uint32_t b) { return less(order[a], order[b]); };
        while (p >= lo && p < hi) {
            if (hi - lo <= 32) {
                std::sort(order.begin() + lo, order.begin() + hi,
                          [&](std::uint32_t a, std::uint32_t b) { return less(a, b); });
                return;
            }
            // The median of three as the pivot, moved to the end of the part.
            std::uint32_t a = lo, m = lo + (hi - lo) / 2, z = hi - 1;
            if (lessAt(m, a)) std::swap(a, m);
            if (lessAt(z, m)) std::swap(m, z);
            if (lessAt(m, a)) std::swap(a, m);
            std::swap(order[m], order[hi - 1]);
            const std::uint32_t pivot = order[hi - 1];
            std::uint32_t at = lo;
            for (std::uint32_t j = lo; j + 1 < hi; ++j)
                if (less(order[j], pivot)) std::swap(order[at++], order[j]);
            std::swap(order[at], order[hi - 1]);
            if (p < at) {
                if (at + 1 < hi) open.emplace(at + 1, hi);
                hi = at;
            } else if (p > at) {
                if (lo < at) open.emplace(lo, at);
                lo = at + 1;
            } else {
                if (lo < at) open.emplace(lo, at);
                if (at + 1 < hi) open.emplace(at + 1, hi);
                return;
            }
        }
    }
};

LazyTextOrder::LazyTextOrder(std::vector<std::string_view> texts) : d_(std::make_unique<Impl>()) {
    d_->texts = std::move(texts);
    const auto n = static_cast<std::uint32_t>(d_->texts.size());
    d_->order.resize(n);
    std::iota(d_->order.begin(), d_->order.end(), 0u);
    if (byteKeys()) {
        d_->block = KeyBlock(d_->texts);
    } else if (const QCollator *c = detail::activeCollator()) {
        d_->keys.reserve(n);
        for (std::string_view t : d_->texts)
            d_->keys.push_back(
                c->sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
    }
    if (n > 1) d_->open.emplace(0u, n);
}

LazyTextOrder::~LazyTextOrder() = default;
LazyTextOrder::LazyTextOrder(LazyTextOrder &&) noexcept = default;
LazyTextOrder &LazyTextOrder::operator=(LazyTextOrder &&) noexcept = default;

std::uint32_t LazyTextOrder::size() const { return static_cast<std::uint32_t>(d_->order.size()); }

std::uint32_t LazyTextOrder::at(std::uint32_t position) {
    d_->settle(position);
    return d_->order[position];
}

namespace detail {

const QCollator *activeCollator() {
    ensureInitialised();
    return collation().collator.get();
}

} // namespace detail

bool cellEquals(const Cell &a, const Cell &b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    const CellType ta = a.type(), tb = b.type();
    if (ta == CellType::Text || tb == CellType::Text)
        return ta == tb && textEquals(a.text(), b.text());
    if (ta == CellType::DateTime || tb == CellType::DateTime)
        return ta == tb && a.dateTime() == b.dateTime();
    if (ta == CellType::Double || tb == CellType::Double) {
        if (ta == tb) return a.dbl() == b.dbl();
        // A double equals a whole number only when it is that whole number exactly.
        const Cell &d = ta == CellType::Double ? a : b;
        // Null, text and date-time were dealt with above, so w is a whole number or a bool, which
        // is why its toInt64 is dereferenced directly.
        const Cell &w = ta == CellType::Double ? b : a;
        const auto dv = d.toInt64();
        return dv && *dv == *w.toInt64();
    }
    return *a.toInt64() == *b.toInt64();
}

} // namespace tez::cursor

#include "platform/cursor/compare.h"

#include "platform/cursor/collation_p.h"
#include "platform/cursor/radix.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numeric>

namespace tez::cursor {

namespace {

struct Collation {
    bool initialised = false;
    SortOrder order = SortOrder::Machine;
    std::unique_ptr<QCollator> collator;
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
    c.order = SortOrder::Machine;
    if (wanted == SortOrder::Hungarian) {
        c.collator = hungarianCollator();
        if (c.collator) c.order = SortOrder::Hungarian;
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

// The positions of texts (trailing blanks dropped) in the sort order in force, each text's
// sort key made once: by the keys, then by the bytes where the collation holds two texts
// equal, then by position (ascending in both directions).
std::vector<std::uint32_t> collatedOrder(const std::vector<std::string_view> &texts, bool descending) {
    std::vector<std::uint32_t> pos(texts.size());
    std::iota(pos.begin(), pos.end(), 0u);
    const QCollator *c = detail::activeCollator();
    std::vector<QCollatorSortKey> keys;
    if (c) {
        keys.reserve(texts.size());
        for (std::string_view t : texts)
            keys.push_back(c->sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
    }
    std::sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
        int k = keys.empty() ? 0 : keys[a].compare(keys[b]);
        if (k == 0) k = texts[a].compare(texts[b]);
        if (k != 0) return descending ? k > 0 : k < 0;
        return a < b;
    });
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
        if (i == kSample && distinct.size() * 2 > kSample) return false;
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

std::vector<std::string_view> trimmedAll(const std::vector<std::string_view> &input) {
    std::vector<std::string_view> texts(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) texts[i] = trimTrailing(input[i]);
    return texts;
}

} // namespace

std::vector<std::uint32_t> sortedPositions(const std::vector<std::string_view> &input,
                                           bool descending) {
    const std::vector<std::string_view> texts = trimmedAll(input);
    TextRanks ranks;
    if (rankRepeating(texts, ranks)) return byRank(ranks.rank, ranks.distinct(), descending);
    return collatedOrder(texts, descending);
}

std::vector<std::string_view> distinctTexts(const std::vector<std::string_view> &texts) {
    DistinctTexts d(std::min(texts.size(), kSample));
    for (std::size_t i = 0; i < texts.size(); ++i)
        d.idOf(trimTrailing(texts[i]), static_cast<std::uint32_t>(i));
    return d.texts();
}

struct LazyTextOrder::Impl {
    std::vector<std::string_view> texts;
    std::vector<QCollatorSortKey> keys;  // none under the machine's byte order
    std::vector<std::uint32_t> order;
    std::map<std::uint32_t, std::uint32_t> open;  // unsettled parts [first, second) of order

    bool less(std::uint32_t a, std::uint32_t b) const {
        const int k = keys.empty() ? 0 : keys[a].compare(keys[b]);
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
    if (const QCollator *c = detail::activeCollator()) {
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
        const Cell &w = ta == CellType::Double ? b : a;
        const auto dv = d.toInt64();
        return dv && *dv == *w.toInt64();
    }
    return *a.toInt64() == *b.toInt64();
}

} // namespace tez::cursor

/*
 * Compares texts and cells and sorts lists of texts, with one process-wide collator behind all
 * text ordering. Whichever call needs an order first installs the Hungarian collator, unless
 * setSortOrder has already run; without a collator, texts go by their bytes. Ordering drops
 * trailing spaces, then collates, then settles ties by bytes, and sortedPositions repeats those
 * steps on precomputed keys so that both ways agree. Equality does not consult the collator.
 */
#include "platform/cursor/compare.h"

#include "platform/cursor/collation_p.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

namespace tez::cursor {

namespace {

// collator is null exactly when order is Machine; setSortOrder, the only writer, keeps the two in
// step.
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
    // Plain letter order would put "csak" before "cukor", since s precedes u, and "Öa" before
    // "Oz", treating Ö as an accented O, so those probes fail on a collator without the separate
    // letters.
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
    // Set before anything else, so that a refused Hungarian order counts as settled and
    // ensureInitialised does not try again at each comparison.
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

std::vector<std::uint32_t> sortedPositions(const std::vector<std::string_view> &texts) {
    std::vector<std::uint32_t> pos(texts.size());
    std::iota(pos.begin(), pos.end(), 0u);
    ensureInitialised();
    const QCollator *c = collation().collator.get();
    if (!c) {
        std::stable_sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
            return trimTrailing(texts[a]) < trimTrailing(texts[b]);
        });
        return pos;
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (std::string_view t : texts) {
        t = trimTrailing(t);
        keys.push_back(c->sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
    }
    std::stable_sort(pos.begin(), pos.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int k = keys[a].compare(keys[b]);
        // Keys that tie fall back to trimmed bytes, as in compareText; texts equal there too keep
        // their input order through the stable sort.
        if (k != 0) return k < 0;
        return trimTrailing(texts[a]) < trimTrailing(texts[b]);
    });
    return pos;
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

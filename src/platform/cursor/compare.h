// The comparison rules of the whole program: exact text comparison in which trailing blanks
// do not count, and the sort order of texts (Hungarian, or the machine's byte order where the
// platform has no Hungarian order). Index tags, seeks and filters all compare through here.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tez::cursor {

enum class SortOrder { Hungarian, Machine };

// Sets the sort order of texts for the whole run. Hungarian falls back to Machine when the
// platform cannot give the Hungarian alphabet; the result is the order now in force.
// Set it once at start-up, before any tag is built: tags built earlier keep their order.
// Until it is called the Hungarian order (with the same fallback) is in force.
SortOrder setSortOrder(SortOrder wanted);
SortOrder sortOrder();

// "ab  " equals "ab"; "abc" does not equal "ab"; letter case counts.
bool textEquals(std::string_view a, std::string_view b);

// The order of two texts under the sort order in force (trailing blanks do not count);
// texts that are equal by textEquals give 0, other texts never give 0.
int compareText(std::string_view a, std::string_view b);

// The positions of the texts in the order compareText gives (the reverse when descending;
// equal texts keep their order either way): for ordering many texts at a time. Texts that
// repeat are ranked (each distinct text collated once), others get their sort keys made once.
// *tied, when given, marks the runs of equal texts: tied[i] when the text at place i equals
// the one before it.
std::vector<std::uint32_t> sortedPositions(std::vector<std::string_view> texts,
                                           bool descending = false,
                                           std::vector<bool> *tied = nullptr);

// The distinct texts of a list (trailing blanks aside), each once, in the order they first
// come; views of the given texts' bytes.
std::vector<std::string_view> distinctTexts(const std::vector<std::string_view> &texts);

// Distinct texts put in the sort order in force only as far as they are asked for: each
// text's sort key is made once, and asking for a position settles it by partitioning only the
// part of the list that holds it. A list that shows a screenful at a time (the grid's tick
// list of a column's values) so never sorts what nobody looks at; asking for every position
// costs about one sort.
class LazyTextOrder {
public:
    // Texts that differ in their bytes (trailing blanks aside), as distinctTexts gives them.
    explicit LazyTextOrder(std::vector<std::string_view> texts);
    ~LazyTextOrder();
    LazyTextOrder(LazyTextOrder &&) noexcept;
    LazyTextOrder &operator=(LazyTextOrder &&) noexcept;

    std::uint32_t size() const;
    // The text at a position of the order, as its index in the given list.
    std::uint32_t at(std::uint32_t position);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Equality of two values under the same rules: texts by textEquals, whole numbers and bools
// exactly across their widths (int32 5 equals int64 5), doubles by value, date-times to the
// millisecond, null equal only to null.
bool cellEquals(const Cell &a, const Cell &b);

// Drops trailing blanks (spaces only, as the comparison rule counts them).
std::string_view trimTrailing(std::string_view s);

} // namespace tez::cursor

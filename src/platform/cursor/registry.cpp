/*
 * Keeps the open cursors in one vector that owns them, in the order of opening, beside a plain
 * pointer to the current one. Both ways in, open and adopt, refuse a taken name before they
 * append, so a search by name has at most one match. close runs the close handler and closeAll
 * goes through it. A cursor's address stays good until it is closed, since growth of the vector
 * moves only the owning pointers.
 */
#include "platform/cursor/registry.h"

#include "platform/cursor/memory.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <algorithm>

namespace tez::cursor {

Registry::~Registry() {
    current_ = nullptr;
    while (!cursors_.empty()) cursors_.pop_back();
}

Cursor &Registry::open(std::string_view name, std::vector<ColumnDesc> columns) {
    if (find(name))
        throw AppError(errnum::kNameInUse, "Alias name " + std::string(name) + " is already in use",
                       std::string(name));
    cursors_.push_back(std::make_unique<Cursor>(std::string(name), std::move(columns)));
    current_ = cursors_.back().get();
    return *current_;
}

// The cursor must not be null: its name is read first. When the name is taken, the cursor handed
// in is destroyed as the exception leaves.
Cursor &Registry::adopt(std::unique_ptr<Cursor> cursor) {
    if (find(cursor->name()))
        throw AppError(errnum::kNameInUse, "Alias name " + cursor->name() + " is already in use",
                       cursor->name());
    cursors_.push_back(std::move(cursor));
    current_ = cursors_.back().get();
    return *current_;
}

Cursor &Registry::open(std::string_view name, std::string_view schema) {
    return open(name, parseSchema(schema));
}

Cursor *Registry::find(std::string_view name) const {
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Compared as Unicode text, so that letters beyond ASCII also match without regard to case.
    for (const auto &c : cursors_)
        if (QString::fromStdString(c->name()).compare(wanted, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

Cursor &Registry::get(std::string_view name) const {
    Cursor *c = find(name);
    if (!c)
        throw AppError(errnum::kCursorNotFound, "Alias " + std::string(name) + " is not found",
                       std::string(name));
    return *c;
}

Cursor &Registry::select(std::string_view name) {
    Cursor &c = get(name);
    current_ = &c;
    return c;
}

void Registry::setCurrent(Cursor *cursor) {
    // Looked for by address, not by name: a cursor from elsewhere is refused even if its name is
    // open here, and the current one then stays.
    if (cursor && std::none_of(cursors_.begin(), cursors_.end(),
                               [cursor](const auto &p) { return p.get() == cursor; }))
        throw AppError(errnum::kCursorNotFound, "The cursor is not open here", cursor->name());
    current_ = cursor;
}

bool Registry::close(std::string_view name) {
    Cursor *c = find(name);
    if (!c) return false;
    // The handler runs while the cursor is still open under its name (the owner commits it
    // by name); a close of the same cursor from inside the handler only closes it.
    std::exception_ptr failure;
    if (std::find(closing_.begin(), closing_.end(), c) == closing_.end()) {
        closing_.push_back(c);
        try {
            c->notifyClosing();
        } catch (...) {
            failure = std::current_exception();
        }
        closing_.erase(std::find(closing_.begin(), closing_.end(), c));
    }
    // Searched again by address, because the handler may have closed this cursor or changed the
    // vector. If it is gone, c is only compared here, not followed.
    auto it = std::find_if(cursors_.begin(), cursors_.end(), [c](const auto &p) { return p.get() == c; });
    if (it != cursors_.end()) {
        // Measured while the cursor still exists. The limit is 262,144 values: 30,000 rows of 10
        // columns reach it, 20,000 do not.
        const bool large = static_cast<std::size_t>(c->recordCount()) *
                               static_cast<std::size_t>(std::max(c->columnCount(), 1)) >=
                           kLargeCursorValues;
        {
            // The slot and the current pointer are cleared before the cursor dies at the end of
            // this block, and the block ends before the heap is trimmed, so its memory is free by
            // then.
            std::unique_ptr<Cursor> owned = std::move(*it);
            cursors_.erase(it);
            if (current_ == c) current_ = nullptr;
        }
        if (large) releaseFreedMemory();
    }
    if (failure) std::rethrow_exception(failure);
    return true;
}

void Registry::closeAll() {
    std::exception_ptr first;
    while (!cursors_.empty()) {
        try {
            // close removes the cursor even when its handler throws, so the loop moves on. A
            // cursor that a handler opens is closed too, and only the first failure reaches the
            // caller.
            close(cursors_.front()->name());
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    current_ = nullptr;
    if (first) std::rethrow_exception(first);
}

std::vector<Cursor *> Registry::cursors() const {
    std::vector<Cursor *> out;
    for (const auto &c : cursors_) out.push_back(c.get());
    return out;
}

Registry &registry() {
    static Registry r;
    return r;
}

} // namespace tez::cursor

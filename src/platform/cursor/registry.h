// The one namespace of open cursors: one cursor per name (names without regard to case), and
// the current cursor on which unqualified operations act. Opening a cursor makes it current;
// closing a cursor that is not current leaves the current one as it was; closing the current
// one leaves no cursor current.
#pragma once

#include "platform/cursor/cursor.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tez::cursor {

class Registry {
public:
    Registry() = default;
    // Destroys the cursors that are still open without running their close handlers (their
    // owners may be gone by then): the shutdown closes them with closeAll() first.
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Opens an empty cursor with these columns and makes it current; fill it with
    // beginLoad/loadRow/endLoad. AppError err::kNameInUse when the name is open.
    Cursor &open(std::string_view name, std::vector<ColumnDesc> columns);
    // The same from a column schema text ("dwUserID I, szUserID V(50), ...").
    Cursor &open(std::string_view name, std::string_view schema);
    // Takes in a cursor made and filled outside (a query streamed into it before it replaces
    // an open cursor of its name) under its own name and makes it current. AppError
    // err::kNameInUse when the name is open.
    Cursor &adopt(std::unique_ptr<Cursor> cursor);

    bool isOpen(std::string_view name) const { return find(name) != nullptr; }
    Cursor *find(std::string_view name) const;
    // AppError err::kCursorNotFound when the name is not open.
    Cursor &get(std::string_view name) const;

    Cursor *current() const { return current_; }
    // Makes the named cursor current (AppError err::kCursorNotFound when not open).
    Cursor &select(std::string_view name);
    // Makes a cursor of this registry current; nullptr: none.
    void setCurrent(Cursor *cursor);

    // Closes a cursor: its close handler runs when rows are pending (the cursor is still open
    // under its name meanwhile), then it is destroyed. False when no cursor of that name is
    // open. If the close handler throws, the cursor is closed all the same and the exception
    // goes on to the caller.
    bool close(std::string_view name);
    // Closes every cursor, in the order they were opened.
    void closeAll();

    // The open cursors in the order they were opened.
    std::vector<Cursor *> cursors() const;

private:
    std::vector<std::unique_ptr<Cursor>> cursors_;
    std::vector<Cursor *> closing_;  // cursors whose close handler is running
    Cursor *current_ = nullptr;
};

// The program's registry.
Registry &registry();

} // namespace tez::cursor

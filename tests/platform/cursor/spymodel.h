// A grid model that records which rows the view asked for.
#pragma once

#include "platform/cursor/cursormodel.h"

#include <set>

namespace tez::cursor::test {

class SpyModel : public CursorModel {
public:
    using CursorModel::CursorModel;
    QVariant data(const QModelIndex &index, int role) const override {
        rows.insert(index.row());
        return CursorModel::data(index, role);
    }
    mutable std::set<int> rows;
};

} // namespace tez::cursor::test

// Binds a table view to a CursorModel: sets the model, makes the view's current row and the
// cursor's pointer one, and applies the grid columns' widths (again whenever the model's
// columns change). Header-only so that the cursor library itself needs no widgets; the code
// that includes it links Qt Widgets.
#pragma once

#include "platform/cursor/cursormodel.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace tez::cursor {

inline void applyColumnWidths(QTableView &view, const CursorModel &model) {
    for (int c = 0; c < model.columnCount(); ++c) {
        const int w = model.columnWidth(c);
        if (w > 0) view.horizontalHeader()->resizeSection(c, w);
    }
}

inline void bindGrid(QTableView &view, CursorModel &model) {
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectItems);
    model.syncSelection(view.selectionModel());
    applyColumnWidths(view, model);
    QPointer<CursorModel> m(&model);
    auto apply = [&view, m] {
        if (m) applyColumnWidths(view, *m);
    };
    QObject::connect(&model, &CursorModel::columnsChanged, &view, apply);
    QObject::connect(&model, &QAbstractItemModel::modelReset, &view, apply);
}

} // namespace tez::cursor

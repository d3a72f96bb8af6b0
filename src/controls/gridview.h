// Binds a table view to a CursorModel: sets the model, makes the view's current row and the
// cursor's pointer one, applies the grid columns' widths (again whenever the model's columns
// change) and tells the operator through the ui port when a typed value does not fit its
// column. The widget side of the cursor's model: the cursor library itself needs no widgets.
#pragma once

#include "platform/cursor/cursormodel.h"
#include "platform/ui/ui.h"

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
    QObject::connect(&model, &CursorModel::editRejected, &view,
                     [&view, m](const QModelIndex &index, const QString &text) {
                         const QString caption =
                             m ? m->headerData(index.column(), Qt::Horizontal).toString() : QString();
                         const QString msg = QStringLiteral("Érvénytelen érték (%1): %2").arg(caption, text);
                         // After the editor has closed: a message box inside its commit
                         // would run while the editor is being torn down.
                         QMetaObject::invokeMethod(
                             &view, [msg] { ui::message(msg, ui::Icon::Exclamation); },
                             Qt::QueuedConnection);
                     });
}

} // namespace tez::cursor

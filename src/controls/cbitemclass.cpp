#include "controls/cbitemclass.h"

#include "controls/mycontrols.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/registry.h"

#include <QComboBox>

namespace tez {

cbitemclass::cbitemclass(QObject *parent, const cursor::Cursor *catalogue)
    : QStyledItemDelegate(parent) {
    const cursor::Cursor &c =
        catalogue ? *catalogue : cursor::registry().get("cTITEMCHART");
    const int nameCol = c.requireColumn("szNAME");
    const int idCol = c.requireColumn("wItemID");
    rows_.reserve(size_t(c.count()));
    for (int p = 0; p < c.count(); ++p) {
        const int rec = c.recordAt(p);
        const auto id = c.value(rec, idCol).toInt64();
        if (!id)
            continue;  // a row without a number cannot be chosen
        const Cell name = c.value(rec, nameCol);
        rows_.push_back({name.isNull() ? QString() : QString::fromStdString(name.toString()), *id});
        if (!byId_.contains(*id))
            byId_.insert(*id, rows_.size() - 1);
    }
}

QString cbitemclass::nameOf(const Cell &itemNumber) const {
    const auto id = itemNumber.toInt64();
    if (!id)
        return {};
    const auto it = byId_.find(*id);
    return it == byId_.end() ? QString() : rows_[it.value()].name;
}

cbitemclass *cbitemclass::attach(mygrid &grid, int gridColumn, const cursor::Cursor *catalogue) {
    auto *cb = new cbitemclass(&grid, catalogue);
    if (cursor::CursorModel *m = grid.cursorModel()) {
        m->setDisplayFunction(gridColumn, [cb](const Cell &v) { return cb->nameOf(v); });
        const int modelColumn = m->modelColumnOf(gridColumn);
        if (modelColumn >= 0)
            grid.setItemDelegateForColumn(modelColumn, cb);
    }
    return cb;
}

QWidget *cbitemclass::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                   const QModelIndex &) const {
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbitemclass"));
    box->setEditable(false);  // list only: the user picks, never types
    box->setMaxVisibleItems(kVisibleRows);
    for (const Row &r : rows_)
        box->addItem(r.name, QVariant::fromValue<qlonglong>(r.id));
    return box;
}

void cbitemclass::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *box = static_cast<QComboBox *>(editor);
    const QVariant v = index.data(cursor::CursorModel::ValueRole);
    int at = -1;
    if (v.isValid()) {
        bool ok = false;
        const qlonglong id = v.toLongLong(&ok);
        if (ok) {
            const auto it = byId_.find(id);
            if (it != byId_.end())
                at = int(it.value());
        }
    }
    box->setCurrentIndex(at);
}

void cbitemclass::setModelData(QWidget *editor, QAbstractItemModel *model,
                               const QModelIndex &index) const {
    auto *box = static_cast<QComboBox *>(editor);
    if (box->currentIndex() < 0)
        return;  // nothing chosen: the number stays
    model->setData(index, box->currentData(), cursor::CursorModel::ValueRole);
}

} // namespace tez

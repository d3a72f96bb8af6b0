/*
 * Lets a grid column that holds item numbers show and edit them as names. The constructor copies
 * name and number of the catalogue rows once; nameOf then serves the model's display function, and
 * the three editor methods serve the drop-down. The combo is filled in the order of rows_, so an
 * index from byId_ is also a combo index. addcolumntogrid makes the grid column first and then
 * attaches the control to it.
 */
#include "controls/cbitemclass.h"

#include "controls/mycontrols.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/registry.h"
#include "platform/value/error.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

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
        // With a repeated number the drop-down lists every row, but lookups go to the first: two
        // rows numbered 5 at indexes 0 and 1 leave byId_[5] at 0.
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
    cursor::CursorModel *m = grid.cursorModel();
    if (!m)
        return cb;
    m->setDisplayFunction(gridColumn, [cb](const Cell &v) { return cb->nameOf(v); });
    // A view's delegates go by Qt column, and the column's Qt index changes whenever a column
    // is moved, hidden or shown: the drop-down follows its grid column.
    auto place = [g = QPointer<mygrid>(&grid), cb, m, gridColumn, at = std::make_shared<int>(-1)] {
        if (!g)
            return;
        // The old place is cleared only while this control still stands there; after a move
        // another column's control may already have taken it.
        if (*at >= 0 && g->itemDelegateForColumn(*at) == cb)
            g->setItemDelegateForColumn(*at, nullptr);
        *at = m->modelColumnOf(gridColumn);
        // A negative index means the column is not shown now, so the control waits for the next
        // signal.
        if (*at >= 0)
            g->setItemDelegateForColumn(*at, cb);
    };
    // Placed once now and again on each change; cb as the context object ends the connections
    // together with the control.
    place();
    QObject::connect(m, &cursor::CursorModel::columnsChanged, cb, place);
    QObject::connect(m, &QAbstractItemModel::modelReset, cb, place);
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
    // ValueRole asks for the stored number; the display text would be the name and could not be
    // looked up.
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
    // An index of -1 leaves the box without a choice, so setModelData writes nothing unless the
    // user picks a name.
    box->setCurrentIndex(at);
}

void cbitemclass::setModelData(QWidget *editor, QAbstractItemModel *model,
                               const QModelIndex &index) const {
    auto *box = static_cast<QComboBox *>(editor);
    if (box->currentIndex() < 0)
        return;  // nothing chosen: the number stays
    model->setData(index, box->currentData(), cursor::CursorModel::ValueRole);
}

int addcolumntogrid(mygrid &grid, int nColumn, const QString &sName, const QString &sHeaderCaption,
                    const QString &sDataID, const QString &sDataType, const QString &sDataField) {
    cursor::CursorModel *m = grid.cursorModel();
    cursor::Cursor *c = m ? m->cursor() : nullptr;
    const QStringList parts = sDataField.split(u'.');
    // The field must split into exactly two parts, and the first must name the grid's own cursor,
    // in any letter case.
    if (!c || parts.size() != 2 ||
        parts[0].compare(QString::fromStdString(c->name()), Qt::CaseInsensitive) != 0)
        throw AppError(cursor::err::kFieldNotFound,
                       "A rács nem ehhez a mezőhöz kötött: " + sDataField.toStdString(),
                       sName.toStdString());
    const int field = c->requireColumn(parts[1].toStdString());
    const int column = m->addColumn(field, sHeaderCaption);
    if (sDataType.compare(QLatin1String("cbitemclass"), Qt::CaseInsensitive) == 0) {
        cbitemclass *control = cbitemclass::attach(grid, column);
        control->setObjectName(sDataID);
    }
    // The screens count positions from 1 and the model from 0: nColumn 34 becomes position 33.
    m->setDisplayPosition(column, nColumn - 1);
    m->setHidden(column, false);
    return column;
}

} // namespace tez

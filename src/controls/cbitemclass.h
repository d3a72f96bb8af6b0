// The item drop-down `cbitemclass`: the control of an item-number grid column. The cell
// shows the name (szNAME) of the catalogue row whose wItemID is the cell's number, an unknown
// number shows empty; every row shows it as a drop-down, drawn by the delegate for the rows
// painted; editing drops a list of the names (list only, six rows shown under every style)
// and the name chosen writes its wItemID into the cell, which the row's buffered edit then
// carries.
// The rows are taken from cTITEMCHART when the control is created, as its filter and order
// stand then (ascending wItemID after a load), so the catalogue must be open by then.
#pragma once

// Qt first: moc cannot read <compare> when it comes before any Qt header.
#include <QString>
#include "controls/mycontrols.h"

#include "platform/value/value.h"

#include <cstdint>
#include <QHash>
#include <vector>

class QAbstractItemView;

namespace tez {

namespace cursor {
class Cursor;
}
class mygrid;

class cbitemclass : public mygriddelegate {
    Q_OBJECT
public:
    static constexpr int kVisibleRows = 6;

    // Takes the rows of the catalogue: the given cursor, or the open cursor cTITEMCHART.
    // AppError (cursor not found, field not found) when there is none or it lacks the columns.
    explicit cbitemclass(QObject *parent = nullptr, const cursor::Cursor *catalogue = nullptr);

    struct Row {
        QString name;
        std::int64_t id = 0;
    };
    const std::vector<Row> &rows() const { return rows_; }
    // The name of the item of that number; empty for null or an unknown number.
    QString nameOf(const Cell &itemNumber) const;

    // Puts a new cbitemclass into a column of a bound grid: the grid column (bound to the
    // item number) shows names and edits through the drop-down, wherever the column is
    // moved or whichever columns are hidden later. Gives the control (owned by the grid).
    static cbitemclass *attach(mygrid &grid, int gridColumn,
                               const cursor::Cursor *catalogue = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

    // One click on a row's drop-down drops its list, as a combo box does; so do Alt+Down,
    // F4 and Space on the grid's current cell. A cell that takes no choice ignores them.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool choosable(const QAbstractItemView *view, const QModelIndex &index);
    void drop(QAbstractItemView *view, const QModelIndex &index);

    bool dropOnOpen_ = false;  // the editor being made drops its list at once
    std::vector<Row> rows_;
    QHash<qint64, size_t> byId_;  // the first row of each number
};

// Adds a column to a bound grid for a control of its own (the item screens' item-name column,
// `addcolumntogrid`): a grid column named `sName` (the control's objectName is `sDataID`),
// captioned `sHeaderCaption`, bound to `sDataField` ("cursor.field", the grid's own cursor),
// shown at the 1-based display position `nColumn`, its control of the class `sDataType`
// shown on every row. The one class the screens pass is "cbitemclass" (its rows from
// cTITEMCHART, which must be open); a class the program does not have leaves the column
// without a control, showing the field's value. Gives the new grid column. AppError
// (kFieldNotFound) when the grid is not bound to that cursor or the cursor has no such field.
//
//   const int itemid = addcolumntogrid(*g, 34, "itemid", "Cucc", "txtcuccid", "cbitemclass",
//                                      "cTITEMTABLE.wItemID");
int addcolumntogrid(mygrid &grid, int nColumn, const QString &sName, const QString &sHeaderCaption,
                    const QString &sDataID, const QString &sDataType, const QString &sDataField);

} // namespace tez

// A table model over a cursor's visible rows, for QTableView-based grids.
//
// Lazy: rowCount() is the cursor's visible count and data() reads one cell when the view
// asks, so a view of a million rows touches only what it paints. Edits go into the cursor's
// row buffer (Cursor::setValue). The model follows the cursor (rows replaced, filter, order,
// appended and deleted rows, values, pointer).
//
// Grid columns: the model starts with one grid column per cursor column, in cursor order,
// captioned with the column name. Grid columns are addressed by their index in that list
// (further ones added with addColumn() come after), whatever their display position; the
// Qt columns of the model are the grid columns that are not hidden, in display order.
//
// Current row: the view's current row and the cursor's pointer are one. Call
// syncSelection(view->selectionModel()) after setting the model on a view (gridview.h's
// bindGrid does this and applies the widths): moving in the view moves the pointer (and so
// commits a pending row through the cursor's owner), moving the pointer moves the view.
#pragma once

#include "platform/cursor/cursor.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QItemSelectionModel;

namespace tez::cursor {

class CursorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The raw value of a cell as a QVariant (qlonglong, double, QDateTime, QString, bool;
    // invalid for null), for delegates that pick a value (a drop-down). setData takes it too.
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit CursorModel(Cursor *cursor, QObject *parent = nullptr);
    ~CursorModel() override;

    Cursor *cursor() const { return cursor_; }
    // Shows another cursor (or none); the grid columns start again from its columns.
    void setCursor(Cursor *cursor);

    // ---- Grid columns ------------------------------------------------------------------
    int gridColumnCount() const { return static_cast<int>(columns_.size()); }
    // Adds a grid column bound to a cursor column (it may be bound twice: an item-name
    // column beside the item number), shown last. Gives its grid column index.
    int addColumn(int cursorColumn, const QString &caption = QString());
    int boundColumn(int gridColumn) const;

    void setCaption(int gridColumn, const QString &caption);
    QString caption(int gridColumn) const;
    void setHidden(int gridColumn, bool hidden);
    bool isHidden(int gridColumn) const;
    void setColumnReadOnly(int gridColumn, bool readOnly);
    bool isColumnReadOnly(int gridColumn) const;
    // Width in pixels; 0 leaves the view's default. Views take it through columnWidth()
    // (gridview.h's bindGrid applies it).
    void setWidth(int gridColumn, int pixels);
    int width(int gridColumn) const;
    // The value is never shown, copied, dragged or put in a tool tip: the cell shows a fixed
    // mask, and editing starts empty (an empty edit leaves the value as it was).
    void setPasswordMask(int gridColumn, bool on);
    bool hasPasswordMask(int gridColumn) const;
    // Moves the grid column to a display position (0 = first) among all grid columns,
    // hidden ones included; the others keep their relative order.
    void setDisplayPosition(int gridColumn, int position);
    int displayPosition(int gridColumn) const;
    // How the column shows its value instead of displayText() (the item-name column shows
    // the name of the item whose number the cell holds). An empty function restores the
    // default.
    void setDisplayFunction(int gridColumn, std::function<QString(const Cell &)> display);
    bool hasDisplayFunction(int gridColumn) const;
    // The text the column shows for a value: the mask, the display function's text or
    // displayText() (a logical as "1"/"0").
    QString shownText(int gridColumn, const Cell &v) const;
    // Puts every grid column, hidden ones included, in this display order at once; anything
    // but a permutation of the grid columns raises std::invalid_argument.
    void setDisplayOrder(const std::vector<int> &gridColumns);
    // A picture beside the header caption (a QIcon or QPixmap in the variant; an invalid
    // variant for none).
    void setHeaderDecoration(int gridColumn, const QVariant &decoration);
    QVariant headerDecoration(int gridColumn) const;

    // The whole grid read-only (columns keep their own setting for when it is lifted).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // Mapping between Qt columns and grid columns (-1 when hidden or out of range).
    int gridColumnAt(int modelColumn) const;
    int modelColumnOf(int gridColumn) const;
    // The width of a Qt column (0: the view's default).
    int columnWidth(int modelColumn) const;

    // ---- Sorting by a column header ----------------------------------------------------
    // Sorts the cursor on the Qt column's field with a tag of the model's own, restoring
    // nothing until clearSort(), which goes back to the order active before the first sort.
    void sort(int modelColumn, Qt::SortOrder order = Qt::AscendingOrder) override;
    void clearSort();
    // The Qt column sorted on, or -1.
    int sortColumn() const;

    // ---- The current row ---------------------------------------------------------------
    void syncSelection(QItemSelectionModel *selection);

    // ---- QAbstractTableModel -----------------------------------------------------------
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The column layout (captions, hidden, widths, positions) changed; gridview.h applies
    // the widths again.
    void columnsChanged();
    // An edit that the column's type could not take; the cell keeps its value. gridview.h's
    // bindGrid tells the operator through the ui port. The text is empty for a
    // password-masked column.
    void editRejected(const QModelIndex &index, const QString &text);

private:
    struct GridColumn {
        int field = -1;
        QString caption;
        bool hidden = false;
        bool readOnly = false;
        bool password = false;
        int width = 0;
        std::function<QString(const Cell &)> display;
        QVariant decoration;
    };

    void connectCursor();
    void defaultColumns();
    void rebuildShown();
    void changeLayout(const std::function<void()> &change);
    void syncViewToCursor();
    void onViewCurrentChanged(const QModelIndex &current);
    const GridColumn *columnFor(int modelColumn) const;
    void checkGridColumn(int gridColumn) const;

    QPointer<Cursor> cursor_;
    std::vector<GridColumn> columns_;
    std::vector<int> order_;   // display order: grid column indexes
    std::vector<int> shown_;   // Qt column -> grid column
    bool readOnly_ = false;
    QString sortTag_;
    QString orderBeforeSort_;
    int sortField_ = -1;
    QPointer<QItemSelectionModel> selection_;
    bool syncing_ = false;
    bool hiding_ = false;
};

} // namespace tez::cursor

/*
 * Presents a cursor's visible records as a Qt table and keeps the cursor's pointer and a view's
 * current row together. Column settings sit in columns_, their display order in order_, and
 * shown_, derived from both, maps Qt columns to grid columns. Reads and edits turn a row into a
 * record through recordAt() and a Qt column into a field through columnFor(); edits then enter the
 * cursor through setValue(). Cursor signals wired in connectCursor() return as Qt model signals,
 * so their begin and end halves must arrive in pairs. The flags syncing_ and hiding_ keep pointer
 * and view from answering each other's moves.
 */
#include "platform/cursor/cursormodel.h"

#include "platform/cursor/display.h"
#include "platform/value/error.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QTimeZone>

#include <algorithm>
#include <stdexcept>

namespace tez::cursor {

namespace {

// The cursor tag that sort() writes and clearSort() drops. An active order equal to this name is
// how the model recognises its own sort.
const QString kSortTag = QStringLiteral("grid_sort");
// The length is fixed, so the mask does not show how long the value is.
const QString kMask = QStringLiteral("********");

bool isNumeric(CellType t) {
    return t == CellType::Int32 || t == CellType::Int64 || t == CellType::Double;
}

// Both integer widths come out as qlonglong, so a delegate need not tell Int32 from Int64.
QVariant rawValue(const Cell &v) {
    switch (v.type()) {
    case CellType::Null: return {};
    case CellType::Int32: return QVariant(static_cast<qlonglong>(v.i32()));
    case CellType::Int64: return QVariant(static_cast<qlonglong>(v.i64()));
    case CellType::Double: return QVariant(v.dbl());
    case CellType::Text: return QVariant(QString::fromStdString(v.text()));
    case CellType::Bool: return QVariant(v.boolean());
    case CellType::DateTime: {
        const DateTime::Parts p = v.dateTime().parts();
        // A QDateTime built this way counts as local time. A delegate that converts it to another
        // zone may change the fields that fromVariant() copies back.
        return QVariant(QDateTime(QDate(p.year, p.month, p.day),
                                  QTime(p.hour, p.minute, p.second, p.msec)));
    }
    }
    return {};
}

// The reverse of rawValue(). The cell type follows the variant, not the target column: an int
// becomes an Int64 cell even when it came from an Int32 column.
Cell fromVariant(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return Cell();
    switch (v.typeId()) {
    case QMetaType::Bool: return Cell(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return Cell(static_cast<std::int64_t>(v.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Cells hold signed integers. 9223372036854775808, one above INT64_MAX, would turn
        // negative in the cast, so it throws, and setData() reports the throw as a rejected edit.
        if (u > static_cast<qulonglong>(INT64_MAX)) throw std::invalid_argument("out of range");
        return Cell(static_cast<std::int64_t>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Cell(v.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        return Cell(DateTime::fromParts(d.date().year(), d.date().month(), d.date().day(),
                                        d.time().hour(), d.time().minute(), d.time().second(),
                                        d.time().msec()));
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return Cell(DateTime::fromParts(d.year(), d.month(), d.day()));
    }
    // Anything else goes in as its text; a variant type that has no string form gives an empty
    // text cell, not a null one.
    default: return Cell(v.toString().toStdString());
    }
}

} // namespace

CursorModel::CursorModel(Cursor *cursor, QObject *parent) : QAbstractTableModel(parent) {
    setCursor(cursor);
}

CursorModel::~CursorModel() = default;

// The old cursor is disconnected inside the reset so that its later signals cannot announce rows
// of a model that now shows another cursor. The sort fields are cleared because they name an order
// and a field of the old one. The selection model stays attached, and the view is synchronised
// last, since a reset drops its current index.
void CursorModel::setCursor(Cursor *cursor) {
    beginResetModel();
    if (cursor_) cursor_->disconnect(this);
    cursor_ = cursor;
    sortTag_.clear();
    orderBeforeSort_.clear();
    sortField_ = -1;
    defaultColumns();
    connectCursor();
    endResetModel();
    syncViewToCursor();
}

// Runs within the caller's reset, because it replaces the whole column layout without announcing
// it. Here a grid column's index equals its cursor column; columns from addColumn() break that
// equality, so use field to reach the cursor.
void CursorModel::defaultColumns() {
    columns_.clear();
    order_.clear();
    if (cursor_) {
        for (int c = 0; c < cursor_->columnCount(); ++c) {
            GridColumn g;
            g.field = c;
            g.caption = QString::fromStdString(cursor_->column(c).name);
            columns_.push_back(std::move(g));
            order_.push_back(c);
        }
    }
    rebuildShown();
}

// Must run after each change to order_ or to a hidden flag, or Qt columns point at the wrong grid
// columns. With order_ {2, 0, 1} and grid column 0 hidden, shown_ becomes {2, 1}, so Qt column 0
// is grid column 2.
void CursorModel::rebuildShown() {
    shown_.clear();
    for (int g : order_)
        if (!columns_[static_cast<size_t>(g)].hidden) shown_.push_back(g);
}

void CursorModel::connectCursor() {
    Cursor *c = cursor_;
    if (!c) return;
    // The reset opens before the cursor replaces its rows and closes afterwards, as Qt requires;
    // the view has lost its current index by then and gets it back from the pointer.
    connect(c, &Cursor::aboutToReset, this, [this] { beginResetModel(); });
    connect(c, &Cursor::wasReset, this, [this] {
        endResetModel();
        syncViewToCursor();
    });
    // Qt wants the insertion announced while rowCount() still gives the old count, hence one
    // signal before the row appears and one after.
    connect(c, &Cursor::rowAboutToBeShown, this,
            [this](int p) { beginInsertRows(QModelIndex(), p, p); });
    connect(c, &Cursor::rowShown, this, [this](int) { endInsertRows(); });
    connect(c, &Cursor::rowAboutToBeHidden, this, [this](int p) {
        // The view moves its current row off the row that goes; that is no move of the
        // operator's, so it must not move the cursor.
        hiding_ = true;
        beginRemoveRows(QModelIndex(), p, p);
    });
    connect(c, &Cursor::rowHidden, this, [this](int) {
        endRemoveRows();
        hiding_ = false;
        syncViewToCursor();
    });
    connect(c, &Cursor::valueChanged, this, [this](int record, int column) {
        // The signal names a record, while Qt wants a row. A record without a visible position
        // gives a negative one, and there is nothing to repaint.
        const int row = cursor_ ? cursor_->positionOf(record) : -1;
        if (row < 0) return;
        // The loop does not stop at the first match, because several grid columns may be bound to
        // the same field and each has to repaint.
        for (size_t mc = 0; mc < shown_.size(); ++mc) {
            if (columns_[static_cast<size_t>(shown_[mc])].field != column) continue;
            const QModelIndex i = index(row, static_cast<int>(mc));
            emit dataChanged(i, i);
        }
    });
    connect(c, &Cursor::currentChanged, this, [this](int) { syncViewToCursor(); });
    // The pointer is cleared between begin and end of the reset, so views that query the model
    // when the reset ends find no rows or columns and do not read from the closing cursor.
    connect(c, &Cursor::closing, this, [this] {
        beginResetModel();
        cursor_ = nullptr;
        columns_.clear();
        order_.clear();
        shown_.clear();
        endResetModel();
    });
}

// ---- Grid columns ------------------------------------------------------------------------

void CursorModel::checkGridColumn(int g) const {
    // Grid column indexes come from callers, so they are checked before columns_ is indexed; Qt
    // columns go through gridColumnAt(), which answers -1 instead of throwing.
    if (g < 0 || g >= gridColumnCount())
        throw std::out_of_range("grid column " + std::to_string(g) + " out of range");
}

// The frame for changes to which columns show and in what order. shown_ is rebuilt before the
// reset ends, since views read columnCount() at that moment. The pointer is then put back into the
// view, and columnsChanged() comes last, when listeners can read the finished layout.
void CursorModel::changeLayout(const std::function<void()> &change) {
    beginResetModel();
    change();
    rebuildShown();
    endResetModel();
    syncViewToCursor();
    emit columnsChanged();
}

int CursorModel::addColumn(int cursorColumn, const QString &caption) {
    if (!cursor_) throw std::logic_error("no cursor");
    // The result is unused: an exception over a bad cursor column leaves from here, before the
    // reset has begun and while the layout is unchanged.
    cursor_->column(cursorColumn);
    const int g = gridColumnCount();
    changeLayout([&] {
        GridColumn c;
        c.field = cursorColumn;
        // A null caption takes the cursor column's name; an empty but non-null string is kept and
        // gives a blank header.
        c.caption = caption.isNull() ? QString::fromStdString(cursor_->column(cursorColumn).name) : caption;
        columns_.push_back(std::move(c));
        order_.push_back(g);
    });
    return g;
}

int CursorModel::boundColumn(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].field;
}

void CursorModel::setCaption(int g, const QString &caption) {
    checkGridColumn(g);
    columns_[static_cast<size_t>(g)].caption = caption;
    const int mc = modelColumnOf(g);
    // A hidden column has no header section to repaint; its new caption is read when it is shown
    // again.
    if (mc >= 0) emit headerDataChanged(Qt::Horizontal, mc, mc);
}

QString CursorModel::caption(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].caption;
}

void CursorModel::setHidden(int g, bool hidden) {
    checkGridColumn(g);
    // Setting the same state again returns early, because changeLayout() would reset the whole
    // model and cost the view its selection.
    if (columns_[static_cast<size_t>(g)].hidden == hidden) return;
    changeLayout([&] { columns_[static_cast<size_t>(g)].hidden = hidden; });
}

bool CursorModel::isHidden(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].hidden;
}

void CursorModel::setColumnReadOnly(int g, bool readOnly) {
    checkGridColumn(g);
    columns_[static_cast<size_t>(g)].readOnly = readOnly;
}

bool CursorModel::isColumnReadOnly(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].readOnly;
}

void CursorModel::setWidth(int g, int pixels) {
    checkGridColumn(g);
    // Negative widths become 0, which stands for the view's default.
    columns_[static_cast<size_t>(g)].width = std::max(0, pixels);
    emit columnsChanged();
}

int CursorModel::width(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].width;
}

void CursorModel::setPasswordMask(int g, bool on) {
    checkGridColumn(g);
    columns_[static_cast<size_t>(g)].password = on;
    const int mc = modelColumnOf(g);
    // Without rows the last index would be row -1, so the repaint is skipped.
    if (mc >= 0 && rowCount() > 0) emit dataChanged(index(0, mc), index(rowCount() - 1, mc));
}

bool CursorModel::hasPasswordMask(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].password;
}

void CursorModel::setDisplayPosition(int g, int position) {
    checkGridColumn(g);
    changeLayout([&] {
        order_.erase(std::find(order_.begin(), order_.end(), g));
        // Clamped after the erase, when the list is one shorter, so position is the place in the
        // finished order. Moving 1 to position 2 in {0, 1, 2, 3} gives {0, 2, 3} and then {0, 2,
        // 1, 3}; position 9 is cut to 3, the end.
        position = std::clamp(position, 0, static_cast<int>(order_.size()));
        order_.insert(order_.begin() + position, g);
    });
}

int CursorModel::displayPosition(int g) const {
    checkGridColumn(g);
    return static_cast<int>(std::find(order_.begin(), order_.end(), g) - order_.begin());
}

void CursorModel::setDisplayFunction(int g, std::function<QString(const Cell &)> display) {
    checkGridColumn(g);
    columns_[static_cast<size_t>(g)].display = std::move(display);
    const int mc = modelColumnOf(g);
    // No roles are listed, so views refresh them all: a display function also affects alignment,
    // the check box and the edit text.
    if (mc >= 0 && rowCount() > 0) emit dataChanged(index(0, mc), index(rowCount() - 1, mc));
}

bool CursorModel::hasDisplayFunction(int g) const {
    checkGridColumn(g);
    return bool(columns_[static_cast<size_t>(g)].display);
}

QString CursorModel::shownText(int g, const Cell &v) const {
    checkGridColumn(g);
    const GridColumn &c = columns_[static_cast<size_t>(g)];
    // The mask is tested ahead of the display function, so a masked value is not passed to that
    // function. A null shows as empty, without a mask.
    if (c.password) return v.isNull() ? QString() : kMask;
    if (c.display) return c.display(v);
    return displayText(v);
}

void CursorModel::setDisplayOrder(const std::vector<int> &gridColumns) {
    // A sorted permutation of n columns reads 0, 1, ... n-1. For three columns {0, 2, 2} fails at
    // index 1, where 2 stands instead of 1; the copy is cleared, the loop ends, and the size check
    // below throws.
    std::vector<int> sorted = gridColumns;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != static_cast<int>(i)) sorted.clear();
    if (sorted.size() != columns_.size())
        throw std::invalid_argument("display order is no permutation of the grid columns");
    if (gridColumns == order_) return;
    changeLayout([&] { order_ = gridColumns; });
}

void CursorModel::setHeaderDecoration(int g, const QVariant &decoration) {
    checkGridColumn(g);
    columns_[static_cast<size_t>(g)].decoration = decoration;
    const int mc = modelColumnOf(g);
    if (mc >= 0) emit headerDataChanged(Qt::Horizontal, mc, mc);
}

QVariant CursorModel::headerDecoration(int g) const {
    checkGridColumn(g);
    return columns_[static_cast<size_t>(g)].decoration;
}

void CursorModel::setReadOnly(bool readOnly) { readOnly_ = readOnly; }

int CursorModel::gridColumnAt(int mc) const {
    return mc >= 0 && mc < static_cast<int>(shown_.size()) ? shown_[static_cast<size_t>(mc)] : -1;
}

int CursorModel::modelColumnOf(int g) const {
    const auto it = std::find(shown_.begin(), shown_.end(), g);
    return it == shown_.end() ? -1 : static_cast<int>(it - shown_.begin());
}

int CursorModel::columnWidth(int mc) const {
    const GridColumn *g = columnFor(mc);
    return g ? g->width : 0;
}

// The pointer leads into columns_, so it holds only until that vector grows or is cleared. Null
// means that the Qt column is out of range.
const CursorModel::GridColumn *CursorModel::columnFor(int mc) const {
    const int g = gridColumnAt(mc);
    return g < 0 ? nullptr : &columns_[static_cast<size_t>(g)];
}

// ---- Sorting -----------------------------------------------------------------------------

void CursorModel::sort(int mc, Qt::SortOrder order) {
    const GridColumn *g = columnFor(mc);
    // A Qt column of -1, with which views ask for no sorting, finds no grid column and changes
    // nothing; clearSort() is the way back.
    if (!cursor_ || !g) return;
    const std::string tag = kSortTag.toStdString();
    // The order is remembered only if the model's own sort is not active. A click on a second
    // header therefore keeps the order from before the first click, while an order chosen
    // elsewhere in between replaces it.
    if (!cursor_->hasTag(tag) || cursor_->order() != tag)
        orderBeforeSort_ = QString::fromStdString(cursor_->order());
    sortTag_ = kSortTag;
    // The field is kept, not the Qt column, so that moving or hiding columns does not make it
    // stale.
    sortField_ = g->field;
    cursor_->addTag(tag, g->field, order == Qt::DescendingOrder);
}

void CursorModel::clearSort() {
    if (!cursor_) return;
    const std::string tag = kSortTag.toStdString();
    if (cursor_->hasTag(tag)) {
        const std::string before = orderBeforeSort_.toStdString();
        // The order is switched before the tag is dropped, so the active tag is not removed from
        // under the cursor. If another order has been chosen meanwhile, it stays; if the
        // remembered tag is gone, an empty name is set.
        if (cursor_->order() == tag) cursor_->setOrder(cursor_->hasTag(before) ? before : std::string());
        cursor_->dropTag(tag);
    }
    sortTag_.clear();
    sortField_ = -1;
}

int CursorModel::sortColumn() const {
    // The cursor's order can change without the model, so the active tag is compared each time.
    // When two shown columns share the field, the first one is reported.
    if (!cursor_ || sortField_ < 0 || cursor_->order() != kSortTag.toStdString()) return -1;
    for (size_t mc = 0; mc < shown_.size(); ++mc)
        if (columns_[static_cast<size_t>(shown_[mc])].field == sortField_) return static_cast<int>(mc);
    return -1;
}

// ---- The current row ---------------------------------------------------------------------

void CursorModel::syncSelection(QItemSelectionModel *selection) {
    // The previous selection model is cut off first, so that one view at a time moves the pointer.
    if (selection_) selection_->disconnect(this);
    selection_ = selection;
    if (!selection) return;
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { onViewCurrentChanged(current); });
    syncViewToCursor();
}

void CursorModel::onViewCurrentChanged(const QModelIndex &current) {
    if (syncing_ || hiding_ || !cursor_ || !current.isValid()) return;
    // A step to another column of the same row is no move of the pointer. The record is compared
    // too, because the position alone does not prove that the pointer's record is the one shown
    // there.
    if (current.row() == cursor_->position() && cursor_->recordAt(current.row()) == cursor_->record())
        return;
    // While the flag is set, the cursor's currentChanged signal does not move the view in return.
    // It is lowered on an exception as well, or synchronisation would stay off in both directions.
    syncing_ = true;
    try {
        cursor_->goToPosition(current.row());
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

void CursorModel::syncViewToCursor() {
    if (!selection_ || !cursor_ || syncing_) return;
    // A selection model that belongs to another model cannot take indexes of this one.
    if (selection_->model() != this) return;
    syncing_ = true;
    const int rec = cursor_->record();
    const int pos = cursor_->position();
    // The pointer counts as on a row only if its record is found at its position; otherwise the
    // view's current row is cleared.
    const bool onRow = rec >= 0 && cursor_->recordAt(pos) == rec;
    if (!onRow) {
        if (selection_->currentIndex().isValid())
            selection_->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    } else {
        // The view keeps its column, cut to the last one if fewer are shown now. With all columns
        // hidden col is 0, index() gives an invalid index, and the view is left alone.
        int col = selection_->currentIndex().isValid() ? selection_->currentIndex().column() : 0;
        col = std::clamp(col, 0, std::max(0, columnCount() - 1));
        const QModelIndex want = index(pos, col);
        // An index that is already current is not set again, because ClearAndSelect would collapse
        // a selection of several rows.
        if (want.isValid() && selection_->currentIndex() != want)
            selection_->setCurrentIndex(want, QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
}

// ---- QAbstractTableModel -----------------------------------------------------------------

int CursorModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !cursor_) return 0;
    return cursor_->count();
}

int CursorModel::columnCount(const QModelIndex &parent) const {
    if (parent.isValid() || !cursor_) return 0;
    return static_cast<int>(shown_.size());
}

QVariant CursorModel::data(const QModelIndex &index, int role) const {
    if (!cursor_ || !index.isValid()) return {};
    const GridColumn *g = columnFor(index.column());
    const int rec = cursor_->recordAt(index.row());
    if (!g || rec < 0) return {};
    const CellType type = cursor_->column(g->field).type;
    switch (role) {
    case Qt::DisplayRole: {
        const Cell v = cursor_->value(rec, g->field);
        if (g->password) return v.isNull() ? QString() : kMask;
        if (g->display) return g->display(v);
        // A logical has no text here, since the view draws the check box from CheckStateRole.
        if (type == CellType::Bool) return {};
        return displayText(v);
    }
    case Qt::EditRole: {
        if (g->password) return QString();
        const Cell v = cursor_->value(rec, g->field);
        // setData() compares the editor's text with this one to recognise an edit that changed
        // nothing, so both must come from the same branch.
        if (g->display) return g->display(v);
        if (type == CellType::Bool) return v.isNull() ? false : v.boolean();
        return editText(v);
    }
    case ValueRole:
        // The display function is passed over for this role, so a delegate gets the stored value;
        // a masked column gives nothing.
        if (g->password) return {};
        return rawValue(cursor_->value(rec, g->field));
    case Qt::CheckStateRole: {
        if (type != CellType::Bool || g->password || g->display) return {};
        const Cell v = cursor_->value(rec, g->field);
        // A check box has two states here, so null looks the same as false.
        return (!v.isNull() && v.boolean()) ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        if (isNumeric(type) && !g->display && !g->password)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

Qt::ItemFlags CursorModel::flags(const QModelIndex &index) const {
    if (!cursor_ || !index.isValid()) return Qt::NoItemFlags;
    const GridColumn *g = columnFor(index.column());
    if (!g) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (readOnly_ || g->readOnly) return f;
    // The same test as for CheckStateRole: a logical shown as a check box is toggled in place and
    // opens no editor. With a display function or a mask it is edited as text.
    if (cursor_->column(g->field).type == CellType::Bool && !g->display && !g->password)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool CursorModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!cursor_ || !index.isValid()) return false;
    const GridColumn *g = columnFor(index.column());
    const int rec = cursor_->recordAt(index.row());
    // Checked again because code can call setData() without asking flags(). Either flag will do;
    // the role then decides how the value is read.
    if (!g || rec < 0 || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const int field = g->field;
    const CellType type = cursor_->column(field).type;
    // What the operator is told of a refused value: never a masked column's text.
    auto reject = [&](const QString &text) {
        emit editRejected(index, g->password ? QString() : text);
        return false;
    };
    Cell cell;
    QString typed;
    if (role == Qt::CheckStateRole) {
        if (type != CellType::Bool) return false;
        cell = Cell(value.toInt() == Qt::Checked);
    } else if (role == ValueRole) {
        try {
            cell = fromVariant(value);
        } catch (const std::invalid_argument &) {
            return reject(value.toString());
        }
    } else if (role == Qt::EditRole) {
        typed = value.toString();
        // Editors write back what they were given when they close; that is no change (a
        // date-time shown to the minute must keep its seconds).
        if (typed == data(index, Qt::EditRole).toString() && !g->password) return true;
        if (g->password && typed.isEmpty()) return true;
        // Clearing a number gives 0 and clearing a date-time gives null. A null number left
        // untouched stays null, because its empty text already matched above.
        const auto parsed = parseEditText(typed, type);
        if (!parsed) {
            return reject(typed);
        }
        cell = *parsed;
    } else {
        return false;
    }
    // An edit belongs to the current row: moving there first keeps one pending row at a
    // time, committed when the operator leaves it.
    if (cursor_->record() != rec) cursor_->goToRecord(rec);
    // An AppError from the cursor becomes editRejected() and false; other exceptions pass on to
    // the caller.
    try {
        cursor_->setValue(rec, field, cell);
    } catch (const AppError &) {
        return reject(typed.isNull() ? value.toString() : typed);
    }
    // No dataChanged() is emitted here; it follows from the cursor's valueChanged signal.
    return true;
}

QVariant CursorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        const GridColumn *g = columnFor(section);
        if (!g) return {};
        if (role == Qt::DisplayRole) return g->caption;
        if (role == Qt::DecorationRole) return g->decoration;
        return {};
    }
    // Row headers keep Qt's default, the row number counted from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tez::cursor

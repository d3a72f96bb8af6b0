/*
 * Adds sorting by header click, a filter popup on the header's context menu, and a remembered
 * column order and widths to a grid that shows a cursor through a CursorModel. Header signals name
 * a column by its place in the view; the code turns that into the model's grid column and keeps
 * the sort, the filters and the layout by it, so they hold when columns move. The popup lists a
 * column's values, turns ticks and a condition into a ColumnFilter and hands it back, and the
 * compiled tests of the filtered columns go to the cursor as one condition. While the code itself
 * changes the model or header, `applying_` is set, so the signals that follow are not taken for
 * the user's. The header handlers do nothing until setup() has succeeded.
 */
#include "controls/gridext.h"

#include "classes/globals.h"
#include "controls/mycontrols.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/memory.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tez {

using gridfilter::ColumnFilter;
using gridfilter::ColumnSource;
using gridfilter::ColumnValues;
using gridfilter::Condition;

namespace {

// The icon comes wrapped in a QVariant, as setHeaderDecoration() takes it; a picture that does not
// load is therefore no reason for setup() to give up.
QVariant loadPicture(const QString &relative) {
    const QPixmap pm(ownPicturePath(relative));
    if (pm.isNull()) return {};  // missing or unreadable: the header shows none
    return QVariant::fromValue(QIcon(pm));
}

// Resets a flag however the scope ends.
struct Flag {
    // The old value is kept, not assumed false: a Flag nested in another puts back true, and only
    // the outer one ends the state.
    explicit Flag(bool &f) : f_(f), old_(f) { f_ = true; }
    ~Flag() { f_ = old_; }
    bool &f_;
    bool old_;
};

// The wait cursor while a step goes over every row (a sort or filter of a big cursor).
struct BusyCursor {
    // Qt keeps override cursors on a stack, so one set needs exactly one restore, also when the
    // step throws.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time for a single set.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

// ---- The tick list's model ---------------------------------------------------------------

// Tick lists this long give their memory back to the system when their popup goes.
constexpr int kLargeTickList = 1 << 17;

// The list shows places; the ticks belong to the values (entries), so that ticking all or
// the reverse, and applying, never ask for the order of values nobody looked at.
class ValuesModel : public QAbstractListModel {
public:
    // `ticks` must have one element for each entry of `values`, in entry order: rowCount() is
    // taken from the ticks alone.
    ValuesModel(ColumnValues values, std::vector<std::uint8_t> ticks, QObject *parent)
        : QAbstractListModel(parent), values_(std::move(values)), ticks_(std::move(ticks)) {}

    const ColumnValues &values() const { return values_; }
    bool tickedEntry(int e) const { return ticks_[static_cast<size_t>(e)] != 0; }
    // A place is turned into its entry before the ticks are read: if entryAt(0) gives 7, the first
    // line of the list shows ticks_[7]. tickedEntry() takes the entry itself and skips that step.
    bool ticked(int place) const { return tickedEntry(values_.entryAt(place)); }
    QString text(int place) const { return values_.text(values_.entryAt(place)); }
    // Counts the elements equal to 1, so whoever writes a tick must store 0 or 1 and no other
    // non-zero value.
    int tickedCount() const {
        return static_cast<int>(std::count(ticks_.begin(), ticks_.end(), std::uint8_t(1)));
    }
    // Takes a place. One out of range is ignored, and only the one row is announced as changed.
    void setTicked(int place, bool on) {
        if (place < 0 || place >= rowCount()) return;
        ticks_[static_cast<size_t>(values_.entryAt(place))] = on ? 1 : 0;
        emit dataChanged(index(place), index(place), {Qt::CheckStateRole});
    }
    // `f` gets the old tick and gives the new one. The view gets one dataChanged for the whole
    // list rather than one per value; an empty list sends none, as it has no first or last index
    // to name.
    template <class F> void tickAll(F &&f) {
        for (auto &t : ticks_) t = f(t) ? 1 : 0;
        if (!ticks_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }
    // Values and ticks go within one reset. The row count follows the ticks, so a view that asks
    // again finds no rows and does not reach for a value that is gone.
    void clear() {
        beginResetModel();
        values_ = ColumnValues();
        ticks_.clear();
        endResetModel();
    }

    // A flat list: an item has no children, so a valid parent has no rows.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(ticks_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // An index kept from before clear() is past the end now and gives nothing.
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role == Qt::DisplayRole) return text(index.row());
        if (role == Qt::CheckStateRole) return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole) return false;
        // Only Qt::Checked ticks the value; any other state, the partial one included, unticks it.
        setTicked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        // The items are not editable: the user can change the tick, not the text.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    }

private:
    ColumnValues values_;
    std::vector<std::uint8_t> ticks_;  // by entry
};

// ---- gridext -----------------------------------------------------------------------------

gridext::gridext(QTableView &grid, cursor::CursorModel &model, QString layoutKey,
                 Pictures pictures, QObject *parent)
    : QObject(parent), grid_(&grid), model_(&model), layoutKey_(std::move(layoutKey)),
      pictures_(std::move(pictures)) {}

gridext::~gridext() {
    // The popup is a child of the grid, not of this object, so it would stay open after the
    // extension unless deleted here. `popup_` is empty when there is none.
    if (popup_) delete popup_.data();
}

// Null means the grid goes without the extension, because it has no cursor model or setup()
// failed. Otherwise the grid is the parent of the object given and deletes it.
gridext *gridext::attach(mygrid &grid, const QString &layoutKey, const Pictures &pictures) {
    if (!grid.cursorModel()) return nullptr;
    auto *e = new gridext(grid, *grid.cursorModel(), layoutKey, pictures, &grid);
    if (!e->setup()) {
        delete e;
        return nullptr;
    }
    return e;
}

bool gridext::setup() {
    // A second call connects nothing again; a doubled headerClicked() would move the sort on by
    // two steps for one click.
    if (setUp_) return true;
    if (!grid_ || !model_) return false;
    QHeaderView *h = grid_->horizontalHeader();
    try {
        if (layoutKey_.isEmpty()) {
            // Without a key from the caller, the names make one: a grid `items` in a window `main`
            // gets `main/items`. window() gives the grid itself when it stands alone, and the key
            // is then `/items`.
            const QWidget *w = grid_->window();
            layoutKey_ = (w && w != grid_ ? w->objectName() : QString()) + QLatin1Char('/') +
                         grid_->objectName();
        }
        // The icons are loaded once and stored under the numbers pictureIndex() gives, so
        // refreshHeaders() reads no files.
        for (int i = 0; i < 6; ++i) icons_[i] = loadPicture(picturePathAt(i));
        settings_ = std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("tezdesk"),
                                                QStringLiteral("gridlayout"));
        // Needs settings_ and layoutKey_ from the lines above, and comes before the header is
        // connected, so that putting the old layout back is not taken for a change by the user and
        // saved again.
        restoreLayout();

        grid_->setSortingEnabled(false);  // the extension sorts, through the model
        h->setSectionsClickable(true);
        h->setSectionsMovable(true);
        // The header pictures show the sort state instead, and they have a look for filtered
        // columns too.
        h->setSortIndicatorShown(false);
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        // A header press selects no column and so moves no row pointer: a click sorts.
        QObject::disconnect(h, &QHeaderView::sectionPressed, grid_, nullptr);
        // A press dragged across the header would extend the column selection through this signal.
        // Both disconnects must follow setSortingEnabled(false), which connects the view's
        // selection to these two signals again.
        QObject::disconnect(h, &QHeaderView::sectionEntered, grid_, nullptr);

        connect(h, &QHeaderView::sectionClicked, this, &gridext::headerClicked);
        connect(h, &QWidget::customContextMenuRequested, this, [this, h](const QPoint &at) {
            // Right of the last column there is no section: logicalIndexAt() gives -1 and no popup
            // opens.
            const int mc = h->logicalIndexAt(at);
            if (mc >= 0) openFilter(mc);
        });
        // The model's display order carries a move (the header's own order is lost when
        // the model's columns change); taken after the header has finished moving.
        connect(h, &QHeaderView::sectionMoved, this, [this] {
            // Moves made by the code itself are skipped. Several moves before the event loop runs
            // again need only one queued call, as takeHeaderOrder() reads the order the header has
            // by then.
            if (applying_ || movePending_) return;
            movePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the work, so that a later move can queue a call of its own.
                    movePending_ = false;
                    takeHeaderOrder();
                },
                Qt::QueuedConnection);
        });
        connect(h, &QHeaderView::sectionResized, this, &gridext::onSectionResized);
        connect(model_, &QAbstractItemModel::modelReset, this, &gridext::reconcile);
        watchCursor();
        // Must be set before refreshHeaders(), which returns at once while it is false.
        setUp_ = true;
        refreshHeaders();
        return true;
    } catch (...) {
        // An exception above ends here: the connections made so far and the settings are dropped,
        // so a half set-up extension handles no signals, and the caller only sees false.
        h->disconnect(this);
        if (model_) model_->disconnect(this);
        if (cursor_) cursor_->disconnect(this);
        settings_.reset();
        setUp_ = false;
        return false;
    }
}

// Keeps `cursor_` equal to the cursor whose signals are connected. The same cursor again changes
// nothing, so no signal is connected twice; a new one is connected only after the old one has been
// let go.
void gridext::watchCursor() {
    cursor::Cursor *c = model_ ? model_->cursor() : nullptr;
    if (c == cursor_) return;
    if (cursor_) cursor_->disconnect(this);
    cursor_ = c;
    if (!c) return;
    // The popup's values are views into the rows: any new showing of the rows ends it.
    auto drop = [this] {
        if (popup_) popup_->invalidate();
    };
    connect(c, &cursor::Cursor::aboutToReset, this, drop);
    connect(c, &cursor::Cursor::closing, this, drop);
}

// Runs after a model reset and brings the remembered sort and filters in line with what the model
// and cursor hold now. Resets caused by the extension's own work are skipped, since
// headerClicked() and applyColumnFilter() set their state and refresh the headers themselves.
void gridext::reconcile() {
    if (!model_ || applying_) return;
    if (model_->cursor() != cursor_) {
        // Another cursor (or none): nothing of the old one applies.
        filters_.clear();
        // No sort is always the pair -1 and Sort::None; the two are set together here, below and
        // in headerClicked().
        sorted_ = -1;
        sort_ = Sort::None;
        if (popup_) popup_->invalidate();
        watchCursor();
    } else {
        // A filter the screen set replaced the column conditions.
        if (!filters_.empty() && (!cursor_ || !cursor_->hasColumnConditions())) filters_.clear();
        // The rows went back to another order (a re-read and its key tag, say).
        if (sorted_ >= 0 && (sorted_ >= model_->gridColumnCount() || model_->sortColumn() < 0)) {
            sorted_ = -1;
            sort_ = Sort::None;
        }
    }
    refreshHeaders();
}

// The six pictures in the order of Pictures' members.
int gridext::pictureIndex(int g) const {
    const Sort s = sortOf(g);
    // For example, a column sorted descending gives 1, or 5 when it is filtered too; an unsorted
    // one gives 2, or 3 when filtered.
    const bool f = isFiltered(g);
    return s == Sort::Ascending ? (f ? 4 : 0) : s == Sort::Descending ? (f ? 5 : 1) : (f ? 3 : 2);
}

const QString &gridext::picturePathAt(int i) const {
    // The order here must agree with the numbers in pictureIndex(), or headers show the wrong
    // state. `i` must be 0 to 5 and is not checked.
    const QString *paths[6] = {&pictures_.ascending, &pictures_.descending, &pictures_.none,
                               &pictures_.filtered, &pictures_.filteredAscending,
                               &pictures_.filteredDescending};
    return *paths[i];
}

QString gridext::pictureOf(int g) const { return picturePathAt(pictureIndex(g)); }

void gridext::refreshHeaders() {
    // Goes over the grid columns, hidden ones included, so that a column shown later already has
    // its picture.
    if (!model_ || !setUp_) return;
    for (int g = 0; g < model_->gridColumnCount(); ++g)
        model_->setHeaderDecoration(g, icons_[pictureIndex(g)]);
}

// At most one column is sorted at a time; the others answer None.
gridext::Sort gridext::sortOf(int g) const { return g == sorted_ ? sort_ : Sort::None; }

bool gridext::isFiltered(int g) const { return filters_.count(g) > 0; }

// ---- Sorting -----------------------------------------------------------------------------

void gridext::headerClicked(int mc) {
    // Repeated clicks on one column go ascending, descending, unsorted. With column 3: (3,
    // Ascending), (3, Descending), (-1, None). A click on another column starts at ascending,
    // whatever state the first one had.
    if (!setUp_ || !model_) return;
    const int g = model_->gridColumnAt(mc);
    if (g < 0) return;
    Sort next = Sort::Ascending;
    if (g == sorted_)
        next = sort_ == Sort::Ascending ? Sort::Descending
               : sort_ == Sort::Descending ? Sort::None
                                           : Sort::Ascending;
    {
        const BusyCursor wait;
        // Until this block ends, `sorted_` and `sort_` still describe the old order, so
        // reconcile() must not compare them with a model that is just being sorted.
        Flag busy(applying_);
        if (next == Sort::None)
            model_->clearSort();
        else
            model_->sort(mc, next == Sort::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // Noted only after the model has done it: if sorting throws, the old state and its pictures
    // stay.
    sorted_ = next == Sort::None ? -1 : g;
    sort_ = next;
    refreshHeaders();
}

// ---- Filters -----------------------------------------------------------------------------

ColumnSource gridext::sourceOf(int g) const {
    ColumnSource s;
    if (!model_) return s;
    // Tests read the bound field of the cursor; `shown` is set only when the column displays
    // something other than its value, as the item-name column does.
    s.field = model_->boundColumn(g);
    if (model_->hasDisplayFunction(g)) {
        // The function may be called after the model has gone, so it holds a guarded pointer and
        // then gives an empty text.
        QPointer<cursor::CursorModel> m = model_;
        s.shown = [m, g](const Cell &v) { return m ? m->shownText(g, v) : QString(); };
    }
    return s;
}

// The rows counted pass the cursor's passesFilter() and the tests of the other columns, but not
// the column's own test, or values unticked earlier could not be ticked again. Take rows A/1, A/2
// and B/3 that pass passesFilter(), with the first column filtered to A: the second column offers
// 1 and 2, while the first still offers A and B.
ColumnValues gridext::valuesOf(int g) const {
    if (!cursor_ || !model_) return {};
    const cursor::Cursor &c = *cursor_;
    std::vector<const gridfilter::Test *> others;
    for (const auto &[h, a] : filters_)
        if (h != g) others.push_back(&a.test);
    // The predicate refers to locals of this call and to tests inside `filters_`, so it can be
    // used only until valuesOf() returns.
    return ColumnValues(c, sourceOf(g), [&](int r) {
        if (!c.passesFilter(r)) return false;
        for (const gridfilter::Test *t : others)
            if (!(*t)(c, r)) return false;
        return true;
    });
}

// The field type alone does not decide: a number field with a display function shows text to the
// user, so that fact is passed on as well. Without a cursor the answer is Text.
gridfilter::Kind gridext::kindOf(int g) const {
    if (!cursor_ || !model_) return gridfilter::Kind::Text;
    return gridfilter::kindOf(cursor_->column(model_->boundColumn(g)).type,
                              model_->hasDisplayFunction(g));
}

// Gives a copy; a column without a filter gives a default ColumnFilter, from which the popup
// starts.
ColumnFilter gridext::columnFilter(int g) const {
    const auto it = filters_.find(g);
    return it == filters_.end() ? ColumnFilter() : it->second.filter;
}

// On false, `filters_` is as it was before the call and `error` holds a text for the user. That
// happens when the column is gone, the filter does not compile or the cursor refuses the
// conditions. `error` may be null.
bool gridext::applyColumnFilter(int g, const ColumnFilter &filter, QString *error) {
    QString ignored;
    if (!error) error = &ignored;
    if (!cursor_ || !model_ || g < 0 || g >= model_->gridColumnCount()) {
        *error = QStringLiteral("Az oszlop már nem szűrhető.");
        return false;
    }
    const auto old = filters_;
    // A filter that restricts nothing is removed instead of stored, so isFiltered() can go by the
    // mere presence of an entry.
    if (!filter.active()) {
        filters_.erase(g);
    } else {
        // Compiled before `filters_` is touched, so a failure here has nothing to undo.
        auto test = gridfilter::compile(*cursor_, sourceOf(g), filter, error);
        if (!test) return false;
        filters_[g] = Active{filter, std::move(*test)};
    }
    try {
        installConditions();
    } catch (const std::exception &e) {
        // Without this the header pictures and the next popup would show a filter that was
        // refused.
        filters_ = old;
        *error = QString::fromUtf8(e.what());
        return false;
    }
    refreshHeaders();
    return true;
}

// Drops the filters of all columns, not of one. The map is emptied first because
// installConditions() reads it, and the cursor is asked to go over its rows only if it still
// carries column conditions.
void gridext::clearFilters() {
    const bool had = !filters_.empty();
    filters_.clear();
    if (had && cursor_ && cursor_->hasColumnConditions()) installConditions();
    refreshHeaders();
}

// The cursor takes a single test, so the filters are joined here: none clears it, one is passed as
// it is, and several become one test that a row passes only when it passes each of them.
void gridext::installConditions() {
    if (!cursor_) return;
    const BusyCursor wait;
    Flag busy(applying_);
    if (filters_.empty()) {
        cursor_->clearColumnConditions();
        return;
    }
    if (filters_.size() == 1) {
        cursor_->setColumnConditions(filters_.begin()->second.test);
        return;
    }
    // The joined test owns copies of the tests, shared between copies of the function. Later
    // changes to `filters_` therefore neither alter nor invalidate what the cursor holds. With
    // filters on columns 2 and 5, a row that fails the first is not tried on the second.
    auto tests = std::make_shared<std::vector<gridfilter::Test>>();
    for (const auto &[g, a] : filters_) tests->push_back(a.test);
    cursor_->setColumnConditions([tests](const cursor::Cursor &c, int r) {
        for (const auto &t : *tests)
            if (!t(c, r)) return false;
        return true;
    });
}

FilterPopup *gridext::openFilter(int mc) {
    if (!setUp_ || !model_ || !cursor_ || !grid_) return nullptr;
    const int g = model_->gridColumnAt(mc);
    if (g < 0 || model_->hasPasswordMask(g)) return nullptr;  // its values are never shown
    // One popup at a time. Closing only schedules the old one's deletion, so it may still exist
    // while the new one is built.
    if (popup_) popup_->close();
    FilterPopup *p = nullptr;
    {
        const BusyCursor wait;
        // The constructor collects the column's values from the rows, which is the slow part the
        // wait cursor covers.
        p = new FilterPopup(*this, g, model_->caption(g), grid_);
    }
    popup_ = p;
    QHeaderView *h = grid_->horizontalHeader();
    QPoint at = h->mapToGlobal(QPoint(h->sectionViewportPosition(mc), h->height()));
    // The popup needs its final size before the position below is worked out from its width and
    // height.
    p->adjustSize();
    if (const QScreen *s = grid_->screen()) {
        const QRect free = s->availableGeometry();
        // Keeps the popup on the screen. With free x from 0 to 1279 and a width of 300, x is at
        // most 979. A width of 1500 would give an upper bound of -221, below the lower one, which
        // std::clamp does not allow; the inner max makes it 0.
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - p->width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - p->height())));
    }
    p->move(at);
    p->show();
    p->list()->setFocus();
    return p;
}

// ---- The remembered layout ---------------------------------------------------------------

template <class F> void gridext::keepDelegates(F &&change) {
    // Column delegates (the item-name drop-down) belong to a grid column, but the view holds
    // them by position: they move with their column.
    std::vector<std::pair<int, QAbstractItemDelegate *>> kept;
    // The grid column of each delegate is read before the change, as the positions mean something
    // else afterwards. A delegate of grid column 4 found at position 2 goes to position 0 if that
    // is where column 4 stands after `change`. One whose column is no longer shown is not put
    // back.
    for (int mc = 0; mc < model_->columnCount(); ++mc) {
        if (QAbstractItemDelegate *d = grid_->itemDelegateForColumn(mc)) {
            kept.emplace_back(model_->gridColumnAt(mc), d);
            grid_->setItemDelegateForColumn(mc, nullptr);
        }
    }
    change();
    for (const auto &[g, d] : kept) {
        const int mc = model_->modelColumnOf(g);
        if (mc >= 0) grid_->setItemDelegateForColumn(mc, d);
    }
}

void gridext::onSectionResized(int logical, int, int newSize) {
    // A size of 0 comes from a section being hidden and is no width to remember. A size the model
    // already has is dropped below, so it causes no save.
    if (applying_ || !setUp_ || !model_ || newSize <= 0) return;
    const int g = model_->gridColumnAt(logical);
    if (g < 0 || model_->width(g) == newSize) return;
    {
        Flag busy(applying_);
        model_->setWidth(g, newSize);
    }
    saveLayout();
}

// Turns the header's visual order into the model's display order and the header back to its plain
// one. It runs from the event loop after the move, so what it needs is checked afresh.
void gridext::takeHeaderOrder() {
    if (!grid_ || !model_ || !setUp_) return;
    QHeaderView *h = grid_->horizontalHeader();
    const int n = model_->columnCount();
    bool moved = false;
    std::vector<int> shown;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        moved = moved || logical != v;
        shown.push_back(model_->gridColumnAt(logical));
    }
    if (!moved) return;
    Flag busy(applying_);
    // Every shown column keeps the width it has now, then the header goes back to its own
    // order: from here on the model's display order carries the move.
    std::vector<std::pair<int, int>> widths;
    for (int mc = 0; mc < n; ++mc) widths.emplace_back(model_->gridColumnAt(mc), h->sectionSize(mc));
    {
        // No listener should take the moves back for moves by the user.
        const QSignalBlocker quiet(h);
        // From left to right, each step brings section v to place v and shifts only sections
        // behind it, so the places already done stay right.
        for (int v = 0; v < h->count(); ++v) {
            const int from = h->visualIndex(v);
            if (from != v) h->moveSection(from, v);
        }
    }
    if (static_cast<int>(shown.size()) != n ||
        std::find(shown.begin(), shown.end(), -1) != shown.end())
        return;  // the columns changed meanwhile: the move is dropped
    // The inverse of displayPosition(): order[p] is the grid column at display position p, hidden
    // ones included.
    std::vector<int> order(static_cast<size_t>(model_->gridColumnCount()));
    for (int g = 0; g < model_->gridColumnCount(); ++g)
        order[static_cast<size_t>(model_->displayPosition(g))] = g;
    // Only the places of shown columns are refilled; hidden ones keep theirs. With columns 0, 1,
    // 2, 3, where 1 is hidden, dragging 3 to the front makes `shown` 3, 0, 2 and turns `order`
    // from 0, 1, 2, 3 into 3, 1, 0, 2.
    size_t k = 0;
    for (int &g : order)
        if (!model_->isHidden(g)) g = shown[k++];
    keepDelegates([&] {
        for (const auto &[g, w] : widths)
            if (g >= 0 && w > 0) model_->setWidth(g, w);
        model_->setDisplayOrder(order);
    });
    saveLayout();
}

namespace {

QStringList numbers(const std::vector<int> &v) {
    QStringList out;
    for (int x : v) out << QString::number(x);
    return out;
}

// The field names in grid-column order, not display order, so moving columns does not change the
// list; it serves to recognise the column set a layout was saved for. Without a cursor it is
// empty.
QStringList fieldNames(const cursor::CursorModel &m) {
    QStringList out;
    const cursor::Cursor *c = m.cursor();
    for (int g = 0; c && g < m.gridColumnCount(); ++g)
        out << QString::fromStdString(c->column(m.boundColumn(g)).name);
    return out;
}

} // namespace

// `order` lists grid columns by display position, `widths` goes by grid column: order 2, 0, 1 with
// widths 80, 120, 60 means that column 2 stands first and is 60 wide. restoreLayout() must read
// them the same way.
void gridext::saveLayout() {
    if (!settings_ || !model_ || !model_->cursor() || layoutKey_.isEmpty()) return;
    const int n = model_->gridColumnCount();
    std::vector<int> order(static_cast<size_t>(n)), widths;
    for (int g = 0; g < n; ++g) {
        order[static_cast<size_t>(model_->displayPosition(g))] = g;
        widths.push_back(model_->width(g));
    }
    settings_->beginGroup(layoutKey_);
    settings_->setValue(QStringLiteral("fields"), fieldNames(*model_));
    settings_->setValue(QStringLiteral("order"), numbers(order));
    settings_->setValue(QStringLiteral("widths"), numbers(widths));
    settings_->endGroup();
}

void gridext::restoreLayout() {
    if (!settings_ || !model_ || !model_->cursor() || layoutKey_.isEmpty()) return;
    settings_->beginGroup(layoutKey_);
    const QStringList fields = settings_->value(QStringLiteral("fields")).toStringList();
    const QStringList order = settings_->value(QStringLiteral("order")).toStringList();
    const QStringList widths = settings_->value(QStringLiteral("widths")).toStringList();
    settings_->endGroup();
    // A layout of other columns (the program's columns changed since) is not used.
    const int n = model_->gridColumnCount();
    if (fields.isEmpty() || fields != fieldNames(*model_)) return;
    Flag busy(applying_);
    if (order.size() == n) {
        std::vector<int> o;
        // Text that is no number becomes 0; an order the model refuses is dropped by the catch
        // below.
        for (const QString &s : order) o.push_back(s.toInt());
        try {
            keepDelegates([&] { model_->setDisplayOrder(o); });
        } catch (const std::invalid_argument &) {
            // a damaged entry: the screen's own order stays
        }
    }
    // Judged apart from the order, so widths are still used when the order was refused. A width
    // that reads as 0 or less is skipped on its own.
    if (widths.size() == n)
        for (int g = 0; g < n; ++g)
            if (const int w = widths[g].toInt(); w > 0) model_->setWidth(g, w);
}

// ---- FilterPopup -------------------------------------------------------------------------

FilterPopup::FilterPopup(gridext &ext, int g, const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Popup), ext_(&ext), column_(g) {
    setObjectName(QStringLiteral("gridextPopup"));
    // The popup opens with the column's present filter, so applying it unchanged asks for the same
    // ticks and condition again.
    const ColumnFilter current = ext.columnFilter(g);
    kind_ = ext.kindOf(g);
    ColumnValues values = ext.valuesOf(g);
    // With no tick filter in force everything starts ticked, which apply() takes to mean no
    // restriction.
    std::vector<std::uint8_t> ticks(static_cast<size_t>(values.size()), 1);
    if (current.ticks)
        for (int i = 0; i < values.size(); ++i)
            ticks[static_cast<size_t>(i)] = current.passesTicks(values, i) ? 1 : 0;
    values_ = new ValuesModel(std::move(values), std::move(ticks), this);

    auto *title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("lblOszlop"));
    // A caption with characters such as < is shown as it is, not read as markup.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto *searchLabel = new QLabel(QStringLiteral("&Keresés:"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("txtKereses"));
    searchLabel->setBuddy(search_);
    auto *next = new QPushButton(QStringLiteral("Kö&vetkező"), this);
    next->setObjectName(QStringLiteral("cmdKovetkezo"));

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("lstErtekek"));
    list_->setUniformItemSizes(true);  // no size asked of every value
    // The rows are placed a batch at a time while the event loop runs: the popup shows with
    // the first values placed, not after a million.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(1 << 14);
    list_->setModel(values_);
    list_->setMinimumSize(260, 220);

    auto *all = new QPushButton(QStringLiteral("&Összes kijelölése"), this);
    all->setObjectName(QStringLiteral("cmdOsszes"));
    auto *rev = new QPushButton(QStringLiteral("Kijelölés &megfordítása"), this);
    rev->setObjectName(QStringLiteral("cmdForditott"));

    auto *condLabel = new QLabel(QStringLiteral("&Feltétel:"), this);
    condition_ = new QComboBox(this);
    condition_->setObjectName(QStringLiteral("cmbFeltetel"));
    condLabel->setBuddy(condition_);
    // Which conditions are offered depends on the column's kind. Each item carries its Condition
    // as a number, by which setCondition() finds it and condition() reads it, so the order of the
    // items does not matter.
    for (Condition c : gridfilter::conditionsFor(kind_))
        condition_->addItem(gridfilter::conditionCaption(c), static_cast<int>(c));
    first_ = new QLineEdit(this);
    first_->setObjectName(QStringLiteral("txtErtek1"));
    and_ = new QLabel(QStringLiteral("és"), this);
    second_ = new QLineEdit(this);
    second_->setObjectName(QStringLiteral("txtErtek2"));
    ignoreCase_ = new QCheckBox(QStringLiteral("Kis- és nagybetű &egyenértékű"), this);
    ignoreCase_->setObjectName(QStringLiteral("chkKisNagy"));
    ignoreCase_->setChecked(true);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lblUzenet"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    QPalette warn = message_->palette();
    warn.setColor(QPalette::WindowText, Qt::darkRed);
    message_->setPalette(warn);

    auto *applyButton = new QPushButton(QStringLiteral("&Alkalmaz"), this);
    applyButton->setObjectName(QStringLiteral("cmdAlkalmaz"));
    auto *clearButton = new QPushButton(QStringLiteral("Szűrés &törlése"), this);
    clearButton->setObjectName(QStringLiteral("cmdTorles"));
    auto *closeButton = new QPushButton(QStringLiteral("&Bezárás"), this);
    closeButton->setObjectName(QStringLiteral("cmdBezaras"));
    // Buttons in a QDialog are auto-default, so Enter in a text box would also press one of them,
    // besides the search or apply that the box starts itself.
    for (QPushButton *b : {next, all, rev, applyButton, clearButton, closeButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // A popup has no window frame: its own edge sets it off from the grid below.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);
    auto *root = new QVBoxLayout(frame);
    root->addWidget(title);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(next);
    root->addLayout(searchRow);
    root->addWidget(list_, 1);
    auto *tickRow = new QHBoxLayout;
    tickRow->addWidget(all);
    tickRow->addWidget(rev);
    tickRow->addStretch(1);
    root->addLayout(tickRow);
    auto *cond = new QGridLayout;
    cond->addWidget(condLabel, 0, 0);
    cond->addWidget(condition_, 0, 1, 1, 3);
    cond->addWidget(first_, 1, 1);
    cond->addWidget(and_, 1, 2);
    cond->addWidget(second_, 1, 3);
    cond->setColumnStretch(1, 1);
    cond->setColumnStretch(3, 1);
    root->addLayout(cond);
    root->addWidget(ignoreCase_);
    root->addWidget(message_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(applyButton);
    buttons->addWidget(clearButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    root->addLayout(buttons);

    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(all, &QPushButton::clicked, this, &FilterPopup::selectAll);
    connect(rev, &QPushButton::clicked, this, &FilterPopup::reverse);
    connect(condition_, &QComboBox::currentIndexChanged, this, &FilterPopup::conditionChanged);
    connect(first_, &QLineEdit::returnPressed, this, [this] { apply(); });
    connect(second_, &QLineEdit::returnPressed, this, [this] { apply(); });
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(clearButton, &QPushButton::clicked, this, &FilterPopup::clear);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(search_, next);
    setTabOrder(next, list_);
    setTabOrder(list_, all);
    setTabOrder(all, rev);
    setTabOrder(rev, condition_);
    setTabOrder(condition_, first_);
    setTabOrder(first_, second_);
    setTabOrder(second_, ignoreCase_);
    setTabOrder(ignoreCase_, applyButton);
    setTabOrder(applyButton, clearButton);
    setTabOrder(clearButton, closeButton);

    // If the kind's list does not offer the stored condition, setCondition() changes nothing and
    // the popup starts with None.
    if (!setCondition(current.condition, current.first, current.second)) setCondition(Condition::None);
    ignoreCase_->setChecked(current.ignoreCase);
    conditionChanged();
}

FilterPopup::~FilterPopup() {
    // The tick list of a big column holds its values and their sort keys: the heap gives
    // their pages back to the system once they are gone, not only to later allocations.
    const bool large = values_ && values_->rowCount() >= kLargeTickList;
    // Deleted here and not left to the parent's clean-up, which runs only after this body: the
    // memory has to be free before releaseFreedMemory() is called. The row count is read earlier
    // for the same reason.
    delete values_;
    values_ = nullptr;
    if (large) cursor::releaseFreedMemory();
}

// In this and the next three methods `i` is a place in the list as shown, from 0 to valueCount() -
// 1, not an entry number.
int FilterPopup::valueCount() const { return values_->rowCount(); }
QString FilterPopup::valueText(int i) const { return values_->text(i); }
bool FilterPopup::isTicked(int i) const { return values_->ticked(i); }
void FilterPopup::setTicked(int i, bool on) { values_->setTicked(i, on); }
int FilterPopup::tickedCount() const { return values_->tickedCount(); }
void FilterPopup::selectAll() { values_->tickAll([](std::uint8_t) { return true; }); }
void FilterPopup::reverse() { values_->tickAll([](std::uint8_t t) { return t == 0; }); }

// Gives false and leaves the popup as it was when the column's kind does not offer the condition.
bool FilterPopup::setCondition(Condition c, const QString &first, const QString &second) {
    const int at = condition_->findData(static_cast<int>(c));
    if (at < 0) return false;
    condition_->setCurrentIndex(at);
    first_->setText(first);
    second_->setText(second);
    // The combo box signals only a changed index, so the text boxes are brought up to date here
    // even when the condition was chosen already.
    conditionChanged();
    return true;
}

Condition FilterPopup::condition() const {
    return static_cast<Condition>(condition_->currentData().toInt());
}

void FilterPopup::setIgnoreCase(bool on) { ignoreCase_->setChecked(on); }

// A disabled box keeps its text, but apply() does not read it: the first counts for any condition
// but None, the second for Between alone.
void FilterPopup::conditionChanged() {
    const Condition c = condition();
    first_->setEnabled(c != Condition::None);
    second_->setEnabled(c == Condition::Between);
    and_->setEnabled(c == Condition::Between);
}

bool FilterPopup::findNext() { return findNext(search_->text()); }

// Looks for `text` anywhere in a value, with the same case setting as the condition. The search
// begins after the current row, wraps round and tries the current row last: with 5 values and row
// 3 current it visits 4, 0, 1, 2, 3. An empty text or list gives false without a message.
bool FilterPopup::findNext(const QString &text) {
    const int n = values_->rowCount();
    if (text.isEmpty() || n == 0) return false;
    const QModelIndex cur = list_->currentIndex();
    const int start = cur.isValid() ? cur.row() + 1 : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (gridfilter::textMatches(Condition::Contains, values_->text(i), text,
                                    ignoreCase_->isChecked())) {
            const QModelIndex at = values_->index(i);
            if (list_->layoutMode() == QListView::Batched) {
                // A value far down may not be placed yet: every row is placed now, once.
                list_->setLayoutMode(QListView::SinglePass);
                list_->doItemsLayout();
            }
            list_->setCurrentIndex(at);
            list_->scrollTo(at);
            // Removes the message of an earlier search that found nothing.
            showMessage(QString());
            return true;
        }
    }
    showMessage(QStringLiteral("Nincs találat."));
    return false;
}

bool FilterPopup::apply() {
    if (!ext_) {
        close();
        return false;
    }
    ColumnFilter f;
    const ColumnValues &v = values_->values();
    const int n = values_->rowCount();
    const int ticked = values_->tickedCount();
    // With everything ticked the filter has no tick part, so a value that appears in the column
    // later is not held back by it.
    if (ticked < n) {
        // The smaller side is kept: the ticked values, or those left unticked.
        f.ticks = true;
        // With 990 of 1000 ticked, `except` is true and the set holds the 10 unticked values; with
        // 3 ticked it is false and the set holds those 3. At exactly half, the ticked ones are
        // kept.
        f.except = ticked > n - ticked;
        auto set = std::make_shared<gridfilter::ValueSet>();
        for (int i = 0; i < n; ++i) {  // entries, in no particular order
            // Skips the side that is not stored: ticked entries when `except` is true, unticked
            // ones when it is false.
            if (values_->tickedEntry(i) == f.except) continue;
            // Null has no key and is kept as a flag. The rest go by text key or by number key,
            // whichever the column's values use.
            if (v.isNull(i))
                set->null = true;
            else if (v.textKeyed())
                set->texts.emplace(v.textKey(i));
            else
                set->keys.insert(v.key(i));
        }
        f.values = std::move(set);
    }
    f.condition = condition();
    if (f.condition != Condition::None) {
        f.first = first_->text();
        if (f.condition == Condition::Between) f.second = second_->text();
    }
    f.ignoreCase = ignoreCase_->isChecked();
    QString error;
    // `f` is complete by now. If the cursor resets its rows within this call, invalidate() empties
    // the tick list, so nothing after it may read `v` or the ticks.
    if (!ext_->applyColumnFilter(column_, f, &error)) {
        showMessage(error);
        // The popup stays open with the message, so the user can correct the entry.
        return false;
    }
    close();
    return true;
}

void FilterPopup::clear() {
    if (ext_) ext_->clearFilters();
    close();
}

QString FilterPopup::message() const { return message_->text(); }

void FilterPopup::showMessage(const QString &text) { message_->setText(text); }

// The values are dropped at once, because closing only schedules the deletion and the rows they
// look into may be gone before it happens.
void FilterPopup::invalidate() {
    values_->clear();
    close();
}

void FilterPopup::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Deferred because the popup is often hidden from inside its own methods: apply() still has to
    // return after close().
    deleteLater();  // however it was closed: button, Esc, a click outside
}

} // namespace tez

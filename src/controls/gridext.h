// The grid extension: one object bound to a data grid (a table view over a CursorModel) that
// gives its column headers
//   - sorting: a left click steps the column through no order, ascending, descending and back
//     to no order, with the matching header picture;
//   - a search-and-filter popup on a right click, at once: a tick list of the column's
//     distinct values (a lazy list over a model, so a million rows cost one list, not a
//     million widgets) with select-all and reverse, one condition of the column's kind,
//     case-insensitive comparison, a search with find-next, and apply / clear / close;
//   - a remembered layout: column order and widths are saved per user when the operator
//     moves or resizes a column, and restored at set-up.
// It has no column chooser, no export and no saved filter-and-sort layouts.
//
// The filter: the extension's column conditions go into the cursor's column-condition layer,
// which the cursor ANDs with the screen's own filter. Clearing removes the conditions, so the
// screen's filter in force at that moment is what remains; a filter the screen sets later
// replaces both layers, and the extension forgets its conditions (and their pictures).
//
// A screen attaches it after binding and shaping its grid:
//     gFiokok->bind(cTACCOUNT); ...shape the columns...;
//     gridext::attach(*gFiokok);              // layout key "<window name>/<grid name>"
// Any failure of the set-up leaves the grid working without the extension.
#pragma once

// Qt first: moc cannot read <compare> when it comes before any Qt header.
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>

#include "controls/gridfilter.h"

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSettings;
class QTableView;

namespace tez {

namespace cursor {
class Cursor;
class CursorModel;
} // namespace cursor
class mygrid;
class FilterPopup;

// The six header pictures of the grid extension, as paths below the program folder (a
// picture that is not there leaves the header without one).
struct GridPictures {
    QString ascending = QStringLiteral("graphics/ascendingsort12.bmp");
    QString descending = QStringLiteral("graphics/descendingsort12.bmp");
    QString none = QStringLiteral("graphics/nosort12.bmp");
    QString filtered = QStringLiteral("graphics/filter12.bmp");
    QString filteredAscending = QStringLiteral("graphics/filterAscending12.bmp");
    QString filteredDescending = QStringLiteral("graphics/filterDescending12.bmp");
};

class gridext : public QObject {
    Q_OBJECT
public:
    enum class Sort { None, Ascending, Descending };

    using Pictures = GridPictures;

    // Over a grid that shows `model`. layoutKey names the remembered layout; empty: the
    // grid's window's object name, "/" and the grid's object name, taken at set-up.
    gridext(QTableView &grid, cursor::CursorModel &model, QString layoutKey = QString(),
            Pictures pictures = Pictures(), QObject *parent = nullptr);
    ~gridext() override;

    // The one call of a screen: an extension owned by the grid, set up; nullptr (and the
    // grid as it was) when the grid has no model or the set-up failed.
    static gridext *attach(mygrid &grid, const QString &layoutKey = QString(),
                           const Pictures &pictures = Pictures());

    // Restores the layout and takes over the header. False when it failed; the grid then
    // works without the extension.
    bool setup();
    bool isSetUp() const { return setUp_; }

    // ---- What the header does (model columns, as the view numbers them) ----------------
    void headerClicked(int modelColumn);
    // The column's popup, shown; nullptr for a column without one (a password column).
    FilterPopup *openFilter(int modelColumn);
    FilterPopup *popup() const { return popup_; }

    // ---- State (grid columns, as the model numbers them) ----------------------------
    Sort sortOf(int gridColumn) const;
    bool isFiltered(int gridColumn) const;
    bool hasFilters() const { return !filters_.empty(); }
    // The picture the header shows (its path as given), whether or not the file exists.
    QString pictureOf(int gridColumn) const;
    QString layoutKey() const { return layoutKey_; }

    // ---- Filters (the popup calls these) -----------------------------------------------
    // Sets (or, when it restricts nothing, removes) a column's filter and puts the joined
    // conditions on the cursor. False with the reason in *error when a typed value does not
    // fit the column; nothing changes then.
    bool applyColumnFilter(int gridColumn, const gridfilter::ColumnFilter &filter, QString *error);
    // Removes every column condition: the screen's own filter is what stays.
    void clearFilters();
    // The filter of a column (inactive when it has none).
    gridfilter::ColumnFilter columnFilter(int gridColumn) const;
    // The source of a column's values (its field and, for a column that shows texts of its
    // own, how it shows them).
    gridfilter::ColumnSource sourceOf(int gridColumn) const;
    // The distinct values of a column over the rows that pass the screen's filter and the
    // other columns' conditions.
    gridfilter::ColumnValues valuesOf(int gridColumn) const;
    // Which conditions the column takes.
    gridfilter::Kind kindOf(int gridColumn) const;

private:
    struct Active {
        gridfilter::ColumnFilter filter;
        gridfilter::Test test;
    };

    int pictureIndex(int gridColumn) const;
    const QString &picturePathAt(int i) const;
    void installConditions();
    void reconcile();
    void refreshHeaders();
    void takeHeaderOrder();
    void onSectionResized(int logical, int oldSize, int newSize);
    void saveLayout();
    void restoreLayout();
    void watchCursor();
    template <class F> void keepDelegates(F &&change);

    QPointer<QTableView> grid_;
    QPointer<cursor::CursorModel> model_;
    QPointer<cursor::Cursor> cursor_;
    QString layoutKey_;
    Pictures pictures_;
    QVariant icons_[6];
    std::unique_ptr<QSettings> settings_;
    bool setUp_ = false;
    bool applying_ = false;  // the extension itself changes the layout
    bool movePending_ = false;
    int sorted_ = -1;  // grid column
    Sort sort_ = Sort::None;
    std::map<int, Active> filters_;  // by grid column
    QPointer<FilterPopup> popup_;
};

// The search-and-filter popup of one column. Closes on apply, clear, close, Esc, a click
// outside it, and whenever the cursor's rows are shown anew.
class FilterPopup : public QDialog {
    Q_OBJECT
public:
    FilterPopup(gridext &ext, int gridColumn, const QString &caption, QWidget *parent);
    ~FilterPopup() override;

    int gridColumn() const { return column_; }
    gridfilter::Kind kind() const { return kind_; }

    // The tick list.
    int valueCount() const;
    QString valueText(int i) const;
    bool isTicked(int i) const;
    void setTicked(int i, bool on);
    int tickedCount() const;
    void selectAll();
    void reverse();
    QListView *list() const { return list_; }

    // The condition (one of gridfilter::conditionsFor(kind())); false for one the column
    // does not take.
    bool setCondition(gridfilter::Condition c, const QString &first = QString(),
                      const QString &second = QString());
    gridfilter::Condition condition() const;
    void setIgnoreCase(bool on);

    // The search: moves the list to the next value (after the current one, wrapping) that
    // contains the text; false when none does.
    bool findNext(const QString &text);
    bool findNext();

    // Apply: puts the column's filter on the grid and closes; false (and open, saying why)
    // when a typed value does not fit. Clear: removes every column condition and closes.
    bool apply();
    void clear();

    // The last word to the operator (an invalid value, no match).
    QString message() const;

    // The cursor's rows are going: drops the values and closes.
    void invalidate();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void showMessage(const QString &text);
    void conditionChanged();

    QPointer<gridext> ext_;
    int column_ = -1;
    gridfilter::Kind kind_ = gridfilter::Kind::Text;
    class ValuesModel *values_ = nullptr;
    QLineEdit *search_ = nullptr;
    QListView *list_ = nullptr;
    QComboBox *condition_ = nullptr;
    QLineEdit *first_ = nullptr;
    QLineEdit *second_ = nullptr;
    QLabel *and_ = nullptr;
    QCheckBox *ignoreCase_ = nullptr;
    QLabel *message_ = nullptr;
};

} // namespace tez

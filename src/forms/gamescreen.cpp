/*
 * Gives the game screens their common frame: picture and title, button column, prompts, grid
 * helpers and the path to a child screen. opening() admits the operator, then applies the glass
 * frame and hands over to openSteps(); closing() writes open cell editors before closeSteps()
 * runs. The grids show named cursors, so reread() and openChild() work on the cursor and its table
 * and bring the pointer or the selection back afterwards. An event filter on the whole
 * application, set in the constructor and removed in closing(), turns Esc into reject().
 */
#include "forms/gamescreen.h"

#include "classes/caclasses.h"
#include "classes/catables.h"
#include "classes/catalog.h"
#include "classes/globals.h"
#include "classes/screens.h"
#include "controls/gridext.h"
#include "controls/mycontrols.h"
#include "platform/cursor/compare.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/dwm/dwm.h"
#include "platform/ui/ui.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <limits>

namespace tez {

const QString GameScreen::kPromptTitle = QStringLiteral("Tez Tool");

namespace {

// images/<name> of the program folder, else of the executable's folder; "" when neither.
QString picturePath(const QString &name) {
    if (name.isEmpty())
        return {};
    const QString rel = QStringLiteral("images/") + name;
    // The program folder wins when both have the picture. The executable's folder can be asked for
    // only once the application object exists, hence the test.
    for (const QString &folder :
         {programFolder(), QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QString()}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(rel);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

} // namespace

void GameScreen::warn(const QString &text) {
    ui::message(text, ui::Icon::Exclamation, ui::Buttons::Ok, QString());
}

void GameScreen::inform(const QString &text) {
    ui::message(text, ui::Icon::Information, ui::Buttons::Ok, QString());
}

// Any answer other than Yes counts as no.
bool GameScreen::ask(const QString &text) {
    return ui::message(text, ui::Icon::Question, ui::Buttons::YesNo, QString()) == ui::Answer::Yes;
}

// A cancelled prompt and a blank answer look the same to the caller: both give nullopt. Otherwise
// the text comes back without its outer spaces.
std::optional<QString> GameScreen::promptText(const QString &label) {
    const std::optional<QString> answer = ui::prompt(kPromptTitle, label, QString());
    if (!answer)
        return std::nullopt;
    const QString t = answer->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<std::int64_t> GameScreen::promptNumber(const QString &label) {
    const std::optional<QString> answer = promptText(label);
    if (!answer)
        return std::nullopt;
    // leadingNumber() gives 0 for a text without a number, so refusing 0 and below covers that
    // too: "12abc" gives 12, while "abc", "0" and "-5" give nullopt.
    const std::int64_t n = leadingNumber(*answer);
    if (n <= 0)
        return std::nullopt;
    return n;
}

// Reads spaces, one sign and then digits up to the first other character: "  -42x" gives -42. No
// digits, or a value too large, gives 0.
std::int64_t GameScreen::leadingNumber(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Exact to the last digit: ids go beyond what a double holds.
    std::uint64_t v = 0;
    bool any = false;
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        any = true;
        const std::uint64_t digit = std::uint64_t(text[i].unicode() - u'0');
        // Tested before multiplying, so v never passes the limit 9223372036854775807. With v =
        // 922337203685477580 a next digit 7 still fits, as (limit - 7) / 10 equals v; with 8 the
        // quotient is one less and the result is 0. The lowest negative value is refused as well,
        // since its digits pass the limit.
        if (v > (limit - digit) / 10)
            return 0;
        v = v * 10 + digit;
    }
    if (!any)
        return 0;
    return negative ? -std::int64_t(v) : std::int64_t(v);
}

GameScreen::GameScreen(const QString &name, const QString &caption, const QString &picture,
                       QWidget *parent)
    : Screen(name, caption, Frame::Resizable, parent), picture_(picture) {
    // Tooltips show even while the window is not the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    Image1 = new mylabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(64, 64);
    Image1->setScaledContents(true);  // the picture fills its frame
    // A missing or unreadable picture leaves the label empty at its fixed size, so the header
    // keeps its layout; hasPicture() then tells false.
    const QString path = picturePath(picture);
    if (!path.isEmpty()) {
        QPixmap pm(path);
        if (!pm.isNull())
            Image1->setPixmap(pm);
    }

    Label1 = new mylabel(caption, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    Label1->setFont(f);

    // Esc closes the screen from any of its controls, an open cell editor included.
    qApp->installEventFilter(this);
}

bool GameScreen::hasPicture() const { return Image1 && !Image1->pixmap().isNull(); }

// Makes a new layout on each call and puts the same two widgets in it, so a screen calls it once.
// The layout has no parent until the caller adds it to another.
QHBoxLayout *GameScreen::header() {
    auto *h = new QHBoxLayout;
    h->addWidget(Image1);
    h->addSpacing(8);
    h->addWidget(Label1, 1);
    return h;
}

namespace {
QVBoxLayout *besideButtons(QWidget *screen, QHBoxLayout *header, QHBoxLayout *body,
                           QVBoxLayout *buttons, QWidget *close) {
    // The stretch pushes the closing button to the bottom of the column. The caller's own buttons
    // must already be in `buttons`, as whatever is added later lands below the closing one.
    buttons->addStretch();
    buttons->addWidget(close);
    body->addLayout(buttons);
    // Constructing it on the screen installs it as the screen's layout. A widget holds only one,
    // so layOutBeside() is for one call per screen.
    auto *layout = new QVBoxLayout(screen);
    layout->addLayout(header);
    layout->addLayout(body, 1);
    return layout;
}
} // namespace

QVBoxLayout *GameScreen::layOutBeside(QWidget *main, QVBoxLayout *buttons, QWidget *close) {
    auto *body = new QHBoxLayout;
    body->addWidget(main, 1);
    return besideButtons(this, header(), body, buttons, close);
}

QVBoxLayout *GameScreen::layOutBeside(QLayout *main, QVBoxLayout *buttons, QWidget *close) {
    auto *body = new QHBoxLayout;
    body->addLayout(main, 1);
    return besideButtons(this, header(), body, buttons, close);
}

mycommandbutton *GameScreen::button(const char *name, const QString &caption) {
    auto *b = new mycommandbutton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog push buttons are auto-default, and Enter in a text field would press one of
    // them.
    b->setAutoDefault(false);
    return b;
}

int GameScreen::columnWidth(const QString &caption, int minimum) const {
    QFont bold = font();
    bold.setBold(true);  // the header of the current column
    // A caption 90 pixels wide in bold with a minimum of 100 gives max(100, 90 + 40) = 130.
    return std::max(minimum, QFontMetrics(bold).horizontalAdvance(caption) + 40);
}

void GameScreen::widenToCaptions(mygrid &grid) const {
    cursor::CursorModel *m = grid.cursorModel();
    if (!m)
        return;
    const int standard = grid.horizontalHeader()->defaultSectionSize();
    for (int i = 0; i < m->gridColumnCount(); ++i) {
        // A width of 0 or less means none was set, and the header's default stands in for it.
        // Columns only grow: 60 pixels with a caption of 80 become 120, while 200 stay 200.
        const int now = m->width(i) > 0 ? m->width(i) : standard;
        m->setWidth(i, std::max(now, columnWidth(m->caption(i), 0)));
    }
}

// Links neighbours in pairs: for A, B, C the order set is A to B, then B to C.
void GameScreen::tabChain(std::initializer_list<QWidget *> widgets) {
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

bool GameScreen::opening() {
    // Admission comes first, so a refused operator never reaches openSteps().
    if (!admitted())
        return false;
    applyGlassFrame();
    return openSteps();
}

void GameScreen::closing() {
    qApp->removeEventFilter(this);
    // Must come before closeSteps(), so that a value still being typed reaches the model before
    // the derived screen takes its things down.
    commitGridEdits();
    closeSteps();
}

void GameScreen::applyGlassFrame() {
    // Only the composition turns black into glass: elsewhere the window keeps its colours.
    if (!dwm::supported())
        return;
    try {
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setAutoFillBackground(true);
        dwm::extendFrameIntoClientArea(quintptr(winId()),
                                       {kGlassLeft, kGlassRight, kGlassTop, kGlassBottom});
    } catch (...) {
        // The screen works without its glass frame.
    }
}

void GameScreen::setupGridExtension(mygrid *grid) {
    if (!grid)
        return;
    try {
        // Sorting, the column filters and the remembered layout; nullptr when the set-up
        // failed, and the grid then works on its own.
        gridext::attach(*grid);
    } catch (...) {
    }
}

bool GameScreen::hasCurrentRow(const cursor::Cursor *c) {
    // The pointer can stand on a record that has no position among the shown rows, so both the
    // record and its position are tested.
    return c && c->record() >= 0 && c->positionOf(c->record()) >= 0;
}

namespace {

// Keys in the order the re-read puts them in: numbers by value, anything else by its text.
bool keyBefore(const Cell &a, const Cell &b) {
    // By value 9 comes before 10. Both keys must be numbers for this; one that is not sends the
    // pair to the text comparison.
    const auto x = a.toInt64(), y = b.toInt64();
    if (x && y)
        return *x < *y;
    return cursor::compareText(a.toString(), b.toString()) < 0;
}

// After the rows were read again the pointer goes back to the row of that key; when that row
// is gone (deleted, or no longer shown), to the next one in key order, or the last.
void returnToKey(cursor::Cursor &c, int keyColumn, const Cell &key) {
    // `next` is the position of the smallest key above the wanted one. All rows are looked at
    // because the shown order need not be the key's. With keys 12, 3, 7 and a lost key 5 it ends
    // on 7; with a lost key 20 it stays -1 and the last row is taken.
    int next = -1;
    for (int p = 0; p < c.count(); ++p) {
        const Cell here = c.value(c.recordAt(p), keyColumn);
        if (here.isNull())
            continue;
        if (cursor::cellEquals(here, key)) {
            c.goToPosition(p);
            return;
        }
        if (keyBefore(key, here) && (next < 0 || keyBefore(here, c.value(c.recordAt(next), keyColumn))))
            next = p;
    }
    if (c.count() > 0)
        c.goToPosition(next >= 0 ? next : c.count() - 1);
}

} // namespace

// Gives false when the table or its cursor is not found, or when the table object is missing or
// fails to read. In the latter two cases the index, pointer and grid steps still run.
bool GameScreen::reread(mygrid *grid, TableManager &m, const std::string &table, bool move,
                        int focusColumn) {
    const catalog::TableInfo *t = nullptr;
    for (const catalog::TableInfo *i : m.tables())
        if (catalog::sameName(i->name, table))
            t = i;
    if (!t)
        return false;
    cursor::Cursor *c = cursors().find(t->cursorName());
    if (!c)
        return false;
    if (move) {
        // Leaving the row writes it when it is still pending.
        c->skip(1);
        // Steps back, so that the key taken below is that of the row the operator was on.
        c->skip(-1);
    }
    const int keyColumn = c->columnIndex(t->key);
    // Taken before the re-read, because record numbers need not mean the same rows afterwards; the
    // key does. Without a current record or a key column it is null and the pointer is not put
    // back.
    const Cell key = keyColumn >= 0 && c->record() >= 0 ? c->value(c->record(), keyColumn) : Cell();
    bool read = false;
    if (TableClass *obj = globals().po.get(t->handleName()))
        read = obj->reread();
    m.reindexTable(t->name);
    if (!key.isNull())
        returnToKey(*c, keyColumn, key);
    if (grid) {
        grid->viewport()->update();
        grid->setFocus();
        // The cursor may stand on no shown row, and the model may have fewer rows or columns than
        // asked for; the cell is made current only when it exists.
        if (focusColumn >= 0 && grid->model() && c->position() >= 0 &&
            c->position() < grid->model()->rowCount() && focusColumn < grid->model()->columnCount())
            grid->setCurrentIndex(grid->model()->index(c->position(), focusColumn));
    }
    return read;
}

void GameScreen::openChild(const QString &screen, TableManager &m, const std::string &table,
                           const QString &where, std::int64_t id, const std::string &ownCursor) {
    // Asked first, so that no table is opened for a screen that cannot be shown.
    if (!screens().isAvailable(screen)) {
        ui::message(ScreenRegistry::notAvailableText(screen), ui::Icon::Information);
        return;
    }
    // The child takes the id as a 32-bit cell. One beyond that, such as 2147483648, would be cut
    // to another number, so nothing is opened.
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        return;
    // The id is put straight after `where`, which must therefore end where the number belongs:
    // "dwUserID=" with 15 gives "dwUserID=15".
    m.openTable(table, TextArg(where + QString::number(id)));
    const std::string childCursor = "c" + table;
    if (cursors().isOpen(childCursor))
        cursors().select(childCursor);
    screens().open(screen, {Cell(std::int32_t(id))});
    // The child's cursor was selected above. The screen's own one is selected again so that later
    // steps relying on the selected cursor work on this screen's rows.
    if (cursors().isOpen(ownCursor))
        cursors().select(ownCursor);
}

void GameScreen::commitGridEdits() {
    for (mygrid *g : findChildren<mygrid *>()) {
        if (!g->model())
            continue;
        const QModelIndex at = g->currentIndex();
        QAbstractItemDelegate *d = g->itemDelegateForIndex(at);
        if (!d)
            continue;
        // An open editor is a shown child of the viewport.
        for (QWidget *w : g->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden())
                continue;
            // The view answers commitData by having the delegate write the editor's value to the
            // model, so the checks of TextCheckDelegate apply here too. NoHint closes the editor
            // without opening one in a neighbouring cell.
            emit d->commitData(w);
            emit d->closeEditor(w, QAbstractItemDelegate::NoHint);
        }
    }
}

bool GameScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *k = static_cast<QKeyEvent *>(event);
        auto *w = static_cast<QWidget *>(watched);
        // The filter sees the keys of every window in the application, so the widget must belong
        // to this one; a dialog opened above it keeps its own Esc. Returning true keeps the key
        // from an open cell editor, and finished() prevents a second reject().
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && w->window() == this &&
            !finished()) {
            reject();
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void TextCheckDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const {
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // check_ gets the old and the new text. nullopt lets the value through, an empty text
        // refuses it silently and any other text refuses it with that warning. Editors that are
        // not line edits go unchecked to the base class.
        const std::optional<QString> refused =
            check_(index, model->data(index, Qt::EditRole).toString(), line->text());
        if (refused) {
            // Queued, because the message box runs its own event loop and should not start while
            // the view is still handling the editor. The text is copied, as `refused` is gone by
            // then, and the call is dropped if the parent is destroyed first.
            if (!refused->isEmpty())
                QMetaObject::invokeMethod(
                    parent(), [text = *refused] { GameScreen::warn(text); },
                    Qt::QueuedConnection);
            return;
        }
    }
    mygriddelegate::setModelData(editor, model, index);
}

} // namespace tez

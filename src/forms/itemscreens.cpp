/*
 * Gives the item screens their common body: a grid over a named cursor, the action buttons, the
 * item-name column and the prompt for an item number. A derived screen calls layOut once its own
 * buttons exist, and addItemName once the grid is bound. The rows are looked up by cursor name at
 * each use, so a closed cursor shows up as null instead of a dangling pointer. The free functions
 * do the catalogue work and put the caller's cursor back as the current one, since opening or
 * selecting the catalogue can move that shared selection.
 */
#include "forms/itemscreens.h"

#include "classes/globals.h"
#include "classes/screens.h"
#include "classes/tgame_tables.h"
#include "controls/cbitemclass.h"
#include "platform/cursor/registry.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tez {

namespace {
constexpr const char *kCatalogue = "cTITEMCHART";
// The narrowest a number column of an item screen gets.
constexpr int kNumberWidth = 60;
} // namespace

int addItemNameColumn(mygrid &grid, int position, const QString &field) {
    globals().catgame_tables->open_TITEMCHART();
    // The cursor is taken from the grid, not from the registry's selection, which the catalogue
    // may just have changed. The grid must already be bound: the width below is set through its
    // cursor model.
    cursor::Cursor *own = grid.cursorModel() ? grid.cursorModel()->cursor() : nullptr;
    if (own)
        cursors().setCurrent(own);
    const int column = addcolumntogrid(grid, position, QStringLiteral("itemid"), QStringLiteral("Cucc"),
                                       QStringLiteral("txtcuccid"), QStringLiteral("cbitemclass"), field);
    grid.cursorModel()->setWidth(column, kItemNameWidth);
    return column;
}

void lookupItemNumber(const std::string &ownCursor) {
    if (cursors().isOpen(kCatalogue))
        cursors().select(kCatalogue);
    screens().open(QStringLiteral("cuccok"));
    // Found by name again after the modal screen, not held across it, so a catalogue that is no
    // longer open is simply skipped.
    if (cursor::Cursor *c = cursors().find(kCatalogue))
        c->clearFilter();  // the name search and the column conditions alike
    if (cursors().isOpen(ownCursor))
        cursors().select(ownCursor);
}

std::vector<mylabel *> itemHintLabels(QWidget *parent, int first) {
    const QString lines[] = {
        QStringLiteral("Effektek: 1 Tűz, 2 Jég, 3 Villám, 4 Méreg, 5 Fény     "
                       "Opciók: 1 Erő, 2 Ügyesség, 3 Életerő, 4 Értelem, 5 Bölcsesség, 6 Védelem"),
        QStringLiteral("Fejlesztő cuccok: 4001 Fejlesztő kő, 4002 Ritka fejlesztő kő, "
                       "4003 Nemesítő kristály, 4004 Varázspor"),
        QStringLiteral("Köpenyek: 5001 Vörös, 5002 Kék, 5003 Sárkánybőr     "
                       "Egyebek (2): Teleport tekercs 6001, Kincsesláda kulcsa 6005"),
    };
    // The label number comes from the size before the push: with `first` 5 the names are Label5,
    // Label6 and Label7.
    std::vector<mylabel *> out;
    for (const QString &line : lines) {
        auto *l = new mylabel(line, parent);
        l->setObjectName(QStringLiteral("Label%1").arg(first + int(out.size())));
        out.push_back(l);
    }
    return out;
}

// ---- ItemScreen ------------------------------------------------------------------------

ItemScreen::ItemScreen(const QString &name, const QString &caption, const QString &picture,
                       const QString &title, const char *cursorName, std::int64_t id,
                       QWidget *parent)
    : GameScreen(name, caption, picture, parent), charid(id), cursorName_(cursorName) {
    // Only the widgets are made here. The derived constructor calls layOut, because it alone knows
    // which action buttons and lines belong in between. `cursorName` is kept as a pointer, so its
    // text must outlive the screen.
    Label1->setText(title);
    g = new mygrid(this);
    g->setObjectName(QStringLiteral("g"));
    g->setWordWrap(false);
    cmdUjCucc = button("cmdUjCucc", QStringLiteral("Új cucc"));
    cmdCuccKereso = button("cmdCuccKereso", QStringLiteral("Cucc ID keresés"));
    cmdBezaras = closeButton();
    connect(cmdUjCucc, &QPushButton::clicked, this, [this] { ujCucc(); });
    connect(cmdCuccKereso, &QPushButton::clicked, this, &ItemScreen::cuccKereso);
}

cursor::Cursor *ItemScreen::rows() const { return cursors().find(cursorName_); }

void ItemScreen::layOut(QLayout *actions, const std::vector<mylabel *> &below) {
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdUjCucc);
    if (actions)
        buttons->addLayout(actions);
    buttons->addSpacing(16);
    buttons->addWidget(cmdCuccKereso);
    QVBoxLayout *layout = layOutBeside(g, buttons, cmdBezaras);
    for (mylabel *l : below)
        layout->addWidget(l);
}

// Needs the grid bound and the rows open. The name column is added first, so that the loop already
// sees its index in `itemid` and can leave its width alone.
void ItemScreen::addItemName(int position) {
    itemid = addItemNameColumn(*g, position, QString::fromLatin1(cursorName_) + QStringLiteral(".wItemID"));
    cursor::CursorModel *m = g->cursorModel();
    const QFontMetrics fm(g->font());
    // Every column as wide as its caption (with room for the sort picture), and the dates and
    // item ids as wide as their values; the item name keeps its own width.
    for (int i = 0; i < m->gridColumnCount(); ++i) {
        if (i == itemid)
            continue;
        // The loop counts grid columns, while types belong to cursor columns, hence boundColumn.
        // The samples stand for the longest values: 16 characters for a date with its time, 19
        // digits for the largest 64-bit number.
        const CellType type = m->cursor()->column(m->boundColumn(i)).type;
        const QString longest = type == CellType::DateTime ? QStringLiteral("0000.00.00 00:00")
                                : type == CellType::Int64  ? QStringLiteral("0000000000000000000")
                                                           : QString();
        const int values = longest.isEmpty() ? 0 : fm.horizontalAdvance(longest) + 16;
        // The wider of caption and value wins; a column of another type has `values` 0 and so
        // follows its caption, with kNumberWidth as the floor.
        m->setWidth(i, std::max(columnWidth(m->caption(i), kNumberWidth), values));
    }
}

cursor::Cursor *ItemScreen::appendItemRow(std::int32_t &item) {
    cursor::Cursor *c = rows();
    if (!c)
        return nullptr;
    // Asked before the row is appended, so that a cancelled prompt leaves no empty row behind;
    // `item` is then untouched too.
    const std::optional<std::int32_t> typed = promptItemNumber();
    if (!typed)
        return nullptr;
    c->appendRow();
    item = *typed;
    return c;
}

std::optional<std::int32_t> ItemScreen::promptItemNumber() {
    const std::optional<std::int64_t> n = promptNumber(QStringLiteral("Cucc ID: "));
    if (!n)
        return std::nullopt;
    // Item numbers are 32-bit while the prompt gives 64 bits: 2147483647 passes, 2147483648 is
    // told to the user and counts as no number.
    if (*n > std::numeric_limits<std::int32_t>::max()) {
        warn(QStringLiteral("Érvénytelen cucc ID: %1").arg(*n));
        return std::nullopt;
    }
    return std::int32_t(*n);
}

void ItemScreen::cuccKereso() { lookupItemNumber(cursorName_); }

} // namespace tez

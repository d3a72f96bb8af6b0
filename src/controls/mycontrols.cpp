/*
 * Gives the base controls their look, sizes, keys and edit menu on top of the Qt classes they
 * derive from. The grid installs its delegate when it is built, creates its model at the first
 * bind with a cursor, and keeps the read-only state itself so that a model made later receives it.
 * Labels and buttons only enlarge the size hints Qt works out. The option group numbers its
 * buttons from 1, and its value and setValue rest on that numbering. Text boxes and the editors of
 * grid cells get their right-click menu from one shared function.
 */
#include "controls/mycontrols.h"

#include "classes/globals.h"
#include "platform/cursor/display.h"
#include "controls/gridview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tez {

QString ownPicturePath(const QString &relative) {
    if (QDir::isAbsolutePath(relative))
        return relative;
    const QString own = QDir(programFolder()).filePath(relative);
    // applicationDirPath() needs an application object, so without one the program folder's path
    // is returned even when no file is there.
    if (QFileInfo::exists(own) || !QCoreApplication::instance())
        return own;
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}

namespace {
// The desktop's own edit picture where its icon theme has one; the program's picture where
// it has none (Windows, a bare X server, the offscreen platform).
QIcon editIcon(const char *themeName, const char *own) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QIcon(ownPicturePath(QStringLiteral("images/") + QLatin1String(own))));
}
} // namespace

// ---- mygriddelegate --------------------------------------------------------------------

void mygriddelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    // The base class fills the option from the model first; everything below adjusts that result
    // and would be overwritten if it ran earlier.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option->widget);
    if (!view)
        return;
    const QWidget *focus = QApplication::focusWidget();
    // A cell's editor is a child of the view, so typing in a cell still counts as the grid having
    // the focus.
    const bool focused = focus && (focus == view || view->isAncestorOf(focus));
    if (!focused) {
        // The style draws the inactive group for a cell that is not active; where the palette
        // gives the inactive selection the focus colour itself, a paler one tells them apart.
        option->state &= ~QStyle::State_Active;
        QPalette &p = option->palette;
        if (p.color(QPalette::Inactive, QPalette::Highlight) ==
            p.color(QPalette::Active, QPalette::Highlight)) {
            const QColor h = p.color(QPalette::Active, QPalette::Highlight);
            const QColor w = p.color(QPalette::Active, QPalette::Window);
            // Two parts highlight to three parts window colour: highlight (0, 120, 215) on window
            // (240, 240, 240) gives (144, 192, 230). The palette is the option's own copy, so only
            // this cell's painting changes. On so pale a ground the text takes the normal text
            // colour.
            const QColor pale((h.red() * 2 + w.red() * 3) / 5, (h.green() * 2 + w.green() * 3) / 5,
                              (h.blue() * 2 + w.blue() * 3) / 5);
            p.setColor(QPalette::Inactive, QPalette::Highlight, pale);
            p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       p.color(QPalette::Active, QPalette::Text));
        }
    }
    const bool takesEdits = (index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) &&
                            view->isEnabled() &&
                            view->editTriggers() != QAbstractItemView::NoEditTriggers;
    // A background the model gave the cell is kept; only cells without one take the window's.
    if (!takesEdits && option->backgroundBrush.style() == Qt::NoBrush)
        option->backgroundBrush = option->palette.brush(QPalette::Window);
}

QWidget *mygriddelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // With this policy the line edit emits the signal below instead of opening its standard
        // menu.
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(line, &QWidget::customContextMenuRequested, line, [line](const QPoint &at) {
            QMenu *menu = mytextbox::createEditMenu(*line, line);
            // popup() returns at once, so the menu deletes itself on closing. The line edit is its
            // parent, so it also goes if the editor is destroyed first.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(line->mapToGlobal(at));
        });
    }
    return editor;
}

// ---- mygrid ----------------------------------------------------------------------------

mygrid::mygrid(QWidget *parent) : QTableView(parent), editTriggers_(editTriggers()) {
    // The view does not take ownership of a delegate; being its child gets it deleted.
    setItemDelegate(new mygriddelegate(this));
    // Tab walks the cells of an editable grid; Ctrl+Tab and Ctrl+Shift+Tab leave it for the
    // next and the previous control, also from a cell being edited, so that the screen's
    // buttons are reached from the keyboard.
    const struct {
        QKeySequence keys;
        bool next;
    } leaving[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), true},
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false},
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false}};
    // Shift with Tab may arrive as Backtab or as Tab, so the backward key is listed in both forms.
    for (const auto &l : leaving) {
        auto *s = new QShortcut(l.keys, this);
        // The context takes in child widgets, which is what lets the keys work while a cell's
        // editor has the focus.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, next = l.next] { leave(next); });
    }
}

void mygrid::leave(bool next) {
    // From the grid itself, not from a cell's editor: the editor closes with its edit kept,
    // and the focus chain goes on from the grid's place in it.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    // Called by class name because the item view's own version moves to another cell while Tab
    // navigation is on.
    QWidget::focusNextPrevChild(next);
}

cursor::CursorModel *mygrid::bind(cursor::Cursor *c) {
    if (!model_) {
        if (!c)
            return nullptr;
        model_ = new cursor::CursorModel(c, this);
        model_->setReadOnly(readOnly_);
        // Done once per grid: bindGrid connects signals, and a second call would show each
        // rejected edit twice. Later binds therefore only exchange the cursor in the same model,
        // and pointers to it stay good.
        cursor::bindGrid(*this, *model_);
    } else {
        model_->setCursor(c);
    }
    return model_;
}

void mygrid::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // editTriggers_ holds the triggers read at construction, and those are what an editable grid
    // gets back.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : editTriggers_);
    setTabKeyNavigation(!readOnly);
    if (model_)
        model_->setReadOnly(readOnly);
}

// ---- mylabel ---------------------------------------------------------------------------

QSize mylabel::sizeHint() const { return withRoomForAccents(QLabel::sizeHint()); }
QSize mylabel::minimumSizeHint() const { return withRoomForAccents(QLabel::minimumSizeHint()); }

QSize mylabel::withRoomForAccents(QSize s) const {
    // The height of wrapped text depends on its width, so Qt's own size is left alone.
    if (text().isEmpty() || wordWrap())
        return s;
    const QFontMetrics fm(font());
    // How far the accents of capitals reach above the font's ascent; the text is centred, so
    // the room goes above and below.
    const int above = std::max(0, -fm.boundingRect(QStringLiteral("ÁÉÍÓÖŐÚÜŰ")).top() - fm.ascent());
    const int lines = int(text().count(u'\n')) + 1;
    const QMargins m = contentsMargins();
    // With an accent top 17 above the baseline and an ascent of 15, above is 2; one line at
    // spacing 19 without margins then needs 19 + 2 * 3 = 25.
    const int needed = lines * fm.lineSpacing() + 2 * (above + 1) + m.top() + m.bottom() + 2 * margin();
    s.setHeight(std::max(s.height(), needed));
    return s;
}

// ---- mycommandbutton -------------------------------------------------------------------

namespace {
int paddedButtonWidth(const QPushButton &b) {
    const QStyle *st = b.style();
    const int margin = st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b);
    const int frame = st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &b);
    // TextShowMnemonic leaves the ampersand of a shortcut letter out of the measured width.
    int contents = b.fontMetrics().size(Qt::TextShowMnemonic, b.text()).width();
    if (!b.icon().isNull())
        contents += b.iconSize().width() + 4;
    // Text 60 and icon 16 make 80 with the gap of 4; margin 6 and frame 2 on both sides add 16,
    // and the last 2 bring it to 98.
    return contents + 2 * (margin + frame) + 2;
}
} // namespace

QSize mycommandbutton::sizeHint() const {
    QSize s = QPushButton::sizeHint();
    s.setWidth(std::max(s.width(), paddedButtonWidth(*this)));
    return s;
}

QSize mycommandbutton::minimumSizeHint() const {
    QSize s = QPushButton::minimumSizeHint();
    // The minimum is widened too, since a layout may shrink a button below its size hint.
    s.setWidth(std::max(s.width(), paddedButtonWidth(*this)));
    return s;
}

// ---- myoptiongroup ---------------------------------------------------------------------

myoptiongroup::myoptiongroup(QWidget *parent) : QGroupBox(parent) {
    // The layout must exist before setButtonCount, which adds the buttons to layout().
    new QVBoxLayout(this);
    group_.setExclusive(true);
    // idClicked comes from clicks only, so setValue changes the choice without emitting
    // valueChanged.
    connect(&group_, &QButtonGroup::idClicked, this, [this](int id) { emit valueChanged(id); });
    setButtonCount(2);
    setValue(1);
}

void myoptiongroup::setButtonCount(int n) {
    n = std::max(n, 1);
    // Buttons go from the end, so the remaining ids still run from 1 without gaps. If the chosen
    // button is among those removed, none is chosen and value() gives 0.
    while (int(buttons_.size()) > n) {
        QRadioButton *b = buttons_.back();
        buttons_.pop_back();
        group_.removeButton(b);
        delete b;
    }
    while (int(buttons_.size()) < n) {
        auto *b = new QRadioButton(QStringLiteral("Option%1").arg(buttons_.size() + 1), this);
        b->setObjectName(QStringLiteral("Option%1").arg(buttons_.size() + 1));
        // The button is not yet in buttons_, so size + 1 is its 1-based place: the second button
        // is added at size 1 and gets id 2.
        group_.addButton(b, int(buttons_.size()) + 1);
        layout()->addWidget(b);
        buttons_.push_back(b);
    }
}

int myoptiongroup::value() const {
    // checkedId() is -1 when no button is chosen.
    const int id = group_.checkedId();
    return id < 0 ? 0 : id;
}

void myoptiongroup::setValue(int v) {
    if (v >= 1 && v <= int(buttons_.size())) {
        buttons_[size_t(v - 1)]->setChecked(true);
    } else if (QAbstractButton *b = group_.checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for that moment. This branch serves every value out of range, such as 0, or 3
        // with two buttons.
        group_.setExclusive(false);
        b->setChecked(false);
        group_.setExclusive(true);
    }
}

// ---- mytextbox -------------------------------------------------------------------------

void mytextbox::setValue(const Cell &v) {
    // The blank is real text in the box: after a null value text() is not empty.
    setText(v.isNull() ? QStringLiteral(" ") : cursor::displayText(v));
}

void mytextbox::setVisibleLength(int chars) {
    const QFontMetrics fm(font());
    // Masked text shows the style's mask character; plain text is measured by its widest
    // usual letters, so that a value of that length is never cut.
    const int perChar =
        echoMode() == Normal
            ? std::max({fm.horizontalAdvance(QLatin1Char('x')), fm.averageCharWidth(),
                        fm.horizontalAdvance(QStringLiteral("0123456789")) / 10})
            : fm.horizontalAdvance(QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                            nullptr, this)));
    const QMargins text = textMargins();
    const QMargins own = contentsMargins();
    // The line edit's own inner margin (2 on each side) and room for the text cursor.
    const int inner = 2 * 2 + 2;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    // Ten characters of 8 pixels give 80 + 6 = 86 before margins; the style then adds its frame.
    // Font, echo mode and margins are read now, so set them before calling.
    const QSize contents(chars * perChar + inner + text.left() + text.right() + own.left() +
                             own.right(),
                         sizeHint().height());
    setMinimumWidth(style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, this).width());
}

QMenu *mytextbox::createEditMenu(QWidget *parent) { return createEditMenu(*this, parent); }

QMenu *mytextbox::createEditMenu(QLineEdit &box, QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("editMenu"));
    // The states are read once, while the menu is built, so each opening needs a new menu.
    const bool editable = !box.isReadOnly();
    const bool selected = box.hasSelectedText();
    QLineEdit *const self = &box;
    auto add = [&](const QString &text, const QKeySequence &key, const QIcon &icon, bool enabled,
                   std::function<void()> run) {
        QAction *a = menu->addAction(icon, text);
        a->setShortcut(key);
        a->setShortcutVisibleInContextMenu(true);
        a->setEnabled(enabled);
        // The box is the connection's context: once it is destroyed, the action no longer calls
        // into it.
        QObject::connect(a, &QAction::triggered, self, std::move(run));
        return a;
    };
    add(QStringLiteral("Visszavonás"), QKeySequence(QStringLiteral("Ctrl+Z")), QIcon(),
        editable && box.isUndoAvailable(), [self] { self->undo(); });
    menu->addSeparator();
    // Cutting and copying need plain echo, so masked text does not reach the clipboard through the
    // menu.
    add(QStringLiteral("Kivágás"), QKeySequence(QStringLiteral("Ctrl+X")),
        editIcon("edit-cut", "editcut16.png"), editable && selected && box.echoMode() == QLineEdit::Normal,
        [self] { self->cut(); });
    add(QStringLiteral("Másolás"), QKeySequence(QStringLiteral("Ctrl+C")),
        editIcon("edit-copy", "editcopy16.png"), selected && box.echoMode() == QLineEdit::Normal,
        [self] { self->copy(); });
    const QClipboard *cb = QApplication::clipboard();
    // Only text counts: with just a picture on the clipboard the item is disabled.
    add(QStringLiteral("Beillesztés"), QKeySequence(QStringLiteral("Ctrl+V")),
        editIcon("edit-paste", "editpaste16.png"),
        editable && cb && !cb->text().isEmpty(), [self] { self->paste(); });
    // Without a selection del() would remove the character after the cursor, so the item asks for
    // one.
    add(QStringLiteral("Törlés"), QKeySequence(), QIcon(), editable && selected, [self] { self->del(); });
    menu->addSeparator();
    add(QStringLiteral("Minden kijelölése"), QKeySequence(QStringLiteral("Ctrl+A")), QIcon(),
        !box.text().isEmpty(), [self] { self->selectAll(); });
    return menu;
}

void mytextbox::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createEditMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    // Accepting keeps the event from going on to the parent widget, which could open a menu of its
    // own.
    event->accept();
}

} // namespace tez

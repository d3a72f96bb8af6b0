// The base controls the screens are built from. Most add nothing to the Qt control of their
// kind; they exist so that every screen takes its controls from one place:
//   mygrid          a table view that shows a cursor through the local data engine's model;
//                   a read-only grid is left with Tab like any other control, any grid with
//                   Ctrl+Tab and Ctrl+Shift+Tab
//   mylabel, mylistbox, mycommandbutton, mycheckbox, mycombobox   the plain controls
//   myoptiongroup   a group of option buttons, two at first, the first one selected
//   mytextbox       a one-line edit box; a null value shows as one blank; its right-click
//                   menu carries the edit commands; it can be made wide enough for n characters
#pragma once

#include "platform/cursor/cursormodel.h"
#include "platform/value/value.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

class QMenu;

namespace tez {

// A picture of the program's own (images/..., graphics/...): the program folder's copy, or,
// when a program folder set apart from the executable (a demo folder) has none, the one the
// build installs beside the executable. An absolute path stays as it is.
QString ownPicturePath(const QString &relative);

// The look and the editors of a grid's cells, for every grid column (a column's own control
// builds on it): the current cell of a grid without the keyboard focus shows the style's
// inactive selection, the focused grid's the focus colour; a cell that takes no edits (a
// read-only grid or column) has the window's background instead of the base colour; a text
// cell's editor has the text boxes' right-click edit menu.
class mygriddelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class mygrid : public QTableView {
    Q_OBJECT
public:
    explicit mygrid(QWidget *parent = nullptr);

    // Shows a cursor (nullptr: none) through a model the grid owns, with the view's current
    // row and the cursor's pointer made one. Gives the model for shaping the columns.
    // nullptr empties the grid (and makes no model when it has none yet).
    cursor::CursorModel *bind(cursor::Cursor *c);
    cursor::CursorModel *cursorModel() const { return model_; }

    // A read-only grid takes no edits, and Tab leaves it for the next control instead of
    // walking its cells (there is nothing to type into them).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

private:
    void leave(bool next);

    cursor::CursorModel *model_ = nullptr;
    bool readOnly_ = false;
    EditTriggers editTriggers_;  // the view's own, for when the grid is editable again
};

// Its height comes from the font's line spacing with room above for the accents of capitals
// ("Ügyesség", "Életerő"), which some fonts draw above their ascent.
class mylabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize withRoomForAccents(QSize s) const;
};

class mylistbox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};

// At least as wide as its text (and picture) with the style's button margin on both sides,
// so that no caption touches the button's edges.
class mycommandbutton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

class mycheckbox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

class mycombobox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class myoptiongroup : public QGroupBox {
    Q_OBJECT
public:
    explicit myoptiongroup(QWidget *parent = nullptr);

    // Makes the group hold n option buttons (n >= 1), captioned "Option1".. until the
    // screen captions them; buttons kept keep their caption and the choice when it stays.
    void setButtonCount(int n);
    int buttonCount() const { return int(buttons_.size()); }
    QRadioButton *button(int i) const { return buttons_.at(size_t(i)); }  // 0-based

    // The chosen button, 1-based (0 when none is chosen).
    int value() const;
    void setValue(int v);

signals:
    void valueChanged(int value);

private:
    QButtonGroup group_;
    std::vector<QRadioButton *> buttons_;
};

class mytextbox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // Shows a value: null as one blank, anything else by its display text.
    void setValue(const Cell &v);

    // At least this wide: `chars` characters show whole (masked ones when the box masks
    // its text), so the longest usual value is read without scrolling. Layouts may widen it.
    void setVisibleLength(int chars);

    // The right-click edit menu: "Visszavonás", separator, "Kivágás", "Másolás",
    // "Beillesztés", "Törlés", separator, "Minden kijelölése", with their keys, each item
    // available as the standard edit command is. The caller owns the menu.
    QMenu *createEditMenu(QWidget *parent = nullptr);
    // The same menu for any one-line edit box (a grid cell's editor).
    static QMenu *createEditMenu(QLineEdit &box, QWidget *parent);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace tez

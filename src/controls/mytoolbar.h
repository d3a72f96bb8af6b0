// The toolbar `mytoolbar` (caption "Eszközök") with its two buttons: "  Fiókok kezelése  "
// opens the game accounts screen, "  Kilépés" ends the program. Its one instance `tbar` is
// created by create_toolbar() at the end of start-up; before that, and after
// dispose_toolbar(), tbar() is null, so every caller tests it first:
//     if (auto *t = tez::tbar()) t->disable_buttons();
#pragma once

#include <QToolBar>

class QFrame;
class QToolButton;

namespace tez {

class mytoolbar : public QToolBar {
    Q_OBJECT
public:
    explicit mytoolbar(QWidget *parent = nullptr);

    // Not counted: one enable undoes any number of disables.
    void disable_buttons();
    void enable_buttons();
    bool buttons_enabled() const { return buttons_enabled_; }

signals:
    // Every disable_buttons() (false) and enable_buttons() (true), repeated ones included.
    void buttonsSwitched(bool enabled);

public:
    QToolButton *cmdFiokok = nullptr;
    QFrame *Shape1 = nullptr;
    QToolButton *cmdKilepes = nullptr;
    QFrame *Shape4 = nullptr;

private:
    void setButtonsEnabled(bool on);
    void onFiokok();

    bool buttons_enabled_ = true;
};

// The public `tbar`: the toolbar, or nullptr when there is none.
mytoolbar *tbar();

// The utilities' toolbar routines.
// Creates the toolbar (releasing one that exists), shows it and docks it at the top edge of
// the main window; without a main window it stands on its own.
void create_toolbar();
// Hide or show the toolbar when there is one; otherwise nothing.
void hide_toolbar();
void show_toolbar();
// Releases the toolbar when there is one.
void dispose_toolbar();

} // namespace tez

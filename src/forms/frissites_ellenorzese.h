// The update check window (caption "Frissítés ellenőrzése..."): one second after it opens it
// fetches the version list, compares the main program's version with the running one and,
// when a newer one is offered, asks whether to start the updater. The one modeless window:
// it is shown and the caller goes on; it deletes itself when it closes.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <QTimer>

#include <functional>

class QMovie;

namespace tez {

class frissites_ellenorzese : public Screen {
    Q_OBJECT
public:
    struct Seams {
        // The download library's one call: throws on failure.
        std::function<void(const QString &url, const QString &file)> download;
        // Opens the updater modally and returns when it has closed.
        std::function<void()> openUpdater;
    };
    static Seams programSeams();

    // Shows the window beside `owner` (the main window) and returns it; it deletes itself
    // once closed.
    static frissites_ellenorzese *open(QWidget *owner);
    static frissites_ellenorzese *open(QWidget *owner, Seams seams);
    ~frissites_ellenorzese() override { finish(); }

    // Where the window's top left corner goes in the main window's inner area: 7 pixels from
    // the right edge, 24 from the bottom (44 with the toolbar).
    static QPoint placement(const QSize &inner, const QSize &own, bool toolbar);

    mycheckbox *chkLetoltes = nullptr;   // "File letöltés"
    mycheckbox *chkEllenorzes = nullptr; // "Ellenőrzés"
    mycheckbox *chkUj = nullptr;         // "Új frissítés érhető el"
    mylabel *imgWorking = nullptr;
    mylabel *lblNincs = nullptr;         // "Nincs elérhető frissítés."
    mycommandbutton *cmdMegse = nullptr; // "Bezár"
    QTimer Timer1;  // 1 s after opening: the check
    QTimer Timer2;  // 2 s after "no update": closes the window

    // The check (Timer1's tick).
    void ellenorzes();

private:
    friend class Screen;
    frissites_ellenorzese(QWidget *parent, Seams seams);
    void bold(mycheckbox *step, bool on);

    Seams seams_;
    QMovie *movie_ = nullptr;
};

} // namespace tez

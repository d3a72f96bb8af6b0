// The update check window (caption "Frissítés ellenőrzése..."): one second after it opens it
// fetches the version list, compares the main program's version with the running one and,
// when a newer one is offered, asks whether to start the updater. The one modeless window:
// it is shown and the caller goes on; it deletes itself once closed, but never while its
// check is on the stack (the fetch, the question and the updater run nested event loops) nor
// while a dialog of its own runs.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"
#include "programs/updater.h"

#include <QTimer>

#include <functional>

class QMovie;

namespace tez {

class frissites_ellenorzese : public Screen {
    Q_OBJECT
public:
    // The version list is small: a check that takes longer than this, or an answer larger
    // than this, counts as an update server that cannot be reached.
    // (The updater fetches the same list under the same bounds.)
    static constexpr int kCheckMs = UpdaterBounds::kListMs;
    static constexpr qint64 kCheckBytes = UpdaterBounds::kListBytes;

    struct Seams {
        // Fetches the version list into the file with the window's events running; throws on
        // failure. `cancelled` turns true when the window is being closed meanwhile.
        std::function<void(const QString &url, const QString &file,
                           const std::function<bool()> &cancelled)>
            download;
        // Opens the updater modally and returns when it has closed.
        std::function<void()> openUpdater;
    };
    // The program's own: the download within `totalMs` and `maxBytes`.
    static Seams programSeams(int totalMs = kCheckMs, qint64 maxBytes = kCheckBytes);

    // Shows the window beside `owner` (the main window) and returns it; it deletes itself
    // once closed and idle.
    static frissites_ellenorzese *open(QWidget *owner);
    static frissites_ellenorzese *open(QWidget *owner, Seams seams);
    ~frissites_ellenorzese() override {
        destroying_ = true;
        finish();
    }

    // Where the window's top left corner goes in the main window's inner area: 7 pixels from
    // the right edge, 24 from the bottom (44 with the toolbar).
    static QPoint placement(const QSize &inner, const QSize &own, bool toolbar);
    // The width a window needs to show `caption` whole in its title bar: the caption in bold
    // with room for the window's icon and three buttons.
    static int captionWidth(const QString &caption, const QFont &font, const QStyle *style);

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

public slots:
    // "Bezár", Esc and the close box; while the version list is being fetched the window
    // hides and closes once the fetch has given up.
    void reject() override;

protected:
    // The close box, Alt+F4 or the window manager: as "Bezár".
    void closeEvent(QCloseEvent *event) override;
    void closing() override;

private:
    friend class Screen;
    frissites_ellenorzese(QWidget *parent, Seams seams);
    void bold(mycheckbox *step, bool on);
    // Deletes the window (one that open() made) once nothing of its own runs beneath.
    void deleteWhenIdle();

    Seams seams_;
    QMovie *movie_ = nullptr;
    bool downloading_ = false;
    bool closeAsked_ = false;
    bool checking_ = false;    // ellenorzes() is on the stack
    bool selfOwned_ = false;   // made by open(): it deletes itself
    bool destroying_ = false;
};

} // namespace tez

// The one shape of every screen of the program (see README.md beside this file).
//
// A screen is a class derived from Screen, one file pair in src/forms named as the screen.
// Its constructor builds the controls (from controls/mycontrols.h); opening() makes the steps
// that may refuse (the rights test) and loads; closing() undoes what it opened. The base:
//   - is a modal top-level window with the program icon, centred over its owner, with a
//     maximise button (Frame::Resizable) or none (Frame::Fixed), never a minimise button;
//   - disables the toolbar's buttons when the screen is made and, however the screen ends
//     ("Bezárás", Esc from any control, the close box, a refusal in opening(), or its
//     destruction while still open), enables them again once no modal screen is left open:
//     a screen opened from a screen leaves them off for its caller;
//   - runs closing() exactly once, after the toolbar is usable again.
// The derived destructor calls finish() (a base destructor cannot reach the derived steps):
//     ~hibak() override { finish(); }
// A screen is opened by name through the table in register_screens.cpp, one line a screen.
#pragma once

#include "platform/ui/ui.h"
#include "platform/value/value.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tez {

class mycommandbutton;

// The literal arguments of an opening by name (already checked against the screen's
// declaration in classes/screens.cpp).
using ScreenArgs = std::vector<Cell>;

class Screen : public QDialog {
    Q_OBJECT
public:
    enum class Frame {
        Fixed,      // a dialog: no maximise and no minimise button
        Resizable,  // a list screen: a maximise button, no minimise button
    };
    enum class Modality {
        Modal,     // every screen but one
        Modeless,  // the update check: leaves the toolbar as it is, is shown and returns
    };

    ~Screen() override;

    // Makes a screen and runs its opening(); nullptr when it refused to open (it has said
    // why, the toolbar is usable again and closing() has run).
    template <class S, class... A>
    static std::unique_ptr<S> make(A &&...args) {
        std::unique_ptr<S> s(new S(std::forward<A>(args)...));
        Screen &base = *s;
        if (!base.opening()) {
            base.finish();
            return nullptr;
        }
        return s;
    }

    // Shows a screen modally through the ui port and closes it once the port returns.
    // False when there was no screen (it refused to open).
    template <class S>
    static bool run(std::unique_ptr<S> screen, ui::Port &port = ui::port()) {
        if (!screen)
            return false;
        static_cast<Screen &>(*screen).showModal(port);
        return true;
    }

    // The closing steps, once: the toolbar's buttons back, then closing().
    void finish();
    bool finished() const { return finished_; }

    // Every way of closing comes here (accept, reject, the close box, Esc).
    void done(int result) final;

    // Hiding a modal dialog ends its run; hiddenWhile() hides it without ending it.
    void setVisible(bool visible) override;

    // The staff member's access level is below `level`: says "Ehhez nincs jogosultságod!"
    // (exclamation, empty title) and gives true.
    static bool refusedBelow(int level);

    // The program icon that every window carries.
    static QIcon programIcon();

    // How many modal screens are open (made and not yet closed); the toolbar's buttons are
    // enabled exactly when there is none.
    static int openModalScreens();

protected:
    Screen(const QString &name, const QString &caption, Frame frame, QWidget *parent,
           Modality modality = Modality::Modal);

    // The opening steps after the controls exist: rights, loading, binding. False: the
    // screen does not open (and has told the operator why).
    virtual bool opening() { return true; }
    // The screen's own closing steps (closing the cursors it names); run once.
    virtual void closing() {}

    // The "Bezárás" button (cmdBezaras) that closes the screen.
    mycommandbutton *closeButton();

    // Hides the screen while `during` runs (a screen opened in its place) and shows it again
    // afterwards, when it was shown; a screen run modally goes on running, and the toolbar
    // stays disabled while it does.
    void hiddenWhile(const std::function<void()> &during);

private:
    void showModal(ui::Port &port);

    bool finished_ = false;
    bool modeless_ = false;
    bool keepRunning_ = false;  // hidden by hiddenWhile: the modal run goes on
};

// Literal arguments of an opening by name: the i-th one, or the default when left out.
bool screenFlag(const ScreenArgs &args, std::size_t i, bool otherwise = false);
std::int32_t screenNumber(const ScreenArgs &args, std::size_t i, std::int32_t otherwise = 0);
QString screenText(const ScreenArgs &args, std::size_t i, const QString &otherwise = QString());

} // namespace tez

// The one port through which code outside a screen's own controls talks to the user:
// message boxes, one-line prompts, wait notices and modal screens. The program installs
// the Qt implementation; tests install the scripted one, which answers from a queue and
// records everything that was said.
#pragma once

#include <QString>
#include <optional>

class QDialog;

namespace tez::ui {

enum class Icon { None, Stop, Exclamation, Information, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore, TimedOut };

class Port {
public:
    virtual ~Port() = default;

    // A message box. timeoutSeconds > 0 closes it by itself after that long (TimedOut).
    virtual Answer message(const QString &text, Icon icon = Icon::None,
                           Buttons buttons = Buttons::Ok, const QString &title = QString(),
                           int timeoutSeconds = 0) = 0;

    // A one-line prompt; nullopt when the user cancels. An empty answer with OK is "".
    virtual std::optional<QString> prompt(const QString &title, const QString &label,
                                          const QString &defaultText = QString()) = 0;

    // A wait notice that does not wait for a key: shown, or replaced when one is showing.
    virtual void showWait(const QString &text) = 0;
    // A notice shown for at most `ms` milliseconds; a key or a click ends it sooner.
    virtual void waitFor(const QString &text, int ms) = 0;
    virtual void clearWait() = 0;

    // Opens a screen modally and gives its result (QDialog::Accepted / Rejected or the
    // value the screen passes to done()).
    virtual int execModal(QDialog &dialog) = 0;
};

// The installed port. Before anything is installed this is a port that answers the
// default button and shows nothing, so library code never dereferences null.
Port &port();
// Installs a port (not owned); nullptr restores the silent default.
void setPort(Port *p);

// The title to give a window that is to show an empty title: the platform layers put the
// application's name into an empty one, so an empty title goes to them as one blank.
inline QString shownTitle(const QString &title) { return title.isEmpty() ? QStringLiteral(" ") : title; }

// Shorthands for the common case.
inline Answer message(const QString &text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
                      const QString &title = QString(), int timeoutSeconds = 0) {
    return port().message(text, icon, buttons, title, timeoutSeconds);
}
inline std::optional<QString> prompt(const QString &title, const QString &label,
                                     const QString &defaultText = QString()) {
    return port().prompt(title, label, defaultText);
}
inline void showWait(const QString &text) { port().showWait(text); }
inline void clearWait() { port().clearWait(); }
inline int execModal(QDialog &dialog) { return port().execModal(dialog); }

// The default answer of a set of buttons: the first one (Ok, Yes, Abort), but Cancel for
// Retry/Cancel.
Answer defaultAnswer(Buttons buttons);

// Shows a wait notice for the life of the object (a long step), cleared however it ends.
class WaitNotice {
public:
    explicit WaitNotice(const QString &text) { port().showWait(text); }
    ~WaitNotice() { port().clearWait(); }
    WaitNotice(const WaitNotice &) = delete;
    WaitNotice &operator=(const WaitNotice &) = delete;
};

} // namespace tez::ui

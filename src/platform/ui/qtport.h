// The user-interface port on Qt widgets: message boxes, input prompts, the wait notice and
// modal screens. The program installs one once the QApplication exists and keeps it as long
// as the application:  QtPort port; ui::setPort(&port); ... ui::setPort(nullptr);
#pragma once

#include "platform/ui/ui.h"

#include <QPointer>

class QLabel;
class QWidget;

namespace tez::ui {

class QtPort : public Port {
public:
    QtPort();
    ~QtPort() override;

    // Boxes and prompts belong to the application's main window (else to none), never to the
    // window that happens to be active, which may delete itself while they run.
    // A QMessageBox with the icon, the buttons and the title; with timeoutSeconds > 0 it
    // closes itself after that long and gives Answer::TimedOut. Closing it with Esc or the
    // window's close box gives the cancelling button (Cancel, No, or the only button).
    Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title,
                   int timeoutSeconds) override;
    // A one-line text prompt (QInputDialog); nullopt on Cancel.
    std::optional<QString> prompt(const QString &title, const QString &label,
                                  const QString &defaultText) override;
    // A small frameless notice at the top right of the active window that takes no focus and
    // waits for no key; painted at once so that it shows during a long step.
    void showWait(const QString &text) override;
    void waitFor(const QString &text, int ms) override;
    void clearWait() override;
    int execModal(QDialog &dialog) override;

    // The notice currently showing ("" when none) — for tests on the offscreen platform.
    QString waitText() const;

private:
    QPointer<QLabel> notice_;
};

} // namespace tez::ui

#include "platform/ui/ui.h"

namespace tez::ui {

namespace {

// Shows nothing and answers as if the user had taken the default button.
class SilentPort final : public Port {
public:
    Answer message(const QString &, Icon, Buttons buttons, const QString &, int) override {
        switch (buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel: return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::RetryCancel: return Answer::Retry;
        case Buttons::AbortRetryIgnore: return Answer::Abort;
        }
        return Answer::Ok;
    }
    std::optional<QString> prompt(const QString &, const QString &,
                                  const QString &defaultText) override {
        return defaultText;
    }
    void showWait(const QString &) override {}
    void waitFor(const QString &, int) override {}
    void clearWait() override {}
    int execModal(QDialog &) override { return 0; } // QDialog::Rejected: nothing was shown
};

SilentPort g_silent;
Port *g_port = &g_silent;

} // namespace

Port &port() { return *g_port; }

void setPort(Port *p) { g_port = p ? p : &g_silent; }

} // namespace tez::ui

#include "platform/ui/ui.h"

namespace tez::ui {

namespace {

// Shows nothing and answers the first button, so code that talks to the user works before
// a real port is installed (and never blocks a run without a screen). A retry question is
// answered Cancel: nobody is there to see a failure repeat.
class SilentPort final : public Port {
public:
    Answer message(const QString &, Icon, Buttons buttons, const QString &, int) override {
        switch (buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel: return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::RetryCancel: return Answer::Cancel;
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
    int execModal(QDialog &) override { return 0; }
};

SilentPort g_silent;
Port *g_port = nullptr;

} // namespace

Port &port() { return g_port ? *g_port : g_silent; }

void setPort(Port *p) { g_port = p; }

} // namespace tez::ui

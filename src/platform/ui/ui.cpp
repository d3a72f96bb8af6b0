#include "platform/ui/ui.h"

namespace tez::ui {

namespace {

// Shows nothing and answers the default button, so that library code run without a user
// (tests, start-up before the widgets exist) never blocks and never dereferences null.
class SilentPort : public Port {
public:
    Answer message(const QString &, Icon, Buttons buttons, const QString &, int) override {
        return defaultAnswer(buttons);
    }
    std::optional<QString> prompt(const QString &, const QString &, const QString &defaultText) override {
        return defaultText;
    }
    void showWait(const QString &) override {}
    void waitFor(const QString &, int) override {}
    void clearWait() override {}
    int execModal(QDialog &) override { return 0; }  // QDialog::Rejected
};

SilentPort &silent() {
    static SilentPort p;
    return p;
}

Port *installed = nullptr;

} // namespace

Port &port() { return installed ? *installed : silent(); }

void setPort(Port *p) { installed = p == &silent() ? nullptr : p; }

Answer defaultAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    // Nobody is there to see a failure repeat: a retry question is answered Cancel, so an
    // unattended run never loops.
    case Buttons::RetryCancel: return Answer::Cancel;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::Ok;
}

} // namespace tez::ui

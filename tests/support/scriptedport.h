// The user-interface port for tests: answers from queues and records everything that was said,
// exactly as it was said. Nothing is shown.
#pragma once

#include "platform/ui/ui.h"

#include <deque>
#include <functional>
#include <vector>

namespace tez::ui {

class ScriptedPort : public Port {
public:
    // One thing said to the user.
    struct Said {
        enum class Kind { Message, Prompt, Wait, WaitFor, ClearWait, Modal };
        Kind kind = Kind::Message;
        QString text;        // message text; prompt label; wait text; modal: the dialog's objectName
        QString title;       // message or prompt title; modal: the dialog's window title
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        int timeoutSeconds = 0;
        QString defaultText; // prompt
        int ms = 0;          // waitFor
        Answer answer = Answer::Ok;           // what a message was answered
        std::optional<QString> reply;         // what a prompt was answered
        int modalResult = 0;                  // what a modal screen gave
        bool scripted = false;                // the answer came from a queue
    };

    ScriptedPort() = default;

    // Queued answers, used in order. An empty queue answers the default: a message
    // defaultAnswer(buttons) (its first button, Cancel for Retry/Cancel), a prompt Cancel.
    void answer(Answer a) { answers_.push_back(a); }
    void reply(std::optional<QString> text) { replies_.push_back(std::move(text)); }
    // How modal screens run: the callback gets the dialog (not shown) and gives its result.
    // Without one, execModal gives QDialog::Rejected.
    void onModal(std::function<int(QDialog &)> run) { modal_ = std::move(run); }

    const std::vector<Said> &said() const { return said_; }
    // Only the message boxes / only the prompts, in order.
    std::vector<Said> messages() const;
    std::vector<Said> prompts() const;
    // The wait notice showing now ("" when none).
    const QString &waitText() const { return wait_; }
    // Answers still queued (a test may check that all were used).
    int pendingAnswers() const { return static_cast<int>(answers_.size() + replies_.size()); }
    void clear();

    Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title,
                   int timeoutSeconds) override;
    std::optional<QString> prompt(const QString &title, const QString &label,
                                  const QString &defaultText) override;
    void showWait(const QString &text) override;
    void waitFor(const QString &text, int ms) override;
    void clearWait() override;
    int execModal(QDialog &dialog) override;

private:
    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> replies_;
    std::function<int(QDialog &)> modal_;
    std::vector<Said> said_;
    QString wait_;
};

// Installs a port for a scope and puts back the one installed before:
//   ScriptedPort ui; PortScope scope(ui); ...
class PortScope {
public:
    explicit PortScope(Port &p) : previous_(&port()) { setPort(&p); }
    ~PortScope() { setPort(previous_); }
    PortScope(const PortScope &) = delete;
    PortScope &operator=(const PortScope &) = delete;

private:
    Port *previous_;
};

} // namespace tez::ui

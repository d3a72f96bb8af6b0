/*
 * Stands in for the user: questions are answered from prepared queues and every call is logged
 * instead of shown. message() and prompt() each draw on their own queue and fall back to a default
 * when it is empty. All calls append to the one log, said_, which messages() and prompts() filter
 * in order. Answers therefore have to be queued before the code that asks for them runs.
 */
#include "support/scriptedport.h"

#include <QDialog>

namespace tez::ui {

namespace {

// Takes the next queued answer into `out`; false when the queue is empty.
template <class Q, class T> bool takeFront(Q &queue, T &out) {
    if (queue.empty()) return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}

} // namespace

std::vector<ScriptedPort::Said> ScriptedPort::messages() const {
    std::vector<Said> out;
    for (const Said &s : said_)
        if (s.kind == Said::Kind::Message) out.push_back(s);
    return out;
}

std::vector<ScriptedPort::Said> ScriptedPort::prompts() const {
    std::vector<Said> out;
    for (const Said &s : said_)
        if (s.kind == Said::Kind::Prompt) out.push_back(s);
    return out;
}

// The modal callback stays installed; only the queues, the log and the wait notice are emptied.
void ScriptedPort::clear() {
    answers_.clear();
    replies_.clear();
    said_.clear();
    wait_.clear();
}

Answer ScriptedPort::message(const QString &text, Icon icon, Buttons buttons, const QString &title,
                             int timeoutSeconds) {
    Said s;
    s.kind = Said::Kind::Message;
    s.text = text;
    s.title = title;
    s.icon = icon;
    s.buttons = buttons;
    s.timeoutSeconds = timeoutSeconds;
    s.scripted = takeFront(answers_, s.answer);
    if (!s.scripted) s.answer = defaultAnswer(buttons);
    said_.push_back(s);
    return s.answer;
}

std::optional<QString> ScriptedPort::prompt(const QString &title, const QString &label,
                                            const QString &defaultText) {
    Said s;
    s.kind = Said::Kind::Prompt;
    s.text = label;
    s.title = title;
    s.defaultText = defaultText;
    // A queued nullopt and an empty queue both read as Cancel; only `scripted` tells them apart.
    s.scripted = takeFront(replies_, s.reply);
    said_.push_back(s);
    return s.reply;
}

void ScriptedPort::showWait(const QString &text) {
    Said s;
    s.kind = Said::Kind::Wait;
    s.text = text;
    said_.push_back(s);
    wait_ = text;
}

void ScriptedPort::waitFor(const QString &text, int ms) {
    Said s;
    s.kind = Said::Kind::WaitFor;
    s.text = text;
    s.ms = ms;
    said_.push_back(s);
    // As on screen: the timed notice replaces any showing one and leaves none behind.
    wait_.clear();
}

void ScriptedPort::clearWait() {
    Said s;
    s.kind = Said::Kind::ClearWait;
    said_.push_back(s);
    wait_.clear();
}

int ScriptedPort::execModal(QDialog &dialog) {
    Said s;
    s.kind = Said::Kind::Modal;
    s.text = dialog.objectName();
    s.title = dialog.windowTitle();
    s.scripted = bool(modal_);
    // The record is added after the callback returns, so whatever a screen says or opens is logged
    // before the screen itself.
    s.modalResult = modal_ ? modal_(dialog) : int(QDialog::Rejected);
    said_.push_back(s);
    return s.modalResult;
}

} // namespace tez::ui

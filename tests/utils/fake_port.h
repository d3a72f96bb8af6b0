// A ui port for these tests: records what would have been said, answers the default.
#pragma once

#include "platform/ui/ui.h"

#include <QString>
#include <vector>

struct FakePort final : tez::ui::Port {
    struct Said {
        QString text;
        tez::ui::Icon icon;
        tez::ui::Buttons buttons;
        QString title;
    };
    std::vector<Said> messages;
    std::vector<QString> waits;

    // Constructing the fake installs it as the current port; destruction sets null rather than
    // restoring an earlier port, so lifetimes should not overlap.
    FakePort() { tez::ui::setPort(this); }
    ~FakePort() override { tez::ui::setPort(nullptr); }

    tez::ui::Answer message(const QString &text, tez::ui::Icon icon, tez::ui::Buttons buttons,
                            const QString &title, int) override {
        messages.push_back({text, icon, buttons, title});
        // Ok comes back whichever buttons were passed in.
        return tez::ui::Answer::Ok;
    }
    std::optional<QString> prompt(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    void showWait(const QString &text) override { waits.push_back(text); }
    // Shares the list with showWait, so waits keeps both kinds in call order; the int is ignored
    // and nothing blocks.
    void waitFor(const QString &text, int) override { waits.push_back(text); }
    void clearWait() override {}
    // The dialog is never run; 0 equals QDialog::Rejected.
    int execModal(QDialog &) override { return 0; }
};

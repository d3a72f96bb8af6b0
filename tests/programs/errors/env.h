// What the error tests run in: a program folder of their own, a ui port that answers message
// boxes from a queue (Cancel when it runs dry) and records everything that was said, and a
// quit seam that counts instead of ending the process.
#pragma once

#include "classes/globals.h"
#include "platform/ui/ui.h"
#include "programs/hibakezelo.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <deque>
#include <vector>

struct FakePort final : tez::ui::Port {
    struct Message {
        QString text;
        tez::ui::Icon icon;
        tez::ui::Buttons buttons;
        QString title;
    };
    std::vector<Message> messages;
    QStringList events;  // "message", "wait <text>", "waitFor <ms> <text>", "clear"
    std::deque<tez::ui::Answer> answers;

    tez::ui::Answer message(const QString &text, tez::ui::Icon icon, tez::ui::Buttons buttons,
                            const QString &title, int) override {
        messages.push_back({text, icon, buttons, title});
        events << QStringLiteral("message");
        if (answers.empty())
            return buttons == tez::ui::Buttons::Ok ? tez::ui::Answer::Ok : tez::ui::Answer::Cancel;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> prompt(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    void showWait(const QString &text) override { events << QStringLiteral("wait ") + text; }
    void waitFor(const QString &text, int ms) override {
        events << QStringLiteral("waitFor %1 %2").arg(ms).arg(text);
    }
    void clearWait() override { events << QStringLiteral("clear"); }
    int execModal(QDialog &) override { return 0; }
};

class ErrorEnv : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("TEZDESK_HOME", home.path().toLocal8Bit());
        tez::resetGlobals();
        tez::ui::setPort(&ui);
        tez::setQuitHandler([this] { ++quits; });
        tez::setErrorHandler(tez::hibakezelo);
    }
    void TearDown() override {
        tez::setErrorHandler({});
        tez::setQuitHandler([] {});
        tez::ui::setPort(nullptr);
        qunsetenv("TEZDESK_HOME");
    }

    QTemporaryDir home;
    FakePort ui;
    int quits = 0;
};

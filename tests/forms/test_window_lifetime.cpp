// Windows that go away under running code, through the real Qt port (the scripted one answers
// every box at once, so a box never outlives anything there): the update check window that
// closes itself, on its timer or by its close box, while a box, a prompt, a dialog of its own
// or its own fetch is still running.
#include "common/http_server.h"
#include "common/widgets.h"
#include "support/builders.h"

#include "classes/globals.h"
#include "forms/frissites_ellenorzese.h"
#include "platform/ui/qtport.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace tez;

TEZ_TEST_QAPPLICATION("test_window_lifetime");

namespace {

const QString kList = QStringLiteral("/download/tezdesk/verzio.dbf");

// Calls `fn` every 10 ms until it gives true, at most `ms` milliseconds; false when it never did.
bool within(int ms, const std::function<bool()> &fn) {
    QElapsedTimer t;
    t.start();
    while (!fn()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class WindowLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TEZDESK_HOME", home.path().toLocal8Bit());
        resetGlobals();
        ui::setPort(&port);
        Globals &g = globals();
        g.verziofajlurl = server.url(kList);
        g.verziofajlhelyi = QDir(home.path()).filePath("verzio.dbf");
        g.verzioszam = "1.0.5";
        main.resize(800, 600);
        main.show();
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::setPort(nullptr);
        resetGlobals();
        qunsetenv("TEZDESK_HOME");
    }

    // The check window as start-up opens it, its check run with the running version on the
    // list: "Nincs elérhető frissítés." shows and Timer2 will close the window; it is the
    // active window.
    QPointer<frissites_ellenorzese> checkedWindow() {
        builders::Row row;
        row.foprogram = true;
        row.cel = "\\tezdesk.exe";
        row.verzio = "1.0.5";
        server.serve(kList, builders::versionList({row}));
        QPointer<frissites_ellenorzese> w =
            frissites_ellenorzese::open(&main, frissites_ellenorzese::programSeams(5000));
        w->ellenorzes();
        EXPECT_TRUE(w->Timer2.isActive());
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_EQ(QApplication::activeWindow(), w.data());
        return w;
    }

    QTemporaryDir home;
    testhttp::Server server;
    ui::QtPort port;
    QMainWindow main;
};

// A box, a prompt or a dialog of the window's own is up when the window's timer closes it: the
// box stays up until it is answered, and gives what was answered; the window goes afterwards.
TEST_F(WindowLifetime, WhatRunsWhileTheUpdateCheckClosesItselfStaysUntilAnswered) {
    struct Case {
        const char *what;
        // Runs the dialog; gives whether it returned what `answer` gave it.
        std::function<bool(frissites_ellenorzese &)> run;
        // Answers the dialog that is up (the topmost visible one of its kind).
        std::function<bool()> answer;
    };
    const auto visibleOf = [](const QMetaObject &kind) -> QDialog * {
        for (QWidget *w : QApplication::allWidgets())
            if (w->isVisible() && w->isWindow() && kind.cast(w))
                return static_cast<QDialog *>(w);
        return nullptr;
    };
    const Case cases[] = {
        {"a message box (the refusal of a login script)",
         [](frissites_ellenorzese &) {
             return ui::message(QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"),
                                ui::Icon::Exclamation) == ui::Answer::Ok;
         },
         [&] {
             auto *box = static_cast<QMessageBox *>(visibleOf(QMessageBox::staticMetaObject));
             if (!box)
                 return false;
             box->button(QMessageBox::Ok)->click();
             return true;
         }},
        {"a prompt",
         [](frissites_ellenorzese &) {
             return ui::prompt(QStringLiteral("Tez Tool"), QStringLiteral("Cucc ID: ")) ==
                    std::optional<QString>(QStringLiteral("12"));
         },
         [&] {
             auto *d = static_cast<QInputDialog *>(visibleOf(QInputDialog::staticMetaObject));
             if (!d)
                 return false;
             d->setTextValue(QStringLiteral("12"));
             d->accept();
             return true;
         }},
        {"a dialog of the window's own",
         [](frissites_ellenorzese &w) {
             QPointer<QDialog> d = new QDialog(&w);
             d->setObjectName(QStringLiteral("own"));
             const int result = d->exec();
             const bool ok = d && result == QDialog::Accepted;
             delete d.data();
             return ok;
         },
         [&] {
             for (QWidget *w : QApplication::allWidgets())
                 if (w->objectName() == QLatin1String("own") && w->isVisible()) {
                     static_cast<QDialog *>(w)->accept();
                     return true;
                 }
             return false;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<frissites_ellenorzese> w = checkedWindow();
        ASSERT_TRUE(w);
        w->Timer2.start(50);  // its closing tick comes while the dialog runs
        bool closedMeanwhile = false, answered = false;
        QTimer poll;
        poll.setInterval(10);
        QElapsedTimer t;
        t.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            closedMeanwhile = w.isNull() || !w->isVisible();
            if (!closedMeanwhile && t.elapsed() < 5000)
                return;
            poll.stop();
            answered = c.answer();
        });
        poll.start();
        EXPECT_TRUE(c.run(*w));
        poll.stop();
        EXPECT_TRUE(closedMeanwhile);
        EXPECT_TRUE(answered);
        // Gone once nothing of its own runs any more.
        EXPECT_TRUE(within(5000, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        }));
    }
}

// The close box during the fetch (the window manager's close, or a close from the program):
// the fetch ends, and the window closes once it has returned, the window still there for the
// rest of the check.
TEST_F(WindowLifetime, ACloseDuringTheFetchEndsItAndClosesTheWindowOnceItReturned) {
    struct Case {
        const char *how;
        std::function<void(frissites_ellenorzese &)> close;
    };
    const Case cases[] = {
        {"the window manager's close",
         [](frissites_ellenorzese &w) {
             ASSERT_NE(w.windowHandle(), nullptr);
             w.windowHandle()->close();
         }},
        {"a close of the window", [](frissites_ellenorzese &w) { w.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        server.silent(kList);  // answers nothing: the fetch runs until it is ended
        frissites_ellenorzese::Seams s = frissites_ellenorzese::programSeams(60000);
        QPointer<frissites_ellenorzese> w;
        bool aliveAfterFetch = false;
        auto fetch = s.download;
        s.download = [&aliveAfterFetch, &w, fetch](const QString &url, const QString &file,
                                                   const std::function<bool()> &cancelled) {
            try {
                fetch(url, file, cancelled);
            } catch (...) {
                aliveAfterFetch = !w.isNull();
                throw;
            }
            aliveAfterFetch = !w.isNull();
        };
        w = frissites_ellenorzese::open(&main, s);
        ASSERT_TRUE(w);
        QTimer::singleShot(100, w, [&] { c.close(*w); });
        QElapsedTimer t;
        t.start();
        w->ellenorzes();
        EXPECT_LT(t.elapsed(), 15000);  // the close ended the fetch
        EXPECT_TRUE(aliveAfterFetch);
        EXPECT_TRUE(w.isNull() || (w->finished() && !w->isVisible()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

} // namespace

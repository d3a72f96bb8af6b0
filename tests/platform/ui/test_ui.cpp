#include "platform/ui/qtport.h"
#include "platform/ui/translation.h"
#include "support/scriptedport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QWindow>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QPointer>
#include <QWindow>
#include <QExposeEvent>

#include <functional>

using namespace tez::ui;

namespace {

QApplication &app() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char *argv[] = {name, nullptr};
    // Built on the first call and never deleted, so it outlives every widget the tests make. Tests
    // that show no window do not call this.
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

// Runs fn on the first top-level widget of type W once it shows (from inside its exec()).
template <class W> void whenShown(std::function<void(W &)> fn) {
    // The timer lives on the heap because this function returns before the window exists. It polls
    // every 10 ms and removes itself after the first match, so each call serves one window. The
    // callback often captures the caller's locals, so the blocking call has to follow in the same
    // scope.
    auto *t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, fn] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *x = qobject_cast<W *>(w); x && x->isVisible()) {
                // Stopped before fn runs: fn may start an event loop of its own, and a live timer
                // would then find the same window again. The timer is inside its own signal here,
                // so it can only be deleted later.
                t->stop();
                t->deleteLater();
                fn(*x);
                // The list of widgets was taken before fn, which may have closed some of them, so
                // the loop must not go on.
                return;
            }
        }
    });
    t->start();
}

} // namespace

TEST(DefaultPort, SilentAndAnswersTheDefaultButton) {
    // Passing null puts the silent default port in place, whatever port was set before.
    setPort(nullptr);
    // The default is not always the first button: YesNo gives Yes, but RetryCancel gives Cancel,
    // so an unattended run does not retry for ever. A prompt returns the text it was preset with.
    EXPECT_EQ(message("x", Icon::Question, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(message("x", Icon::Stop, Buttons::RetryCancel), Answer::Cancel);
    EXPECT_EQ(prompt("Tez Tool", "ID: ", "5"), std::optional<QString>("5"));
    showWait("Letöltés...");
    clearWait();
}

TEST(ScriptedPort, RecordsExactlyAndAnswersFromTheQueue) {
    ScriptedPort ui;
    PortScope scope(ui);
    // Answers for messages and replies for prompts are queued separately and used up in order. An
    // empty reply stands for Cancel.
    ui.answer(Answer::No);
    ui.reply(QStringLiteral("  titok "));
    ui.reply(std::nullopt);

    EXPECT_EQ(message("Biztos?", Icon::Question, Buttons::YesNo), Answer::No);
    EXPECT_EQ(message("Hiba tortent a rekord mentesekor. A hibauzenet: \rx", Icon::Exclamation,
                      Buttons::Ok, "HIBA"),
              Answer::Ok);  // queue empty: the default button
    EXPECT_EQ(port().message("Mentve.", Icon::Information, Buttons::Ok, QString(), 3), Answer::Ok);
    // The blanks around the text are kept; trimming is left to the caller.
    EXPECT_EQ(prompt("Tez Tool", "Jelszó: "), std::optional<QString>("  titok "));
    EXPECT_EQ(prompt("Tez Tool", "Indok: "), std::nullopt);
    EXPECT_EQ(prompt("Tez Tool", "ID: "), std::nullopt);  // unscripted: Cancel
    {
        // The notice is cleared when this object goes out of scope, even though showWait has
        // replaced its text in the meantime.
        WaitNotice w("Letöltés...");
        EXPECT_EQ(ui.waitText(), QStringLiteral("Letöltés..."));
        showWait("Hiba naplózása...");
        EXPECT_EQ(ui.waitText(), QStringLiteral("Hiba naplózása..."));
    }
    EXPECT_EQ(ui.waitText(), QString());
    showWait("Letöltés...");
    ui.waitFor("Várakozás a rekordra...", 500);  // as on screen: no notice stays behind
    EXPECT_EQ(ui.waitText(), QString());

    const auto m = ui.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].text, QStringLiteral("Biztos?"));
    EXPECT_EQ(m[0].icon, Icon::Question);
    EXPECT_EQ(m[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(m[0].title.isEmpty());
    // Tells an answer taken from the queue from one that fell back to the default, so a test can
    // spot a question it did not foresee.
    EXPECT_TRUE(m[0].scripted);
    EXPECT_EQ(m[1].text, QStringLiteral("Hiba tortent a rekord mentesekor. A hibauzenet: \rx"));
    EXPECT_EQ(m[1].title, QStringLiteral("HIBA"));
    EXPECT_EQ(m[1].icon, Icon::Exclamation);
    EXPECT_FALSE(m[1].scripted);
    EXPECT_EQ(m[2].timeoutSeconds, 3);
    const auto p = ui.prompts();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].title, QStringLiteral("Tez Tool"));
    EXPECT_EQ(p[0].text, QStringLiteral("Jelszó: "));
    EXPECT_EQ(ui.pendingAnswers(), 0);

    using K = ScriptedPort::Said::Kind;
    std::vector<K> kinds;
    for (const auto &s : ui.said()) kinds.push_back(s.kind);
    // One log holds all kinds of calls in the order they came. The first Wait and the ClearWait
    // come from the WaitNotice object; the notice that waitFor removes at the end leaves no
    // ClearWait of its own.
    EXPECT_EQ(kinds, (std::vector<K>{K::Message, K::Message, K::Message, K::Prompt, K::Prompt,
                                     K::Prompt, K::Wait, K::Wait, K::ClearWait, K::Wait,
                                     K::WaitFor}));
}

TEST(ScriptedPort, ModalScreensRunThroughTheCallback) {
    app();
    ScriptedPort ui;
    PortScope scope(ui);
    QDialog d;
    d.setObjectName("fiokok");
    d.setWindowTitle("Fiókok");
    // With no callback set, a modal screen closes at once as if cancelled, and the call is still
    // logged, which is why two entries are expected below.
    EXPECT_EQ(execModal(d), QDialog::Rejected);
    ui.onModal([](QDialog &dlg) { return dlg.objectName() == "fiokok" ? 7 : 0; });
    EXPECT_EQ(execModal(d), 7);
    ASSERT_EQ(ui.said().size(), 2u);
    EXPECT_EQ(ui.said()[1].text, QStringLiteral("fiokok"));
    EXPECT_EQ(ui.said()[1].title, QStringLiteral("Fiókok"));
    EXPECT_EQ(ui.said()[1].modalResult, 7);
}

TEST(QtPort, MessageBoxShowsWhatItIsGiven) {
    app();
    QtPort qt;
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    // Armed before the message is shown, since the call below does not return until the box is
    // closed.
    whenShown<QMessageBox>([&](QMessageBox &box) {
        seenText = box.text();
        format = box.textFormat();
        seenTitle = box.windowTitle();
        seenIcon = box.icon();
        buttons = static_cast<int>(box.buttons().size());
        box.button(QMessageBox::No)->click();
    });
    // A name from the database that looks like markup is shown as it is.
    const QString text = QStringLiteral("<b>Törlöd</b> a(z) <Kardos> cuccot?");
    EXPECT_EQ(qt.message(text, Icon::Question, Buttons::YesNo, "Kérdés", 0), Answer::No);
    EXPECT_EQ(seenText, text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(seenTitle, QStringLiteral("Kérdés"));
    EXPECT_EQ(seenIcon, QMessageBox::Question);
    EXPECT_EQ(buttons, 2);

    whenShown<QMessageBox>([](QMessageBox &box) { box.reject(); });  // Esc
    EXPECT_EQ(qt.message("x", Icon::Stop, Buttons::RetryCancel, "HIBA", 0), Answer::Cancel);
}

TEST(QtPort, MessageBoxClosesItselfAfterItsTime) {
    app();
    QtPort qt;
    // Really waits one second. Running out of time has its own answer, so a caller can tell it
    // from a click on OK.
    EXPECT_EQ(qt.message("Mentve.", Icon::Information, Buttons::Ok, QString(), 1), Answer::TimedOut);
}

TEST(QtPort, MessageBoxButtonsAreHungarianWithoutAnyTranslation) {
    app();
    QtPort qt;
    const struct {
        Buttons buttons;
        QStringList texts;
    } cases[] = {
        {Buttons::Ok, {"OK"}},
        {Buttons::OkCancel, {"OK", "&Mégse"}},
        {Buttons::YesNo, {"&Igen", "&Nem"}},
        {Buttons::YesNoCancel, {"&Igen", "&Nem", "&Mégse"}},
        {Buttons::RetryCancel, {"&Újra", "&Mégse"}},
        {Buttons::AbortRetryIgnore, {"&Megszakítás", "&Újra", "M&ellőzés"}},
    };
    for (const auto &c : cases) {
        QStringList seen;
        whenShown<QMessageBox>([&](QMessageBox &box) {
            for (QAbstractButton *b : box.buttons()) seen << b->text();
            box.reject();
        });
        qt.message("x", Icon::Question, c.buttons, "Kérdés", 0);
        QStringList expected = c.texts;
        seen.sort();
        expected.sort();
        EXPECT_EQ(seen, expected) << seen.join('/').toStdString();
    }
}

// The letter of a button alone answers the box, as the buttons' hot letters promise.
TEST(QtPort, AButtonsHotLetterAnswersTheBox) {
    app();
    QtPort qt;
    const struct {
        Buttons buttons;
        Qt::Key key;
        const char *text;
        Answer answer;
    } cases[] = {
        {Buttons::YesNo, Qt::Key_N, "n", Answer::No},
        {Buttons::YesNo, Qt::Key_I, "i", Answer::Yes},
        {Buttons::YesNoCancel, Qt::Key_M, "m", Answer::Cancel},
        {Buttons::YesNoCancel, Qt::Key_N, "n", Answer::No},
        {Buttons::RetryCancel, Qt::Key_Uacute, "ú", Answer::Retry},
        {Buttons::AbortRetryIgnore, Qt::Key_E, "e", Answer::Ignore},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        whenShown<QMessageBox>([&](QMessageBox &box) {
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
            QApplication::sendEvent(&box, &press);
            // A box the letter did not close would wait here: Esc gives the cancelling answer.
            QTimer::singleShot(2000, &box, [&box] { box.reject(); });
        });
        EXPECT_EQ(qt.message("x", Icon::Question, c.buttons, "Kérdés", 0), c.answer);
    }
}

// A message box or prompt given no title shows none: the window system gets a blank title,
// not an empty one, in which the platform layer would put the application's name.
TEST(QtPort, AnEmptyTitleReachesTheWindowSystemBlank) {
    app();
    QCoreApplication::setApplicationName(QStringLiteral("tezdesk"));
    QtPort qt;
    QString boxTitle, promptTitle, givenTitle;
    whenShown<QMessageBox>([&](QMessageBox &box) {
        boxTitle = box.windowHandle() ? box.windowHandle()->title() : QStringLiteral("?");
        box.reject();
    });
    qt.message("x", Icon::Information, Buttons::Ok, QString(), 0);
    whenShown<QInputDialog>([&](QInputDialog &d) {
        promptTitle = d.windowHandle() ? d.windowHandle()->title() : QStringLiteral("?");
        d.reject();
    });
    qt.prompt(QString(), "Cucc ID: ", QString());
    whenShown<QMessageBox>([&](QMessageBox &box) {
        givenTitle = box.windowHandle() ? box.windowHandle()->title() : QStringLiteral("?");
        box.reject();
    });
    qt.message("x", Icon::Stop, Buttons::Ok, "HIBA", 0);
    for (const QString &t : {boxTitle, promptTitle}) {
        EXPECT_FALSE(t.isEmpty());
        EXPECT_TRUE(t.trimmed().isEmpty()) << t.toStdString();
    }
    EXPECT_EQ(givenTitle, QStringLiteral("HIBA"));
    EXPECT_EQ(shownTitle(QString()), QStringLiteral(" "));
    EXPECT_EQ(shownTitle(QStringLiteral("Tez Tool")), QStringLiteral("Tez Tool"));
}

TEST(QtPort, PromptGivesTheTextOrNothing) {
    app();
    QtPort qt;
    QString label;
    Qt::TextFormat format = Qt::AutoText;
    whenShown<QInputDialog>([&](QInputDialog &d) {
        label = d.labelText();
        if (auto *l = d.findChild<QLabel *>()) format = l->textFormat();
        d.setTextValue("12abc");
        d.accept();
    });
    // The markup in the label must come out as typed characters, hence the check for plain text.
    // The entered text is returned unchecked, even though the label asks for an ID.
    EXPECT_EQ(qt.prompt("Tez Tool", "<i>Cucc</i> ID: ", QString()), std::optional<QString>("12abc"));
    EXPECT_EQ(label, QStringLiteral("<i>Cucc</i> ID: "));
    EXPECT_EQ(format, Qt::PlainText);
    whenShown<QInputDialog>([](QInputDialog &d) { d.reject(); });
    // Cancel gives no value at all, not the preset "x", so a caller can tell it from an accepted
    // default.
    EXPECT_EQ(qt.prompt("Tez Tool", "ID: ", "x"), std::nullopt);
}

TEST(QtPort, WaitNoticeShowsReplacesAndClears) {
    app();
    QtPort qt;
    qt.showWait("Letöltés...");
    EXPECT_EQ(qt.waitText(), QStringLiteral("Letöltés..."));
    qt.showWait("Táblák ellenőrzése...");
    EXPECT_EQ(qt.waitText(), QStringLiteral("Táblák ellenőrzése..."));
    qt.clearWait();
    EXPECT_EQ(qt.waitText(), QString());

    // A key ends a timed notice at once (the test would hang for a minute otherwise).
    QWidget target;
    target.show();
    // Posted after 20 ms, when waitFor is already running its event loop. The target is the
    // timer's context object, so nothing fires if it is gone.
    QTimer::singleShot(20, &target, [&target] {
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    });
    qt.waitFor("Várakozás a rekordra...", 60000);
    EXPECT_EQ(qt.waitText(), QString());
}

namespace {

// Records the texts of the wait notice that were painted while its window was exposed (what
// the operator can see), from the application's own event delivery. Like a real window
// system, which maps a new window some time after it is shown, it holds each exposure of
// the notice back for a moment and only then hands it on.
class NoticePaints : public QObject {
public:
    // A filter on the application sees the events of every object, so the notice can be watched
    // without a pointer to it, even before it has been created.
    NoticePaints() { qApp->installEventFilter(this); }
    ~NoticePaints() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("waitNotice")) {
            auto *label = qobject_cast<QLabel *>(o);
            QWindow *w = label ? label->window()->windowHandle() : nullptr;
            if (w && w->isExposed()) seen << label->text();
        }
        if (e->type() == QEvent::Expose && !handingOn_ && isNotice(o)) {
            QPointer<QWindow> w = qobject_cast<QWindow *>(o);
            QTimer::singleShot(50, this, [this, w] {
                if (!w) return;
                handingOn_ = true;
                // The whole window comes into view, as the window system's first exposure says.
                QExposeEvent later(QRegion(QRect(QPoint(), w->size())));
                QCoreApplication::sendEvent(w, &later);
                handingOn_ = false;
            });
            return true;
        }
        return false;
    }

private:
    // Expose events go to the QWindow, which does not carry the widget's object name, so the match
    // is made through the widget that owns the handle.
    static bool isNotice(QObject *o) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("waitNotice") && w->windowHandle() == o) return true;
        return false;
    }
    bool handingOn_ = false;
};

} // namespace

// The notice of a long step is on the screen, painted, before the step starts: showWait
// returns only once its window is exposed and painted with the new text, each time.
TEST(QtPort, WaitNoticeIsExposedAndPaintedBeforeTheStepStarts) {
    app();
    QWidget main;
    main.resize(400, 300);
    main.show();
    QtPort qt;
    NoticePaints paints;
    for (const QString &text : {QStringLiteral("Kapcsolódás az SQL kiszolgálóhoz..."),
                               QStringLiteral("Letöltés..."), QStringLiteral("Letöltés... 2")}) {
        SCOPED_TRACE(text.toStdString());
        paints.seen.clear();
        qt.showWait(text);
        // The step blocks from here: nothing more is painted until it ends.
        QLabel *notice = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("waitNotice")) notice = qobject_cast<QLabel *>(w);
        ASSERT_NE(notice, nullptr);
        ASSERT_NE(notice->windowHandle(), nullptr);
        EXPECT_TRUE(notice->windowHandle()->isExposed());
        EXPECT_TRUE(paints.seen.contains(text)) << paints.seen.join(" | ").toStdString();
        if (text == QStringLiteral("Letöltés...")) qt.clearWait();  // shown again from hidden
    }
    qt.clearWait();
}

// Without a window manager nobody hands the keyboard back when a modal window closes: the
// port does, so the main window's hot keys work again without a click.
TEST(QtPort, TheKeyboardGoesBackWhenAModalWindowCloses) {
    app();
    QtPort qt;
    QMainWindow main;
    auto *edit = new QLineEdit(&main);
    main.setCentralWidget(edit);
    main.show();
    main.activateWindow();
    QApplication::processEvents();
    edit->setFocus();
    // Without the focus in place beforehand, the checks for getting it back would prove nothing.
    ASSERT_EQ(QApplication::activeWindow(), &main);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    const auto back = [&](QWidget *window, QWidget *focus) {
        // Changes of activation and focus arrive as events, so these are handled before looking.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), window);
        EXPECT_EQ(QApplication::focusWidget(), focus);
    };

    struct Case {
        const char *what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a message box",
         [&] {
             whenShown<QMessageBox>([](QMessageBox &box) { box.accept(); });
             qt.message("x", Icon::Stop, Buttons::Ok, "HIBA", 0);
         }},
        {"a prompt",
         [&] {
             whenShown<QInputDialog>([](QInputDialog &d) { d.reject(); });
             qt.prompt("Tez Tool", "Jelszó: ", QString());
         }},
        {"a modal screen",
         [&] {
             QDialog screen(&main);
             // execModal blocks until the screen closes, so the closing is scheduled ahead of it.
             QTimer::singleShot(20, &screen, [&] { screen.accept(); });
             qt.execModal(screen);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        back(&main, edit);
    }

    // A message box over a screen gives the keyboard back to the screen, the screen to the
    // main window.
    QDialog screen(&main);
    auto *field = new QLineEdit(&screen);
    // This runs inside the event loop of execModal below, so the message box opens on top of the
    // screen. The focus is put on the field first, giving the port something definite to restore.
    QTimer::singleShot(20, &screen, [&] {
        field->setFocus();
        whenShown<QMessageBox>([](QMessageBox &box) { box.accept(); });
        qt.message("y", Icon::Exclamation, Buttons::Ok, {}, 0);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &screen);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // Ends execModal, after which the last check looks at the main window.
        screen.accept();
    });
    qt.execModal(screen);
    back(&main, edit);
}

// A box or a prompt outlives the window that was active when it opened, when that window is
// deleted while the box runs (closed by a timer with delete-on-close, or deleted later): the
// box stays until it is answered and gives the answer.
TEST(QtPort, ABoxOutlivesTheActiveWindowDeletedWhileItRuns) {
    app();
    QtPort qt;
    QMainWindow main;
    main.show();
    const struct {
        const char *what;
        std::function<void(QWidget &)> end;
    } goings[] = {
        {"closed with delete-on-close",
         [](QWidget &w) {
             w.setAttribute(Qt::WA_DeleteOnClose);
             w.close();
         }},
        {"deleted later", [](QWidget &w) { w.deleteLater(); }},
    };
    for (const auto &going : goings) {
        for (const bool isPrompt : {false, true}) {
            SCOPED_TRACE(std::string(going.what) + (isPrompt ? ", a prompt" : ", a message box"));
            QPointer<QWidget> active = new QDialog(&main);
            active->show();
            active->activateWindow();
            QApplication::setActiveWindow(active);
            ASSERT_EQ(QApplication::activeWindow(), active.data());
            bool outlived = false;
            // Once the box is up the window goes; once it has gone the box is answered.
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QDialog *box = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if ((qobject_cast<QMessageBox *>(w) || qobject_cast<QInputDialog *>(w)) && w->isVisible())
                        box = static_cast<QDialog *>(w);
                if (!box) return;
                if (active) {
                    if (!active->property("going").toBool()) {
                        active->setProperty("going", true);
                        going.end(*active);
                    }
                    return;
                }
                poll.stop();
                outlived = true;
                if (auto *m = qobject_cast<QMessageBox *>(box)) {
                    m->button(QMessageBox::Yes)->click();
                } else {
                    static_cast<QInputDialog *>(box)->setTextValue("12");
                    box->accept();
                }
            });
            poll.start();
            if (isPrompt)
                EXPECT_EQ(qt.prompt("Tez Tool", "Cucc ID: ", QString()), std::optional<QString>("12"));
            else
                EXPECT_EQ(qt.message("x", Icon::Question, Buttons::YesNo, QString(), 0), Answer::Yes);
            EXPECT_TRUE(outlived);
            EXPECT_TRUE(active.isNull());
        }
    }
}

// Last in this file: the translation stays installed for the rest of the process.
TEST(QtTranslation, HungarianQtTextsComeFromTheFirstFolderThatHoldsThem) {
    app();
    const QStringList folders = qtTranslationFolders();
    ASSERT_FALSE(folders.isEmpty());
    // The order decides which copy is used: the program's own folder is searched first and Qt's
    // folder last.
    EXPECT_EQ(folders.first(), QCoreApplication::applicationDirPath());
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    EXPECT_EQ(folders.last(), qtFolder);

    QTemporaryDir empty, beside;
    ASSERT_TRUE(empty.isValid() && beside.isValid());
    // Nothing to load gives an empty name, and the texts stay English. The check of "Cancel" also
    // shows that no translation was active before this test.
    EXPECT_EQ(installQtTranslation({empty.path()}), QString());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

    // A copy shipped beside the program wins over Qt's own folder.
    const QString qm = QDir(qtFolder).filePath("qtbase_hu.qm");
    ASSERT_TRUE(QFile::exists(qm)) << "Qt's Hungarian translation is not installed: " << qm.toStdString();
    ASSERT_TRUE(QFile::copy(qm, QDir(beside.path()).filePath("qtbase_hu.qm")));
    // The result names the folder that was used. The empty one is passed over, and the search ends
    // at the copy, before Qt's own folder.
    EXPECT_EQ(installQtTranslation({empty.path(), beside.path(), qtFolder}), beside.path());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Mégse"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Visszavonás"));
}

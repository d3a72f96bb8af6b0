/*
 * Checks for a newer program version in a small window that owns itself. open() builds the window,
 * places it, shows it and starts Timer1, whose single tick runs ellenorzes(): fetch the list, read
 * the offered version, compare, and then ask the operator or show the "no update" note. The flag
 * downloading_ turns a close request into a cancelled fetch through closeAsked_, and checking_
 * holds back deletion while the check runs. Deletion goes through deleteWhenIdle(), which may be
 * called several times and acts once nothing stands in its way.
 */
#include "forms/frissites_ellenorzese.h"

#include "classes/cutils.h"
#include "classes/globals.h"
#include "classes/screens.h"
#include "controls/mainwindow.h"
#include "controls/mytoolbar.h"
#include "forms/main_window.h"
#include "platform/ui/ui.h"
#include "programs/letoltes.h"
#include "programs/updater.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMovie>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tez {

frissites_ellenorzese::Seams frissites_ellenorzese::programSeams(int totalMs, qint64 maxBytes) {
    Seams s;
    // The bounds are captured by value because the function is kept in the window and runs long
    // after this call has returned.
    s.download = [totalMs, maxBytes](const QString &url, const QString &file,
                                     const std::function<bool()> &cancelled) {
        DownloadLimits limits;
        limits.totalMs = totalMs;
        limits.maxBytes = maxBytes;
        limits.cancelled = cancelled;
        fetchUrl(url, file, limits);
    };
    s.openUpdater = [] { screens().open(QStringLiteral("frissites")); };
    return s;
}

frissites_ellenorzese *frissites_ellenorzese::open(QWidget *owner) {
    return open(owner, programSeams());
}

// Ownership passes from the unique_ptr to the window itself. selfOwned_ is set here and nowhere
// else, so a window made in another way is left to its owner by deleteWhenIdle().
frissites_ellenorzese *frissites_ellenorzese::open(QWidget *owner, Seams seams) {
    std::unique_ptr<frissites_ellenorzese> w = make<frissites_ellenorzese>(owner, std::move(seams));
    if (!w)
        return nullptr;
    frissites_ellenorzese *window = w.release();
    window->selfOwned_ = true;
    // geometry() leaves out the window frame, so its top left is the corner of the inner area that
    // placement() reckons from. Without a main window the position is left to the window system.
    if (QMainWindow *main = mainWindow())
        window->move(main->geometry().topLeft() +
                     placement(main->size(), window->size(), tbar() != nullptr));
    window->show();
    MainWindow::discardTypeAhead();
    window->Timer1.start();
    return window;
}

// With a title bar 24 pixels high the bold text gets 6 * 24 = 144 pixels added; without a style 24
// is assumed.
int frissites_ellenorzese::captionWidth(const QString &caption, const QFont &font, const QStyle *style) {
    QFont bold = font;
    bold.setBold(true);
    const int bar = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
    return QFontMetrics(bold).horizontalAdvance(caption) + 6 * bar;
}

// For an inner area of 1000x700 and a window of 300x120 with the toolbar the corner is x = 1000 -
// 300 - 7 = 693 and y = 700 - 120 - 24 - 20 = 536; without the toolbar y is 556.
QPoint frissites_ellenorzese::placement(const QSize &inner, const QSize &own, bool toolbar) {
    return {inner.width() - own.width() - 7, inner.height() - own.height() - 24 - (toolbar ? 20 : 0)};
}

frissites_ellenorzese::frissites_ellenorzese(QWidget *parent, Seams seams)
    : Screen(QStringLiteral("frissites_ellenorzese"), QStringLiteral("Frissítés ellenőrzése..."),
             Frame::Fixed, parent, Modality::Modeless),
      seams_(std::move(seams)) {
    auto step = [this](const QString &text, const char *name) {
        auto *c = new mycheckbox(text, this);
        c->setObjectName(QString::fromLatin1(name));
        // The steps are ticked by the check, not by hand, and stay readable.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Mouse transparency does not stop the keyboard: without focus the space bar cannot tick a
        // step either.
        c->setFocusPolicy(Qt::NoFocus);
        return c;
    };
    chkLetoltes = step(QStringLiteral("File letöltés"), "chkLetoltes");
    chkEllenorzes = step(QStringLiteral("Ellenőrzés"), "chkEllenorzes");
    chkUj = step(QStringLiteral("Új frissítés érhető el"), "chkUj");

    imgWorking = new mylabel(this);
    imgWorking->setObjectName(QStringLiteral("imgWorking"));
    // The label does not take the movie over, so the window is its parent and deletes it.
    movie_ = new QMovie(MainWindow::programFile(QStringLiteral("graphics/working.gif")), QByteArray(), this);
    imgWorking->setMovie(movie_);
    movie_->start();

    lblNincs = new mylabel(QStringLiteral("Nincs elérhető frissítés."), this);
    lblNincs->setObjectName(QStringLiteral("lblNincs"));
    lblNincs->setVisible(false);
    cmdMegse = new mycommandbutton(QStringLiteral("Bezár"), this);
    cmdMegse->setObjectName(QStringLiteral("cmdMegse"));
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);

    auto *steps = new QVBoxLayout;
    steps->addWidget(chkLetoltes);
    steps->addWidget(chkEllenorzes);
    steps->addWidget(chkUj);
    auto *top = new QHBoxLayout;
    top->addLayout(steps, 1);
    top->addWidget(imgWorking, 0, Qt::AlignTop);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblNincs, 1);
    bottom->addWidget(cmdMegse);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // The note shows later: the window keeps the size it needs with it. It is also wide
    // enough for its whole caption: window managers write captions in bold beside the
    // window's icon and up to three buttons, and shorten what does not fit.
    lblNincs->setVisible(true);
    adjustSize();
    setFixedSize(std::max(width(), captionWidth(windowTitle(), font(), style())), height());
    lblNincs->setVisible(false);

    Timer1.setInterval(1000);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &frissites_ellenorzese::ellenorzes);
    Timer2.setInterval(2000);
    Timer2.setSingleShot(true);
    connect(&Timer2, &QTimer::timeout, this, &QDialog::accept);
}

// During the fetch this only leaves a request that the `cancelled` function reports. ellenorzes()
// calls reject() again after the fetch, with downloading_ false by then, and that second call
// really closes the window.
void frissites_ellenorzese::reject() {
    if (downloading_) {
        // The check is still on the stack: the window goes once the fetch has returned.
        closeAsked_ = true;
        hide();
        return;
    }
    Screen::reject();
}

void frissites_ellenorzese::closeEvent(QCloseEvent *event) {
    if (downloading_) {
        // Ends the fetch; the check closes the window once the fetch has returned.
        reject();
        // An accepted event would let the close go on while the fetch is still running in this
        // window.
        event->ignore();
        return;
    }
    Screen::closeEvent(event);
}

void frissites_ellenorzese::closing() { deleteWhenIdle(); }

// Called when the window closes, when the check returns and when a child dialog ends; each call
// tests all the conditions anew.
void frissites_ellenorzese::deleteWhenIdle() {
    if (!selfOwned_ || destroying_ || !finished())
        return;
    // The check comes back here when it has returned.
    if (checking_)
        return;
    // A dialog of its own still runs its loop: once that has ended.
    for (QDialog *d : findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (d->isVisible()) {
            // Queued, so the test runs after the dialog has finished its own signal; unique, so
            // repeated calls do not pile up connections to the same dialog.
            connect(d, &QDialog::finished, this, &frissites_ellenorzese::deleteWhenIdle,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            return;
        }
    // Clearing the mark makes later calls return at the first test. deleteLater() is needed
    // because the callers are members of this window still on the stack.
    selfOwned_ = false;
    deleteLater();
}

void frissites_ellenorzese::bold(mycheckbox *step, bool on) {
    QFont f = step->font();
    f.setBold(on);
    step->setFont(f);
    // Draws the step at once, without waiting for the event loop, so the change is seen before the
    // next piece of work begins.
    step->repaint();
}

void frissites_ellenorzese::ellenorzes() {
    Timer1.stop();
    // However the check ends, a window closed meanwhile goes once it has returned.
    struct Checking {
        // The destructor runs on every way out of the check, the early returns included, so
        // checking_ cannot stay set and a window closed meanwhile still gets deleted.
        frissites_ellenorzese &w;
        explicit Checking(frissites_ellenorzese &window) : w(window) { w.checking_ = true; }
        ~Checking() {
            w.checking_ = false;
            w.deleteWhenIdle();
        }
    } checking(*this);
    const Globals &g = globals();
    const QString local = g.verziofajlhelyi;
    // The file's existence is the sign of a successful fetch further down, so a list left by an
    // earlier check must go first.
    if (QFileInfo::exists(local))
        QFile::remove(local);

    bold(chkLetoltes, true);
    downloading_ = true;
    try {
        if (seams_.download)
            seams_.download(g.verziofajlurl, local, [this] { return closeAsked_; });
    } catch (const std::exception &) {
        // An unreachable server ends the check below, without a message.
    }
    downloading_ = false;
    bold(chkLetoltes, false);
    // Covers a close request, a failed fetch and a missing download function alike: none of them
    // goes on to the version.
    if (closeAsked_ || !QFileInfo::exists(local)) {
        reject();
        return;
    }
    chkLetoltes->setChecked(true);

    bold(chkEllenorzes, true);
    QString offered;
    try {
        // A list without a readable version ends as "no update" does, with the note and Timer2,
        // but its step stays bold and unticked.
        offered = mainProgramVersion(local);
    } catch (const std::exception &) {
        lblNincs->setVisible(true);
        Timer2.start();
        return;
    }
    // The running version goes first and the offered one second; swapping them would offer older
    // versions.
    const bool newer = cutils::AzElsoVerzioszamKisebb(g.verzioszam.trimmed(), offered.trimmed());
    bold(chkEllenorzes, false);
    chkEllenorzes->setChecked(true);

    if (newer) {
        chkUj->setChecked(true);
        const ui::Answer a = ui::message(
            QStringLiteral("Elérhető a program egy frissebb változata. Le akarod tölteni?"),
            ui::Icon::Question, ui::Buttons::YesNo, QString());
        if (a == ui::Answer::Yes) {
            hide();
            if (seams_.openUpdater)
                seams_.openUpdater();
        }
        // Reached after "No" as well, and after the updater has returned. The object outlives this
        // call since checking_ is still set.
        accept();
        return;
    }
    lblNincs->setVisible(true);
    Timer2.start();
}

} // namespace tez

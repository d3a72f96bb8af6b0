/*
 * Uploads one file asynchronously, moved along by the client's signals and three timers. create()
 * vets the arguments and builds the window; opening() makes the client, connects its signals and
 * only then starts Timer1 and the watchdog. Timer1 clicks the hidden button that runs start(), and
 * from there the client's reports lead onDone() through connect, put and disconnect. Success
 * closes the window through Timer2; a failure or the operator's button ends in done() with the
 * bytes sent. The handlers test finished() because reports and timer ticks can still arrive once
 * the window has ended.
 */
#include "forms/feltoltes.h"

#include "classes/ftp_settings.h"
#include "classes/globals.h"
#include "controls/mainwindow.h"
#include "platform/ui/ui.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace tez {

namespace {

// One factory serves all windows. As a static inside the function it exists from the first call
// on, whatever the order in which other statics are set up.
feltoltes::ClientFactory &factory() {
    static feltoltes::ClientFactory f;
    return f;
}

// The source as a canonical path when it is a file inside the program folder (a relative
// path is taken from there); empty otherwise. A stored command must not be able to send any
// other file of the user's (the protection key, say) to a server.
QString sourceInProgramFolder(const QString &path) {
    // Both paths are compared in canonical form, with links and ".." resolved, so a path such as
    // sub/../../x cannot pass the prefix test by its spelling.
    const QString folder = QFileInfo(programFolder()).canonicalFilePath();
    const QFileInfo fi(QDir(programFolder()).filePath(path));
    if (folder.isEmpty() || !fi.isFile())
        return {};
    const QString canonical = fi.canonicalFilePath();
    // The added slash ends the folder's name: with the folder /opt/tez, /opt/tez/a.db passes and
    // /opt/tezold/a.db does not.
    if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return {};
    return canonical;
}

} // namespace

void feltoltes::setClientFactory(ClientFactory f) { factory() = std::move(f); }

qint64 feltoltes::fsize(const QString &gcFileName) {
    const QFileInfo fi(gcFileName);
    return fi.isFile() ? fi.size() : -1;
}

QString feltoltes::progressText(qint64 sent, qint64 filesize) {
    // A size of 0 or -1 skips the division and gives 100. Otherwise the share is rounded to the
    // nearest whole: 1 of 3 bytes gives 33, 2 of 3 gives 67.
    const qint64 percent =
        filesize > 0 ? qint64(std::llround(double(sent) / double(filesize) * 100.0)) : 100;
    return QStringLiteral("Elküldve: %1 byte (%2%)").arg(sent).arg(percent);
}

std::unique_ptr<feltoltes> feltoltes::create(const ScreenArgs &args, QWidget *parent) {
    const QString forras = screenText(args, 0);
    const QString cel = screenText(args, 1);
    if (forras.isNull())
        return nullptr;
    // The canonical path replaces the argument from here on. The target is tested after the
    // source, so a bad source is told even when the target is missing too.
    const QString source = sourceInProgramFolder(forras);
    if (source.isEmpty()) {
        ui::message(QStringLiteral("A forrás fájl nem található!"), ui::Icon::Stop,
                    ui::Buttons::Ok, QStringLiteral("Hiba"));
        return nullptr;
    }
    if (cel.isNull())
        return nullptr;
    return make<feltoltes>(source, cel, parent);
}

feltoltes::feltoltes(const QString &forras, const QString &cel, QWidget *parent)
    : Screen(QStringLiteral("feltoltes"), QString(), Frame::Fixed, parent), forras_(forras),
      cel_(cel) {
    pageFrame = new QTabWidget(this);
    pageFrame->setObjectName(QStringLiteral("pageFrame"));
    auto *page = new QWidget(pageFrame);
    pageFrame->addTab(page, QStringLiteral("FTP"));
    Label2 = new mylabel(QStringLiteral("Állapot:"), page);
    lblStatus = new mylabel(QStringLiteral("Várakozás..."), page);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // With its width hint ignored, a long error text cannot push the window wider.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label1 = new mylabel(QStringLiteral(" "), page);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmdGetFiles = new mycommandbutton(QStringLiteral("Feltöltés indítása"), page);
    cmdGetFiles->setObjectName(QStringLiteral("cmdGetFiles"));
    cmdGetFiles->setAutoDefault(false);
    cmdGetFiles->hide();
    Command1 = new mycommandbutton(QStringLiteral("Feltöltés megszakítása"), page);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);

    auto *grid = new QGridLayout(page);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(lblStatus, 0, 1);
    grid->addWidget(Label1, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdGetFiles);
    buttons->addWidget(Command1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pageFrame);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kStartMs);
    Timer2 = new QTimer(this);
    Timer2->setInterval(kCloseMs);
    Timer2->setSingleShot(true);
    watchdog = new QTimer(this);
    watchdog->setInterval(kWatchdogMs);

    connect(Timer1, &QTimer::timeout, this, [this] {
        // Timer1 repeats, so it must be stopped here; otherwise it would click again once the
        // Disconnect report enables the button, and begin a second upload.
        Timer1->stop();
        cmdGetFiles->click();
    });
    // The result is an int, so the count is capped: 3000000000 bytes sent are returned as
    // 2147483647.
    connect(Timer2, &QTimer::timeout, this, [this] { done(int(std::min<qint64>(sent_, INT_MAX))); });
    connect(watchdog, &QTimer::timeout, this, &feltoltes::onWatchdog);
    connect(cmdGetFiles, &QPushButton::clicked, this, &feltoltes::start);
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (client_)
            client_->disconnectFrom();
        done(int(std::min<qint64>(sent_, INT_MAX)));
    });
}

feltoltes::~feltoltes() { finish(); }

bool feltoltes::opening() {
    pageFrame->setTabText(0, QStringLiteral("FTP: ") + cel_);
    filesize_ = fsize(forras_);
    // The factory gets no parent because client_ owns the client until stop() lets it go.
    client_ = factory() ? factory()(nullptr) : net::makeFtpClient();
    connect(client_.get(), &net::FtpClient::done, this, &feltoltes::onDone);
    connect(client_.get(), &net::FtpClient::progress, this, [this](qint64 n) {
        sent_ = n;
        Label1->setText(progressText(n, filesize_));
    });
    connect(client_.get(), &net::FtpClient::stateChanged, this, &feltoltes::onStateChanged);
    place();
    Timer1->start();
    watchdog->start();
    return true;
}

// Puts the window at the main window's lower right. In a main window 1200 pixels wide the left
// offset is 1200 - 460 - 7 = 733; below level kFullWidthBelow the width becomes 1193 and the
// offset 0. Without a main window only the size is set.
void feltoltes::place() {
    resize(kOwnWidth, sizeHint().height());
    QMainWindow *w = mainWindow();
    if (!w)
        return;
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const int innerWidth = w->width();
    const int innerHeight = w->height();
    int left = innerWidth - width() - 7;
    const int top = innerHeight - height() - 24;
    if (globals().alk_jog < kFullWidthBelow) {
        // As wide as the main window less 7 pixels. Widened from where it stood it would
        // reach past the main window's right edge, its button out of sight; it keeps the
        // same 7-pixel margin on the right instead.
        resize(innerWidth - 7, height());
        left = innerWidth - width() - 7;
    }
    // A main window smaller than this one would give negative offsets; raised to 0, they keep the
    // upper left corner inside it.
    move(origin + QPoint(std::max(left, 0), std::max(top, 0)));
}

// Runs from the hidden button's click and, on a retry, straight from onWatchdog(). The direct call
// matters: the button may still be disabled from the first start, and Qt ignores click() on a
// disabled button.
void feltoltes::start() {
    if (!client_ || finished())
        return;
    cmdGetFiles->setEnabled(false);
    const FtpSettings s = readFtpSettings();
    if (!s.passwordProblem.isEmpty())
        ui::message(QStringLiteral("Az FTP jelszó nem olvasható: ") + s.passwordProblem,
                    ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Hiba"));
    lblStatus->setText(QStringLiteral("Kapcsolódás..."));
    client_->connectTo({s.host, s.port, s.user, s.password, true});
}

void feltoltes::onDone(net::FtpClient::Method method, int code, const QString &text) {
    if (finished())
        return;
    using M = net::FtpClient::Method;
    if (code == 0) {
        switch (method) {
        case M::Connect:
            lblStatus->setText(QStringLiteral("Fájl feltöltés..."));
            client_->put(forras_, cel_);
            break;
        case M::Put:
            client_->disconnectFrom();
            // The close does not wait for the Disconnect report, so a server slow to answer cannot
            // hold the window open.
            Timer2->start();
            break;
        case M::Disconnect:
            cmdGetFiles->setEnabled(true);
            lblStatus->setText(QStringLiteral("Várakozás..."));
            break;
        case M::None:
            break;
        }
        return;
    }
    lblStatus->setText(QStringLiteral("Aszinkron hiba: %1 %2").arg(code, 10).arg(text));
    tellFailure(text);
    if (finished())
        return;
    if (method != M::Connect)
        client_->disconnectFrom();
    else
        cmdGetFiles->setEnabled(true);
    done(int(std::min<qint64>(sent_, INT_MAX)));
}

void feltoltes::onStateChanged() {
    // Once a failure is being told, the window only waits to close.
    if (finished() || !client_ || failureTold_)
        return;
    const QString text = client_->stateText();
    lblStatus->setText(text);
    // Failure is recognised by wording: a state text with "hiba" in it, in capitals or not, ends
    // the upload. Rewording the client's states changes what counts as an error here.
    if (text.contains(QLatin1String("hiba"), Qt::CaseInsensitive)) {
        tellFailure(text);
        if (!finished())
            done(int(std::min<qint64>(sent_, INT_MAX)));
    }
}

void feltoltes::tellFailure(const QString &reason) {
    // The window closes right after a failure: the operator must learn that the file did not
    // arrive, and why.
    if (failureTold_)
        return;
    // Set before the box is shown, so that a report arriving while it is open does not open a
    // second one.
    failureTold_ = true;
    ui::message(QStringLiteral("A fájl feltöltése nem sikerült: ") + reason, ui::Icon::Exclamation,
                ui::Buttons::Ok, QString());
}

void feltoltes::onWatchdog() {
    if (finished())
        return;
    // previous_ starts at 1 and sent_ at 0, so the first check, after 60 seconds, only records the
    // 0; if still no byte has gone out, the question comes at 120 seconds. Any difference counts
    // as progress, even a smaller count after a restart.
    if (sent_ != previous_) {
        previous_ = sent_;
        return;
    }
    // No byte went out since the previous check.
    if (ui::message(QStringLiteral("A feltöltés megállt. Újra próbálkozzam?"), ui::Icon::Question,
                    ui::Buttons::YesNo, QString()) == ui::Answer::Yes &&
        !finished()) {
        client_->disconnectFrom();
        start();
    }
}

// May run more than once: the second time the timers are already stopped and client_ is empty.
void feltoltes::stop() {
    Timer1->stop();
    Timer2->stop();
    watchdog->stop();
    if (client_) {
        // The signals are cut first, so that the disconnect below cannot report into a window that
        // is closing.
        client_->disconnect(this);
        if (client_->state() != net::FtpClient::State::Disconnected)
            client_->disconnectFrom();
        // It may be reporting right now: it goes once its report has ended.
        client_.release()->deleteLater();
    }
}

void feltoltes::closing() { stop(); }

} // namespace tez

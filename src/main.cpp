// The program `tezdesk`: start-up in its fixed order, then the event loop until the shutdown
// routine ends the process. The program reads no command line.
#include "classes/catalog.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "embedded/standins.h"
#include "forms/tezdesk_program.h"
#include "platform/ado/connection.h"
#include "platform/ui/qtport.h"
#include "platform/ui/translation.h"

#include <QApplication>

#include <cstdlib>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifndef TEZ_VERSION
#define TEZ_VERSION "0.0.0"
#endif

namespace {

using namespace tez;

#ifdef Q_OS_UNIX
// The session ending the program (SIGTERM, SIGHUP, SIGINT) ends it like any other end: through
// the quit seam, so the shutdown routine runs once start-up has installed it. The signal only
// writes a byte; the event loop does the rest.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[0], &b, 1);
}

void endOnSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        char b;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[1], &b, 1);
        notifier->setEnabled(false);
        quitProgram();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &sa, nullptr);
}
#else
void endOnSignals() {}
#endif

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tezdesk"));
    QApplication::setApplicationVersion(QStringLiteral(TEZ_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts (edit menus, standard dialogs) in Hungarian when its translation is found.
    ui::installQtTranslation();

    endOnSignals();
    ui::QtPort port;
    ui::setPort(&port);

    // The stand-ins of the server's procedures serve the connections that reach the embedded
    // SQLite databases; a SQL Server connection calls the server's own.
    embedded::registerStandIns(*globals().poconn, catalog::Database::Tool);
    embedded::registerStandIns(*globals().poconntgame, catalog::Database::TGame);
    embedded::registerStandIns(*globals().poconntglobal, catalog::Database::TGlobal);

    // Lives on this frame: the process ends inside the shutdown routine, past every destructor.
    TezdeskProgram program(QStringLiteral(TEZ_VERSION));
    if (program.run() != StartupResult::EventLoop)
        return EXIT_SUCCESS;
    app.exec();
    // The loop only ends through the shutdown routine, which ends the process; should it end
    // otherwise, the shutdown still runs.
    quitProgram();
    return EXIT_SUCCESS;
}

#include "classes/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tez {

namespace {
Globals g_globals;
}

Globals &globals() { return g_globals; }

void resetGlobals() { g_globals = Globals{}; }

QString programFolder() {
    const QByteArray home = qgetenv("TEZDESK_HOME");
    QString dir;
    if (!home.isEmpty())
        dir = QString::fromLocal8Bit(home);
    else if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QDir::currentPath();
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

} // namespace tez

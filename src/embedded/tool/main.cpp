// tezdesk-demo <folder> [--force]
//
// Builds the demo into <folder>: the tool database, TGame, TGlobal and the chat log TLOG0 as
// SQLite files with sample rows, and the settings file tezdesk.xml pointing at them. Prints
// the login of the staff member of the highest level with its new random password. An
// existing demo is replaced only with --force.
#include "embedded/demo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

int usage() {
    std::fprintf(stderr, "Használat: tezdesk-demo <mappa> [--force]\n"
                         "  --force  a mappában lévő bemutató felülírása\n");
    return 2;
}

// The program the demo is for: beside this builder, or where the build puts it
// (build/src/tezdesk beside build/src/embedded/tool/tezdesk-demo); its name alone when it is
// in neither place.
QString programPath() {
    const QDir here(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("tezdesk.exe");
#else
    const QString name = QStringLiteral("tezdesk");
#endif
    for (const QString &candidate : {here.filePath(name), here.filePath(QStringLiteral("../../") + name)}) {
        const QFileInfo f(candidate);
        if (f.isFile() && f.isExecutable())
            return QDir::toNativeSeparators(f.canonicalFilePath());
    }
    return name;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString folder;
    bool force = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--force")) force = true;
        else if (arg.startsWith(QLatin1Char('-')) || !folder.isEmpty()) return usage();
        else folder = arg;
    }
    if (folder.isEmpty()) return usage();

    try {
        const auto demo = tez::embedded::buildDemo(folder, force);
        const QByteArray where = QDir::toNativeSeparators(demo.files.folder).toLocal8Bit();
        std::printf("A bemutató elkészült: %s\n", where.constData());
        std::printf("Belépés: %s / %s\n", demo.adminLogin.toLocal8Bit().constData(),
                    demo.adminPassword.toLocal8Bit().constData());
        std::printf("(A jelszót a program sehol nem tárolja, csak a kivonatát; jegyezd fel.)\n");
        std::printf("Indítás: TEZDESK_HOME=\"%s\" %s\n", where.constData(),
                    programPath().toLocal8Bit().constData());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tezdesk-demo: %s\n", e.what());
        if (!force) std::fprintf(stderr, "(Meglévő bemutató felülírása: --force)\n");
        return 1;
    }
}

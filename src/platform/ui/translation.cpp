/*
 * Lists the folders to search and installs the first Qt translation that loads from one of them,
 * leaving the translator owned by the application object.
 */
#include "platform/ui/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace tez::ui {

QStringList qtTranslationFolders() {
    const QString exe = QCoreApplication::applicationDirPath();
    return {exe, QDir(exe).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString installQtTranslation(const QStringList &folders) {
    auto *app = QCoreApplication::instance();
    if (!app) return QString();
    for (const QString &folder : folders) {
        if (folder.isEmpty()) continue;
        auto *t = new QTranslator(app);
        if (t->load(QStringLiteral("qtbase_hu"), folder) && QCoreApplication::installTranslator(t))
            return folder;
        // Otherwise each failed attempt would stay a child of the application until exit.
        delete t;
    }
    return QString();
}

} // namespace tez::ui

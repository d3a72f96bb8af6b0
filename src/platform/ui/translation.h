// Qt's own texts in Hungarian: the standard dialogs' buttons, the text boxes' edit menus and
// the like come from Qt's Hungarian translation (qtbase_hu.qm), installed once at start-up.
#pragma once

#include <QString>
#include <QStringList>

namespace tez::ui {

// Where qtbase_hu.qm is looked for, in this order: beside the executable (as shipped on
// Windows), its translations/ subfolder, then Qt's own translations folder.
QStringList qtTranslationFolders();

// Installs the first qtbase_hu.qm found in `folders` into the application; the folder it
// came from, or "" when none was found (Qt's English texts stay, the message boxes' buttons
// are Hungarian anyway).
QString installQtTranslation(const QStringList &folders = qtTranslationFolders());

} // namespace tez::ui

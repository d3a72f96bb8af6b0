// The menu builder `menu_epites`: the main window's menu bar from the tool database's
// menu_main (pads) and menu_sub (bars) rows allowed to the staff member's access level
// alk_jog. Pads stand in ascending id, the bars of a pad in ascending numeric menubar; a bar
// whose pad is not allowed is not built. Each bar runs its stored command (parancs.h) when
// chosen, its errors going to the error handler.
//
// Notations: `billentyu` is a key sequence as Qt reads it ("Ctrl+F", "CTRL+SHIFT+F1",
// "Alt+X"); `ikon` beginning with "_" names a picture of the style, by the name of
// QStyle::StandardPixmap with or without "SP_" ("_SP_DialogOpenButton", "_TrashIcon"), any
// other text is a picture file inside the program folder, named relative to it (folders
// parted by "\" or "/"; an absolute, network or drive path, or one with "..", is
// refused). Prompts mark their hot letter with Qt's "&" ("&&" for the character); a prompt
// that holds the earlier program's marker "\<" is read in that notation, where "&" is a
// character.
#pragma once

#include "programs/parancs.h"
#include "programs/tooldata.h"

#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <optional>

class QMenuBar;

namespace tez {

// Builds into the main window's menu bar (nothing without a main window).
void menu_epites();
// Builds into a menu bar from these rows; the bars run their commands through `targets`.
void menu_epites(QMenuBar &bar, const ToolData &data, const parancs::Targets &targets);

// The notations, for the builder and its tests. nullopt when the text names nothing usable.
std::optional<QKeySequence> menuKey(const QString &billentyu);
// menuPicture gives in `why` (when given) what is wrong with a text that names nothing.
std::optional<QIcon> menuPicture(const QString &ikon, QString *why = nullptr);
// A prompt in Qt's notation: as it stands, or, when it holds "\<", with that marker made
// "&" and each plain "&" doubled.
QString menuPrompt(const QString &nev);

} // namespace tez

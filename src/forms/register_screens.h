// The screens the program opens by name (stored commands, the toolbar, other screens): one
// line each in register_screens.cpp, naming the screen and how it opens. Their names and
// arguments are declared in classes/screens.cpp for the stored-command checker; a declared
// screen without a line here answers that it is not available yet.
#pragma once

class QWidget;

namespace tez {

// Sets the opener of every screen of the table in the program's screen registry; the
// screens open over `owner` (the main window).
void registerScreens(QWidget *owner);
// Takes the openers away again (the program is ending).
void unregisterScreens();

} // namespace tez

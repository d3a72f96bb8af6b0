// The program's main window as the toolbar routines and the menu builder reach it. Start-up
// sets it once the window exists; until then (and in tests that set none) there is none.
#pragma once

class QMainWindow;

namespace tez {

void setMainWindow(QMainWindow *w);
QMainWindow *mainWindow();

} // namespace tez

// The program's main window: maximised, the background picture images/wallpaper.jpg of the
// program folder, the caption "tezdesk " + version (start-up sets it), the menu bar that the
// menu builder fills and a status bar that the environment keeps hidden. Its close box ends
// the program through the quit seam (the shutdown routine once start-up has installed it).
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>

namespace tez {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Shows the window maximised with its background picture (none when the file is missing).
    void showMaximisedWithWallpaper();
    // The picture's path in the program folder.
    static QString wallpaperPath();
    // images/<name> of the program folder; a program folder set apart from the executable (a
    // demo folder) without its own uses the one installed beside the executable.
    static QString picturePath(const QString &name);
    // A file of the program's own below the program folder (such as "graphics/working.gif"),
    // found the same way.
    static QString programFile(const QString &relative);
    // The program's icon, images/default.ico and default.png (null when both are missing).
    static QIcon programIcon();
    bool hasWallpaper() const { return !wallpaper_.isNull(); }

    // Eats the key presses that wait to be read, so that a key typed ahead reaches no window.
    static void discardTypeAhead();

    // Empties the menu bar and hides it until the menu builder runs.
    void clearMenuBar();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPixmap wallpaper_;
};

} // namespace tez

#include "forms/main_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "classes/errors.h"
#include "classes/globals.h"
#include "programs/kilepes.h"
#include "programs/sets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>

namespace tez {

namespace {

// The desktop under the screens: the picture scaled to cover the whole area.
class Desktop : public QWidget {
public:
    Desktop(const QPixmap *picture, QWidget *parent) : QWidget(parent), picture_(picture) {
        setObjectName(QStringLiteral("desktop"));
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (picture_->isNull())
            return;
        QPainter p(this);
        const QPixmap scaled = picture_->scaled(size(), Qt::KeepAspectRatioByExpanding,
                                                Qt::SmoothTransformation);
        p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    }

private:
    const QPixmap *picture_;
};

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("tezdesk"));
    setCentralWidget(new Desktop(&wallpaper_, this));
    menuBar()->setObjectName(QStringLiteral("menubar"));
    statusBar()->setObjectName(QStringLiteral("statusbar"));
    statusBar()->setVisible(environment().statusBar);
}

QString MainWindow::wallpaperPath() { return picturePath(QStringLiteral("wallpaper.jpg")); }

QString MainWindow::picturePath(const QString &name) {
    return programFile(QStringLiteral("images/") + name);
}

QString MainWindow::programFile(const QString &file) {
    const QString own = QDir(programFolder()).filePath(file);
    if (QFileInfo::exists(own) || !QCoreApplication::instance())
        return own;
    return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

namespace {

class KeyEater : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *e) override {
        return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
               e->type() == QEvent::ShortcutOverride;
    }
};

} // namespace

void MainWindow::discardTypeAhead() {
    KeyEater eater;
    qApp->installEventFilter(&eater);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&eater);
}

QIcon MainWindow::programIcon() {
    QIcon icon;
    // The icon file carries the small sizes drawn for them; the PNG is the large one.
    for (const char *name : {"default.ico", "default.png"})
        if (const QString path = picturePath(QString::fromLatin1(name)); QFileInfo::exists(path))
            icon.addFile(path);
    return icon;
}

void MainWindow::showMaximisedWithWallpaper() {
    wallpaper_ = QPixmap(wallpaperPath());
    statusBar()->setVisible(environment().statusBar);
    // Without a window manager (a bare X server, a kiosk session) maximising does nothing:
    // the window takes the screen's free area itself first.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
    centralWidget()->update();
}

void MainWindow::clearMenuBar() {
    menuBar()->clear();
    menuBar()->hide();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Once the shutdown routine runs, the window closes with everything else.
    if (kilepesStarted()) {
        event->accept();
        return;
    }
    event->ignore();
    quitProgram();
}

} // namespace tez

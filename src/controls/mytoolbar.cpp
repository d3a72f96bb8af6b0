#include "controls/mytoolbar.h"

#include "classes/errors.h"
#include "classes/screens.h"
#include "controls/mainwindow.h"

#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace tez {

namespace {

QPointer<QMainWindow> g_main;
mytoolbar *g_tbar = nullptr;

QFrame *separatorShape(QWidget *parent, const QString &name) {
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QToolButton *button(QWidget *parent, const QString &name, const QString &caption, const QIcon &icon) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);  // the picture left of the caption
    return b;
}

} // namespace

void setMainWindow(QMainWindow *w) { g_main = w; }
QMainWindow *mainWindow() { return g_main; }

mytoolbar::mytoolbar(QWidget *parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("tbar"));
    setWindowTitle(QStringLiteral("Eszközök"));
    // The icons folder with the original pictures is not part of the program; the style's
    // pictures of the same roles stand in for find.bmp and quit.bmp.
    cmdFiokok = button(this, QStringLiteral("cmdFiokok"), QStringLiteral("  Fiókok kezelése  "),
                       style()->standardIcon(QStyle::SP_FileDialogContentsView));
    Shape1 = separatorShape(this, QStringLiteral("Shape1"));
    cmdKilepes = button(this, QStringLiteral("cmdKilepes"), QStringLiteral("  Kilépés"),
                        style()->standardIcon(QStyle::SP_DialogCloseButton));
    Shape4 = separatorShape(this, QStringLiteral("Shape4"));
    addWidget(cmdFiokok);
    addWidget(Shape1);
    addWidget(cmdKilepes);
    addWidget(Shape4);
    connect(cmdFiokok, &QToolButton::clicked, this, &mytoolbar::onFiokok);
    connect(cmdKilepes, &QToolButton::clicked, this, [] { quitProgram(); });
}

void mytoolbar::setButtonsEnabled(bool on) {
    buttons_enabled_ = on;
    cmdFiokok->setEnabled(on);
    cmdKilepes->setEnabled(on);
    emit buttonsSwitched(on);
}

void mytoolbar::disable_buttons() { setButtonsEnabled(false); }
void mytoolbar::enable_buttons() { setButtonsEnabled(true); }

void mytoolbar::onFiokok() {
    QPointer<mytoolbar> self(this);
    disable_buttons();
    guard(QStringLiteral("MYTOOLBAR.CMDFIOKOK.CLICK"), [] { screens().open(QStringLiteral("fiokok")); });
    // The screen may have released the toolbar (a stored command can).
    if (self)
        enable_buttons();
}

mytoolbar *tbar() { return g_tbar; }

void create_toolbar() {
    dispose_toolbar();
    QMainWindow *w = mainWindow();
    g_tbar = new mytoolbar(w);
    QObject::connect(g_tbar, &QObject::destroyed, [t = g_tbar] {
        if (g_tbar == t)
            g_tbar = nullptr;
    });
    if (w)
        w->addToolBar(Qt::TopToolBarArea, g_tbar);
    g_tbar->show();
}

void hide_toolbar() {
    if (g_tbar)
        g_tbar->hide();
}

void show_toolbar() {
    if (g_tbar)
        g_tbar->show();
}

void dispose_toolbar() {
    mytoolbar *t = g_tbar;
    if (!t)
        return;
    g_tbar = nullptr;
    t->hide();
    if (QMainWindow *w = mainWindow())
        w->removeToolBar(t);
    // Later, so that a button of the toolbar may be the one that asked for it.
    t->deleteLater();
}

} // namespace tez

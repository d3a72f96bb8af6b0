#include "forms/screen.h"

#include "classes/globals.h"
#include "controls/mycontrols.h"
#include "controls/mytoolbar.h"
#include "forms/fitscreen.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace tez {

namespace {
// Modal screens made and not yet closed: a screen opened from a screen (a child, the item
// lookup) closes with its caller still up, and the toolbar stays off until the last one goes.
int g_openModalScreens = 0;
} // namespace

int Screen::openModalScreens() { return g_openModalScreens; }

Screen::Screen(const QString &name, const QString &caption, Frame frame, QWidget *parent,
               Modality modality)
    : QDialog(parent), modeless_(modality == Modality::Modeless) {
    setObjectName(name);
    setWindowTitle(ui::shownTitle(caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint;
    if (frame == Frame::Resizable)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setModal(!modeless_);
    setWindowIcon(programIcon());
    // While a screen is up the toolbar opens nothing beside it; a modeless one lets the staff
    // member go on working.
    if (!modeless_) {
        ++g_openModalScreens;
        if (mytoolbar *t = tbar())
            t->disable_buttons();
    }
}

Screen::~Screen() {
    // The derived destructor has finished the screen; this only keeps the toolbar usable
    // when one did not (its own closing steps can no longer run here).
    finish();
}

void Screen::finish() {
    if (finished_)
        return;
    finished_ = true;
    if (!modeless_ && --g_openModalScreens == 0)
        if (mytoolbar *t = tbar())
            t->enable_buttons();
    closing();
}

void Screen::done(int result) {
    finish();
    QDialog::done(result);
}

void Screen::setVisible(bool visible) {
    if (visible && !isVisible() && !keepRunning_)
        fitToScreen(*this);
    if (keepRunning_)
        QWidget::setVisible(visible);  // not QDialog's, which would end the modal run
    else
        QDialog::setVisible(visible);
}

void Screen::hiddenWhile(const std::function<void()> &during) {
    const bool shown = isVisible();
    if (shown) {
        keepRunning_ = true;
        hide();
        keepRunning_ = false;
    }
    during();
    if (shown && !finished_) {
        keepRunning_ = true;
        show();
        keepRunning_ = false;
        raise();
        activateWindow();
    }
}

void Screen::showModal(ui::Port &port) {
    port.execModal(*this);
    // A port that returns with the screen still up (a test's script) closes it here.
    if (!finished_)
        done(QDialog::Rejected);
}

bool Screen::refusedBelow(int level) {
    if (globals().alk_jog >= level)
        return false;
    ui::message(QStringLiteral("Ehhez nincs jogosultságod!"), ui::Icon::Exclamation,
                ui::Buttons::Ok, QString());
    return true;
}

QIcon Screen::programIcon() {
    // The program folder's picture, else the one installed beside the executable, else the
    // application's own.
    const QString name = QStringLiteral("images/default.ico");
    for (const QString &folder :
         {programFolder(), QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QString()}) {
        const QString path = QDir(folder).filePath(name);
        if (!folder.isEmpty() && QFileInfo::exists(path))
            return QIcon(path);
    }
    return QApplication::windowIcon();
}

mycommandbutton *Screen::closeButton() {
    auto *b = new mycommandbutton(QStringLiteral("Bezárás"), this);
    b->setObjectName(QStringLiteral("cmdBezaras"));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, &QDialog::reject);
    return b;
}

bool screenFlag(const ScreenArgs &args, std::size_t i, bool otherwise) {
    return i < args.size() && args[i].type() == CellType::Bool ? args[i].boolean() : otherwise;
}

std::int32_t screenNumber(const ScreenArgs &args, std::size_t i, std::int32_t otherwise) {
    if (i >= args.size())
        return otherwise;
    const auto n = args[i].toInt64();
    return n ? std::int32_t(*n) : otherwise;
}

QString screenText(const ScreenArgs &args, std::size_t i, const QString &otherwise) {
    return i < args.size() && args[i].type() == CellType::Text
               ? QString::fromStdString(args[i].toString())
               : otherwise;
}

} // namespace tez

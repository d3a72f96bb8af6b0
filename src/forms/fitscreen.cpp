#include "forms/fitscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tez {

void fitToScreen(QWidget &window, const QRect &available) {
    if (available.isEmpty())
        return;
    // Before the first show the window system has not framed the window yet: the title bar
    // and the borders are reckoned from the style.
    const QStyle *style = window.style();
    const int border = std::max(4, style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window));
    const int title = std::max(24, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    const QSize room(available.width() - 2 * border, available.height() - title - border);
    const QSize now = window.size();
    if (now.width() <= room.width() && now.height() <= room.height())
        return;
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    if (least.width() > room.width() || least.height() > room.height()) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    window.resize(now.boundedTo(room));
    // Centred in the area, as a window opening there is.
    const QSize framed(window.width() + 2 * border, window.height() + title + border);
    window.move(available.topLeft() + QPoint((available.width() - framed.width()) / 2,
                                             (available.height() - framed.height()) / 2));
}

void fitToScreen(QWidget &window) {
    const QWidget *near = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen *screen = near && near->screen() ? near->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        fitToScreen(window, screen->availableGeometry());
}

} // namespace tez

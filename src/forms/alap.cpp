#include "forms/alap.h"

#include "classes/globals.h"
#include "platform/dwm/dwm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tez {

CreditPicture::CreditPicture(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CreditPicture::setPicture(const QPixmap &p) {
    picture_ = p;
    updateGeometry();
    update();
}

QRect CreditPicture::pictureRect() const {
    if (picture_.isNull())
        return {};
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QSize CreditPicture::sizeHint() const {
    return picture_.isNull() ? QSize(400, 300) : picture_.size().boundedTo(QSize(800, 600));
}

void CreditPicture::paintEvent(QPaintEvent *) {
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(pictureRect(), picture_);
}

void extendGlassFrame(QWidget &window) {
    // Only the composition turns black into glass: elsewhere the window keeps its colours.
    if (!dwm::supported())
        return;
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::black);
    window.setPalette(p);
    window.setAutoFillBackground(true);
    dwm::extendFrameIntoClientArea(quintptr(window.winId()), {150, 20, 50, 50});
}

QString alap::picturePath() {
    const QString name = QStringLiteral("images/credit.png");
    const QString own = QDir(programFolder()).filePath(name);
    if (QFileInfo::exists(own) || !QCoreApplication::instance())
        return own;
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    return QFileInfo::exists(installed) ? installed : own;
}

alap::alap(QWidget *parent)
    : Screen(QStringLiteral("alap"), QStringLiteral("Alap"), Frame::Resizable, parent) {
    Image1 = new CreditPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPicture(QPixmap(picturePath()));
    cmdBezaras = closeButton();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdBezaras);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1, 1);
    layout->addLayout(buttons);
}

bool alap::opening() {
    extendGlassFrame(*this);
    cmdBezaras->setFocus();
    return true;
}

} // namespace tez

#include "platform/ui/qtport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace tez::ui {

namespace {

// The window that owns a box or a prompt: the application's main window, which lives as long
// as the program, else none. Never the active window as such: that may be a window that
// deletes itself while the box runs (the update check closes on its timer, a screen may be
// closed by a timer during the box's own loop), and a window deletes its children with it.
QWidget *ownerWindow() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(top) && top->isVisible() &&
            !top->testAttribute(Qt::WA_DeleteOnClose))
            return top;
    return nullptr;
}

// Gives the keyboard back when a modal window closes: to the modal window still up beneath
// it, else to the window that had it before, else to the application's main window. A window
// manager would do this; without one the keyboard would stay with nobody and the main
// window's hot keys would need a click first.
class KeyboardReturn {
public:
    KeyboardReturn() : before_(QApplication::activeWindow()) {}
    ~KeyboardReturn() {
        QWidget *w = QApplication::activeModalWidget();
        if (!w && before_ && before_->isVisible()) w = before_;
        if (!w) {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<QMainWindow *>(top) && top->isVisible()) {
                    w = top;
                    break;
                }
        }
        if (w && !w->isActiveWindow()) w->activateWindow();
    }
    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

private:
    QPointer<QWidget> before_;
};

QMessageBox::Icon boxIcon(Icon i) {
    switch (i) {
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
    QMessageBox::StandardButton escape;
};

ButtonSet buttonSet(Buttons b) {
    using M = QMessageBox;
    switch (b) {
    case Buttons::Ok: return {M::Ok, M::Ok, M::Ok};
    case Buttons::OkCancel: return {M::Ok | M::Cancel, M::Ok, M::Cancel};
    case Buttons::YesNo: return {M::Yes | M::No, M::Yes, M::No};
    case Buttons::YesNoCancel: return {M::Yes | M::No | M::Cancel, M::Yes, M::Cancel};
    case Buttons::RetryCancel: return {M::Retry | M::Cancel, M::Retry, M::Cancel};
    case Buttons::AbortRetryIgnore: return {M::Abort | M::Retry | M::Ignore, M::Abort, M::Ignore};
    }
    return {M::Ok, M::Ok, M::Ok};
}

// The buttons speak Hungarian whether or not Qt's translation was found, each with its hot
// letter: in a message box the letter alone presses the button.
QString buttonText(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("&Mégse");
    case QMessageBox::Yes: return QStringLiteral("&Igen");
    case QMessageBox::No: return QStringLiteral("&Nem");
    case QMessageBox::Retry: return QStringLiteral("&Újra");
    case QMessageBox::Abort: return QStringLiteral("&Megszakítás");
    case QMessageBox::Ignore: return QStringLiteral("M&ellőzés");
    default: return QString();
    }
}

Answer answerOf(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
    }
}

// Ends a wait at the first key or click, which it swallows.
class WaitBreaker : public QObject {
public:
    explicit WaitBreaker(QEventLoop &loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            loop_.quit();
            return true;
        default: return false;
        }
    }

private:
    QEventLoop &loop_;
};

// The wait notice: a label that tells when it has been painted on an exposed window, that
// is, when the operator can see it.
class WaitLabel : public QLabel {
public:
    // Forgets earlier paints: the next one on an exposed window counts.
    void expectPaint() { painted_ = false; }

    // Runs the event loop (no user input) until the label has been painted on its exposed
    // window, for at most `ms` milliseconds: a window system that never maps it (a locked
    // screen) does not hold the step up for longer.
    void waitUntilPainted(int ms) {
        if (painted_) return;
        QEventLoop loop;
        loop_ = &loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(ms);
        // Exposed but not painted (an expose that brought no paint): paint it now.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, this, [this] {
            if (!painted_ && exposed()) repaint();
        });
        poll.start(10);
        if (!painted_) loop.exec(QEventLoop::ExcludeUserInputEvents);
        loop_ = nullptr;
    }

    bool exposed() const { return windowHandle() && windowHandle()->isExposed(); }

protected:
    void paintEvent(QPaintEvent *e) override {
        QLabel::paintEvent(e);
        if (!exposed()) return;
        painted_ = true;
        if (loop_) loop_->quit();
    }

private:
    bool painted_ = false;
    QEventLoop *loop_ = nullptr;
};

// How long a long step waits at most for its notice to show.
constexpr int kNoticeShowMs = 2000;

} // namespace

QtPort::QtPort() = default;

QtPort::~QtPort() {
    if (QCoreApplication::instance()) delete notice_.data();
}

Answer QtPort::message(const QString &text, Icon icon, Buttons buttons, const QString &title,
                       int timeoutSeconds) {
    const ButtonSet set = buttonSet(buttons);
    KeyboardReturn keyboard;
    // On the heap and watched: should its owner go after all, the box goes with it and the
    // run ends with the cancelling answer instead of freeing a frame's object.
    QPointer<QMessageBox> box =
        new QMessageBox(boxIcon(icon), shownTitle(title), text, set.buttons, ownerWindow());
    // Texts carry server messages and names from the databases: shown as they are, never
    // read as markup.
    box->setTextFormat(Qt::PlainText);
    for (QAbstractButton *b : box->buttons())
        if (const QString t = buttonText(box->standardButton(b)); !t.isEmpty()) b->setText(t);
    box->setDefaultButton(set.first);
    box->setEscapeButton(set.escape);
    bool timedOut = false;
    if (timeoutSeconds > 0) {
        QMessageBox *shown = box;
        QTimer::singleShot(timeoutSeconds * 1000, shown, [&timedOut, shown] {
            timedOut = true;
            shown->done(QDialog::Rejected);
        });
    }
    box->exec();
    if (!box) return answerOf(set.escape);
    const std::unique_ptr<QMessageBox> owned(box.data());
    if (timedOut) return Answer::TimedOut;
    QAbstractButton *clicked = box->clickedButton();
    if (!clicked) return answerOf(set.escape);
    return answerOf(box->standardButton(clicked));
}

std::optional<QString> QtPort::prompt(const QString &title, const QString &label,
                                      const QString &defaultText) {
    KeyboardReturn keyboard;
    QPointer<QInputDialog> dialog = new QInputDialog(ownerWindow());
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(shownTitle(title));
    dialog->setLabelText(label);
    if (auto *l = dialog->findChild<QLabel *>()) l->setTextFormat(Qt::PlainText);
    dialog->setTextValue(defaultText);
    const int result = dialog->exec();
    if (!dialog) return std::nullopt;
    const std::unique_ptr<QInputDialog> owned(dialog.data());
    if (result != QDialog::Accepted) return std::nullopt;
    return dialog->textValue();
}

void QtPort::showWait(const QString &text) {
    if (!notice_) {
        auto *l = new WaitLabel;
        l->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus);
        l->setAttribute(Qt::WA_ShowWithoutActivating);
        l->setFocusPolicy(Qt::NoFocus);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setMargin(8);
        l->setObjectName(QStringLiteral("waitNotice"));
        l->setTextFormat(Qt::PlainText);
        notice_ = l;
    }
    notice_->setText(text);
    notice_->adjustSize();
    // The top right corner of the active window, or of the screen.
    QRect area;
    if (QWidget *w = QApplication::activeWindow())
        area = w->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) notice_->move(area.right() - notice_->width() - 16, area.top() + 16);
    auto *label = static_cast<WaitLabel *>(notice_.data());
    label->expectPaint();
    notice_->show();
    notice_->raise();
    if (label->exposed()) notice_->repaint();
    // On the screen before the long step that follows keeps the event loop busy: a new
    // window is mapped by the window system some time after show(), and a paint before
    // that shows nothing.
    label->waitUntilPainted(kNoticeShowMs);
}

void QtPort::waitFor(const QString &text, int ms) {
    showWait(text);
    QEventLoop loop;
    WaitBreaker breaker(loop);
    qApp->installEventFilter(&breaker);
    QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&breaker);
    clearWait();
}

void QtPort::clearWait() {
    if (notice_) notice_->hide();
}

int QtPort::execModal(QDialog &dialog) {
    KeyboardReturn keyboard;
    return dialog.exec();
}

QString QtPort::waitText() const {
    return notice_ && notice_->isVisible() ? notice_->text() : QString();
}

} // namespace tez::ui

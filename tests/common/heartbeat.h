// A timer that fires every 20 ms on the test's event loop and keeps the longest gap between
// two of its ticks (or since the last one): a gap much longer than its interval means that
// something held the event loop up.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace testloop {

class Heartbeat {
public:
    explicit Heartbeat(QObject *owner) : timer_(new QTimer(owner)) {
        timer_->setInterval(20);
        QObject::connect(timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_->start();
    }
    ~Heartbeat() { delete timer_; }
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    qint64 longestGapMs() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    QTimer *timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Runs the event loop until `done()` holds, at most `ms` milliseconds; false when it did not.
template <class Done>
bool runUntil(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop pause;
        QTimer::singleShot(5, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

} // namespace testloop

// SPDX-License-Identifier: GPL-3.0-or-later

// Races of our own kinds, which the ThreadSanitizer run must still report
// with tests/sanitizer/tsan.supp in force: one case a run, named on the
// command line. Built only with -DTERVALO_SANITIZE_THREAD=ON.

#include "common/ThreadHandOff.h"

#include <QApplication>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstring>

namespace {

int shared = 0; // what every case races on

// A slot on the window's thread and a QThread.
int slotAgainstThread(QApplication& app)
{
    QThread* worker = QThread::create([] { ++shared; });
    worker->start();
    QTimer::singleShot(0, &app, [&] {
        ++shared;
        worker->wait();
        app.quit();
    });
    const int rc = app.exec();
    delete worker;
    return rc;
}

// A widget painted by Qt, and a task of Qt's own thread pool.
class Painted : public QWidget
{
  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        ++shared;
    }
};

int paintAgainstPool(QApplication& app)
{
    Painted window;
    window.show();
    QThreadPool::globalInstance()->start([] { ++shared; });
    QTimer::singleShot(0, &app, [&] {
        window.grab(); // paints it whether or not a screen shows it
        QThreadPool::globalInstance()->waitForDone();
        app.quit();
    });
    return app.exec();
}

// A queued call handed over, and the sender writing after it was queued: what
// the hand-over marks must not cover.
int writeAfterHandOff()
{
    QThread worker;
    QObject receiver;
    receiver.moveToThread(&worker);
    worker.start();
    static std::atomic<bool> ran{false}; // relaxed: orders nothing
    tervalo::callQueued(&receiver, [] {
        ++shared;
        ran.store(true, std::memory_order_relaxed);
    });
    ++shared;
    while (!ran.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    worker.quit();
    worker.wait();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const char* which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "slot-against-thread") == 0)
        return slotAgainstThread(app);
    if (std::strcmp(which, "paint-against-pool") == 0)
        return paintAgainstPool(app);
    if (std::strcmp(which, "write-after-hand-off") == 0)
        return writeAfterHandOff();
    return 2;
}

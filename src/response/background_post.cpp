#include "response/background_post.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <thread>

namespace murmuro {

BackgroundPost::BackgroundPost(QWidget* window, QWidget* panel) : QObject(window), window_(window), panel_(panel)
{
    window_->installEventFilter(this);
}

void BackgroundPost::run(const std::function<void()>& work)
{
    busy_ = true;
    // Its message whole: a desktop font wider than the design's widens the panel about its centre.
    for (QLabel* label : panel_->findChildren<QLabel*>()) {
        const int more = label->sizeHint().width() - label->width();
        if (more > 0) {
            label->resize(label->width() + more, label->height());
            panel_->setGeometry(panel_->x() - more / 2, panel_->y(), panel_->width() + more, panel_->height());
        }
    }
    panel_->show();
    panel_->raise();

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Painting, timers and the desktop's requests go on; keys and clicks wait until the work is done.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();

    panel_->hide();
    busy_ = false;
    if (closeWanted_) {
        closeWanted_ = false;
        QTimer::singleShot(0, window_, [w = window_] { w->close(); });
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool BackgroundPost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close && busy_) {
        // The reports come first: the window closes once they are posted (or kept for the agent).
        event->ignore();
        closeWanted_ = true;
        return true;
    }
    return false;
}

} // namespace murmuro

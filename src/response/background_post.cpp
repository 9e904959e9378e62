#include "response/background_post.h"

#include "app/lifecycle.h"

#include <QApplication>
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

void BackgroundPost::run(const std::function<void()>& work, const std::function<void()>& onEnd)
{
    busy_ = true;
    onEnd_ = onEnd;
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
    // Painting, timers and the desktop's requests go on; keys and clicks are dropped (the filter on
    // the whole program sees them first), not held back to be replayed afterwards.
    qApp->installEventFilter(this);
    loop.exec();
    qApp->removeEventFilter(this);
    worker.join();

    panel_->hide();
    busy_ = false;
    onEnd_ = nullptr;
    if (closeWanted_) {
        closeWanted_ = false;
        QTimer::singleShot(0, window_, [w = window_] { w->close(); });
    }
    for (auto& what : afterwards_)
        QTimer::singleShot(0, this, std::move(what));
    afterwards_.clear();
    if (failure)
        std::rethrow_exception(failure);
}

void BackgroundPost::afterwards(std::function<void()> what)
{
    if (!busy_) {
        what();
        return;
    }
    if (afterwards_.size() < 16)
        afterwards_.push_back(std::move(what));
}

bool BackgroundPost::eventFilter(QObject* watched, QEvent* event)
{
    if (busy_ && event->isInputEvent())
        return true;
    if (watched == window_ && event->type() == QEvent::Close && busy_) {
        // The reports come first: the window closes once they are posted (or kept for the agent).
        event->ignore();
        closeWanted_ = true;
        if (endRequested() && onEnd_) {
            // A logout: what is not delivered yet is kept now, before the end comes.
            auto onEnd = std::move(onEnd_);
            onEnd_ = nullptr;
            onEnd();
        }
        return true;
    }
    return false;
}

} // namespace murmuro

// Work that waits on the network, run off the window's thread while the window keeps painting: it
// shows its wait panel (the caller shows the wait pointer) and takes no input: keys and clicks made
// meanwhile are dropped, not kept for later (they would land on a list that has moved on), so no
// other handler runs until the work is done, as if the work had run on the window's thread. A close
// asked for meanwhile by the user waits for the work and then closes the window: no report is lost.
// A close that is a logout cannot wait on the network: the caller's onEnd keeps what the work has not
// delivered yet, at once.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace murmuro {

class BackgroundPost : public QObject {
    Q_OBJECT
public:
    // window: the window to keep alive; panel: what it shows while the work runs.
    BackgroundPost(QWidget* window, QWidget* panel);

    // Runs work on a thread of its own and returns when it is done (an exception it throws is thrown
    // here). Meanwhile the window's events run, user input excepted. onEnd runs on the window's
    // thread when the program is asked to end before the work is done.
    void run(const std::function<void()>& work, const std::function<void()>& onEnd = {});
    bool busy() const { return busy_; }
    // Runs what once the work is done and its caller has finished (now, when no work runs).
    void afterwards(std::function<void()> what);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* panel_;
    bool busy_ = false;
    bool closeWanted_ = false;
    std::function<void()> onEnd_;
    std::vector<std::function<void()>> afterwards_;
};

} // namespace murmuro

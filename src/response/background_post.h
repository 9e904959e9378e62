// Work that waits on the network, run off the window's thread while the window keeps painting: it
// shows its wait panel (the caller shows the wait pointer, as it did before) and takes no input, so no other handler runs until the
// work is done, as if the work had run on the window's thread. A close asked for meanwhile (by the
// user or a logout) waits for the work and then closes the window: no report is lost.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace murmuro {

class BackgroundPost : public QObject {
    Q_OBJECT
public:
    // window: the window to keep alive; panel: what it shows while the work runs.
    BackgroundPost(QWidget* window, QWidget* panel);

    // Runs work on a thread of its own and returns when it is done (an exception it throws is thrown
    // here). Meanwhile the window's events run, user input excepted.
    void run(const std::function<void()>& work);
    bool busy() const { return busy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* panel_;
    bool busy_ = false;
    bool closeWanted_ = false;
};

} // namespace murmuro

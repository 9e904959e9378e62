// qInbox: the user's inbox window of the agent.
#include "app/environment.h"
#include "app/lifecycle.h"
#include "ui/frm_inbox_new.h"

#include "platform/platform.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    murmuro::requestEnd();
    char c = 1;
    ssize_t ignored = ::write(signalPipe[1], &c, 1);
    (void)ignored;
}

// A logout (SIGTERM) or an interrupt ends the program the orderly way, through the window's close,
// so the log's last line is still written.
void routeTerminationSignals(murmuro::frmInboxNew& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char c;
        ssize_t ignored = ::read(signalPipe[0], &c, 1);
        (void)ignored;
        window.close();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    platform::tuneMemoryAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qInbox"));
    murmuro::identifyProgram();
    murmuro::frmInboxNew window;
    routeTerminationSignals(window);
    murmuro::armEndWatchdog();
    window.Form_Load();
    window.show();
    return app.exec();
}

// qInbox: the user's inbox window of the agent.
#include "app/activity_log.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "ui/frm_inbox_new.h"

#include "platform/platform.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
constexpr int kBusAnswerMilliseconds = 1000;

void onTerminationSignal(int)
{
    murmuro::requestEnd();
    char c = 1;
    ssize_t ignored = ::write(signalPipe[1], &c, 1);
    (void)ignored;
}

// A logout (SIGTERM) or an interrupt ends the program the orderly way, through the window's close,
// so the log's last line is still written. The signals are taken first thing, before anything that
// could hold the program (a bus that never answers); one that comes before the window is there
// waits for it, and the end watchdog ends the program if the window never comes.
void catchTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void routeTerminationSignals(murmuro::frmInboxNew& window)
{
    if (signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char c;
        ssize_t ignored = ::read(signalPipe[0], &c, 1);
        (void)ignored;
        window.close();
    });
}

// The toolkit's screen reader bridge calls the desktop's buses while the first widgets are made,
// without a time-out. A bus that takes connections and never answers would hold the program before
// its window: such a bus is replaced by no bus (its callers fail at once). The accessibility bus is
// the one the toolkit will take: the variable, else the one the X display names (any client of the
// display may set that, and it stays for later starts). Which buses were.
std::string keepOffHoldingBuses()
{
    std::string held;
    auto keepOff = [&held](const char* variable, const char* name) {
        ::setenv(variable, platform::kNoMessageBus, 1);
        held += held.empty() ? name : std::string(", ") + name;
    };
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}) {
        const char* address = std::getenv(name);
        if (address && *address && platform::messageBusWouldHold(address, kBusAnswerMilliseconds))
            keepOff(name, name);
    }
    const char* variable = std::getenv("AT_SPI_BUS_ADDRESS");
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const bool onX = !platformName || !*platformName || std::string_view(platformName).substr(0, 3) == "xcb";
    if ((!variable || !*variable) && onX) {
        const std::string address = platform::displayAccessibilityBus();
        if (!address.empty() && platform::messageBusWouldHold(address, kBusAnswerMilliseconds))
            keepOff("AT_SPI_BUS_ADDRESS", "AT_SPI_BUS");
    }
    return held;
}

} // namespace

int main(int argc, char* argv[])
{
    platform::tuneMemoryAllocator();
    catchTerminationSignals();
    murmuro::armEndWatchdog();
    const std::string heldBuses = keepOffHoldingBuses();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qInbox"));
    murmuro::identifyProgram();
    murmuro::frmInboxNew window;
    routeTerminationSignals(window);
    window.Form_Load();
    if (!heldBuses.empty())
        murmuro::fncWriteLog("ERR : The desktop's message bus did not answer within " +
                             std::to_string(kBusAnswerMilliseconds) + " ms (" + heldBuses +
                             "): no desktop notices, and no screen reader reaches the window through it");
    window.show();
    return app.exec();
}

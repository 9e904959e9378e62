// A second program for the tests that need one beside them: another copy holding the day's log, or
// a writer that is killed in the middle of its work.
//   test_child hold PATH READY      holds PATH as the log is held, says so by making READY, waits
//   test_child replace PATH         replaces PATH with a long "a" text and a long "b" text, for ever
//   test_child open-log PATH        opens PATH as the day's log: 0, 70 when another copy holds it
//   test_child instance NAME        1 when another copy of program NAME runs in the session, else 0
#include "app/activity_log.h"
#include "app/vb.h"
#include "platform/platform.h"
#include "profile/profile.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 4) {
        int error = 0;
        if (platform::openHeldFile(argv[2], &error) == -1)
            return 2;
        std::ofstream(argv[3]) << "ready";
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "replace" && argc == 3) {
        const std::string a = "[s]\r\nk=" + std::string(200000, 'a') + "\r\n";
        const std::string b = "[s]\r\nk=" + std::string(200000, 'b') + "\r\n";
        for (;;) {
            profile::replaceFile(argv[2], b, nullptr);
            profile::replaceFile(argv[2], a, nullptr);
        }
    }
    if (mode == "open-log" && argc == 3) {
        try {
            murmuro::openActivityLog(argv[2]);
            return 0;
        } catch (const murmuro::VbError& e) {
            return e.number() == 70 && e.description() == "Permission denied" ? 70 : 1;
        }
    }
    if (mode == "instance" && argc == 3)
        return platform::anotherInstanceRunning(argv[2]) ? 1 : 0;
    return 1;
}

// The one way the program ends after start-up has begun.
#pragma once

#include <functional>
#include <stdexcept>

namespace murmuro {

// Thrown where the process end was replaced (tests) and the program must not go on.
struct ApplicationEnded : std::runtime_error {
    explicit ApplicationEnded(int code) : std::runtime_error("application ended"), exitCode(code) {}
    int exitCode;
};

// Ends the process at once. Tests replace it with a function that records the end; when that
// function returns, endProcess throws ApplicationEnded so that nothing runs after the end.
[[noreturn]] void endProcess(int exitCode);
void setProcessEndForTesting(std::function<void(int)> end); // empty: the real end again

// A request to end (a logout's SIGTERM) that came while a handler runs: long steps ask for it between
// their stages and stop early, so that the orderly end follows within moments. Safe to call from a
// signal handler.
void requestEnd();
bool endRequested();
// After a request to end, the orderly end has this long; a window still busy then (a body whose
// layout outlasts it) is ended at once: the log gets a line saying so and its last line, and the
// process ends. A logout must not wait on a message. Armed once, by the program's main.
inline constexpr int kEndGraceMilliseconds = 1500;
void armEndWatchdog();
// What the watchdog does before it ends the process (on its own thread): keeps what must not be lost.
void setBeforeForcedEnd(void (*keep)());
void clearEndRequestForTesting();

// Logs "MSG : Application Ended", releases the log and ends the process.
[[noreturn]] void subEndApplication();

} // namespace murmuro

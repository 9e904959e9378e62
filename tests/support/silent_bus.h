// A message bus that takes every connection and never answers a call. With Answers::Nothing the
// socket listens and nobody accepts from it or answers on it; with Answers::Authentication every
// client is accepted ("OK <guid>") and then hears nothing more, not even the reply to its Hello.
#pragma once

#include <string>
#include <thread>

namespace murmuro::testing {

class SilentBus {
public:
    enum class Answers { Nothing, Authentication };
    explicit SilentBus(Answers answers = Answers::Nothing);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    std::string path;
    std::string address; // as a D-Bus address: "unix:path=<path>"

private:
    void serve();
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread server_;
};

} // namespace murmuro::testing

// A message bus that takes every connection and never says a word: the socket listens, and nobody
// accepts from it or answers on it.
#pragma once

#include <string>

namespace murmuro::testing {

class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    std::string path;
    std::string address; // as a D-Bus address: "unix:path=<path>"

private:
    int fd_ = -1;
};

} // namespace murmuro::testing

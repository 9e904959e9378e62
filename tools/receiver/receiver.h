// A data center's report pages on this machine, for the demo and the tests: an HTTP server on
// 127.0.0.1 that takes POSTs to any "tfr_*.asp" page, keeps each report (its address with the query,
// and its body) in memory and, when given a folder, as one file there, and answers as it is told:
// a chosen status, no answer for a while, or no connection at all once stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace murmuro::datacenter {

struct ReceivedReport {
    std::string target;      // path and query, as requested
    std::string page;        // the path's last piece, such as "tfr_wpdcmmsgreplyins.asp"
    std::string query;       // after "?", undecoded
    std::string contentType;
    std::string body;
};

class Receiver {
public:
    // folder: where each report is written as "<NNNN>_<page>.report" (the target, a blank line, the
    // body); empty: in memory only.
    explicit Receiver(std::string folder = {});
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Listens on 127.0.0.1:port (0: any free port) on a thread of its own; the port, or -1 when it
    // cannot listen.
    int start(int port = 0);
    // Stops listening: connections made afterwards are refused. A held answer is let go at once.
    void stop();

    // The status of every following answer (200 unless told).
    void answerWith(int status);
    // Every following request waits this long before it is answered (0: at once).
    void holdAnswers(std::chrono::milliseconds delay);
    // Every following answer's body is this many bytes of "x", sent as it is read, never held (0:
    // the usual "OK").
    void answerBytes(std::uint64_t bytes);

    int port() const;
    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;
    std::vector<ReceivedReport> reports() const;
    // Every request that reached the server, report or not, as "METHOD target".
    std::vector<std::string> requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace murmuro::datacenter

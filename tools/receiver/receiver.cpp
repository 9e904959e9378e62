/*
 * Runs an HTTP server on a thread of its own, whose handlers record each matching POST before they
 * answer it. Answer settings, recorded reports and the request list sit in one State under one
 * mutex, so they can be changed or read while the server runs. A held answer waits on a condition
 * variable that stop() signals, which lets shutdown finish without sitting out the delay.
 */
#include "receiver.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

namespace murmuro::datacenter {

struct Receiver::State {
    std::string folder;
    httplib::Server server;
    std::thread thread;
    int port = -1;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    int status = 200;
    std::chrono::milliseconds hold{0};
    std::uint64_t answerBytes = 0;
    std::vector<ReceivedReport> reports;
    std::vector<std::string> requests;
};

namespace {

// The caller holds the state mutex and passes the report count after adding this one, so numbers
// start at 1 and follow arrival order: the first "tfr_a.asp" becomes "0001_tfr_a.asp.report".
void keep(const std::string& folder, std::size_t number, const ReceivedReport& report)
{
    if (folder.empty())
        return;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04zu_", number);
    std::ofstream out(folder + "/" + prefix + report.page + ".report", std::ios::binary | std::ios::trunc);
    out << report.target << "\n\n" << report.body;
}

} // namespace

Receiver::Receiver(std::string folder) : state_(std::make_unique<State>())
{
    state_->folder = std::move(folder);
    State* s = state_.get();
    // The server logs a request once its response has been written, so a held report shows in
    // reports() before it shows in requests().
    s->server.set_logger([s](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(s->mutex);
        s->requests.push_back(request.method + " " + request.target);
    });
    // The capture is the last path piece alone: "/x/y/tfr_a.asp" gives "tfr_a.asp", with no slash
    // to disturb the file name in keep().
    s->server.Post(R"(/(?:.*/)?(tfr_[^/]*\.asp))", [s](const httplib::Request& request, httplib::Response& response) {
        ReceivedReport report;
        report.target = request.target;
        report.page = request.matches[1];
        const std::size_t q = request.target.find('?');
        report.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
        report.contentType = request.get_header_value("Content-Type");
        report.body = request.body;
        std::unique_lock lock(s->mutex);
        s->reports.push_back(report);
        keep(s->folder, s->reports.size(), report);
        // The wait gives up the mutex, so other reports and the setters go on meanwhile. The
        // status and body size are read afterwards, so a change made during the hold applies to
        // this answer.
        s->released.wait_for(lock, s->hold, [s] { return s->stopping; });
        response.status = s->status;
        if (s->answerBytes == 0) {
            response.set_content("OK", "text/plain");
            return;
        }
        response.set_content_provider(s->answerBytes, "text/plain",
                                      [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                          static const std::string block(64 * 1024, 'x');
                                          // Called again until the full size is sent: 100000 bytes
                                          // go out as at most 65536, then the rest.
                                          return sink.write(block.data(), std::min(length, block.size()));
                                      });
    });
}

Receiver::~Receiver()
{
    stop();
}

int Receiver::start(int port)
{
    State* s = state_.get();
    // One request per connection, so a client must connect anew for its next post and meets the
    // refusal after stop().
    s->server.set_keep_alive_max_count(1);
    const int bound = port == 0 ? s->server.bind_to_any_port("127.0.0.1")
                                : (s->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0)
        return -1;
    s->port = bound;
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    // The socket already takes connections; stop() can only end the accept loop once it runs.
    while (!s->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void Receiver::stop()
{
    State* s = state_.get();
    {
        std::lock_guard lock(s->mutex);
        s->stopping = true;
    }
    // Wakes held handlers before the join below, which would otherwise wait out their delay.
    s->released.notify_all();
    s->server.stop();
    // False when never started or already joined, so the destructor may call stop() again.
    if (s->thread.joinable())
        s->thread.join();
}

void Receiver::answerWith(int status)
{
    std::lock_guard lock(state_->mutex);
    state_->status = status;
}

void Receiver::holdAnswers(std::chrono::milliseconds delay)
{
    std::lock_guard lock(state_->mutex);
    state_->hold = delay;
}

void Receiver::answerBytes(std::uint64_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->answerBytes = bytes;
}

int Receiver::port() const
{
    return state_->port;
}

std::string Receiver::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/";
}

std::vector<ReceivedReport> Receiver::reports() const
{
    std::lock_guard lock(state_->mutex);
    return state_->reports;
}

std::vector<std::string> Receiver::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

} // namespace murmuro::datacenter

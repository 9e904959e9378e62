// What the window waits on when the user presses Send: the status report and the reply report, each
// read from the endpoint file, logged, posted through a new web-post component and, when the post
// fails, written to the post-log folder. Against a receiver on 127.0.0.1 that answers, and against
// one that refuses the connection. The floor is the same two documents posted with two bare libcurl
// transfers, nothing read, logged or kept.
#include "report/reports.h"
#include "support/data_center.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>


namespace {
using namespace murmuro;

struct Installation {
    testing::AgentInstallation agent;
    testing::LocalDataCenter dataCenter{agent};
    Installation() { testing::setReportEnvironment(agent); }
};

void sendBothReports()
{
    fncPostMsgStatus("1006", "07/01/2024 10:00:00", "07/01/2024 10:02:11", "1", "07/01/2024 10:02:12", "alice",
                     "07/03/2024 09:15:00", "alice", "07/03/2024 14:05:09", "", "5", "");
    fncPostMsgReply("1006", "Saturday@#@Any time");
}

void SendBothReports_Delivered(benchmark::State& state)
{
    Installation i;
    for (auto _ : state)
        sendBothReports();
    state.counters["reports"] = static_cast<double>(i.dataCenter.receiver.reports().size());
}
BENCHMARK(SendBothReports_Delivered)->Unit(benchmark::kMillisecond)->MinTime(2);

void SendBothReports_ConnectionRefused(benchmark::State& state)
{
    Installation i;
    i.dataCenter.receiver.stop();
    for (auto _ : state)
        sendBothReports();
    state.counters["postLogFiles"] = static_cast<double>(i.dataCenter.postLogFiles().size());
}
BENCHMARK(SendBothReports_ConnectionRefused)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor: two bare posts of the same size.
void Floor_TwoBarePosts(benchmark::State& state)
{
    Installation i;
    const std::string url = i.dataCenter.receiver.baseUrl() + "tfr_x.asp";
    const std::string body(560, 'x');
    for (auto _ : state) {
        for (int n = 0; n < 2; ++n) {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
        }
    }
}
BENCHMARK(Floor_TwoBarePosts)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

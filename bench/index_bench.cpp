// The list-build workload on the inbox index file: the ID list, then for every message nine reads
// and two writes, each with its log line. Batched (one file replacement at the end, as the list
// build does it) and key by key (one replacement per write) for comparison.
#include "app/activity_log.h"
#include "app/environment.h"
#include "profile/profile.h"
#include "store/inbox_index.h"

#include <algorithm>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;
using namespace murmuro;

std::string sampleIndex(int messages)
{
    std::string s = "[MsgCount]\r\nTotalMsgs=" + std::to_string(messages) + "\r\nUnReadMsgs=" +
                    std::to_string(messages) + "\r\n";
    for (int i = 1; i <= messages; ++i) {
        s += "[" + std::to_string(100000 + i) + "]\r\n";
        s += "Subject=Maintenance window number " + std::to_string(i) + " for your workstation\r\n";
        s += "UserActionID=" + std::to_string(i % 4) + "\r\n";
        s += "UserActionData=Yes@#@No@#@Later\r\n";
        s += "MsgStatus=1\r\nReadStatus=UNREAD\r\n";
        s += "DownloadedDCTime=03/07/2024 14:05:09\r\nDownloadedMNTime=03/07/2024 14:05:10\r\n";
        s += "Download_InformedAgentTime=03/07/2024 14:05:11\r\nDownload_InformedToUser=1\r\n";
    }
    return s;
}

struct Workspace {
    fs::path dir;
    std::string index;
    std::string original;
    explicit Workspace(int messages)
    {
        std::string tmpl = (fs::temp_directory_path() / "murmuro-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        index = (dir / "qMuInbox_bench.ini").string();
        original = sampleIndex(messages);
        openActivityLog((dir / "log.txt").string());
        env().sInboxINI_Read = env().sInboxINI_Write = index;
        restore();
    }
    ~Workspace()
    {
        closeActivityLog();
        fs::remove_all(dir);
    }
    void restore() const
    {
        std::ofstream(index, std::ios::binary | std::ios::trunc) << original;
    }
};

void listBuild()
{
    const std::string& file = env().sInboxINI_Read;
    std::string ids = fncGetSectionNames();
    fncReadINIString("MsgCount", "TotalMsgs", file);
    std::size_t start = 0;
    while (start < ids.size()) {
        std::size_t comma = ids.find(',', start);
        std::string id = ids.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? ids.size() : comma + 1;
        for (const char* key : {"Subject", "UserActionID", "UserActionData", "MsgStatus", "ReadStatus",
                                "DownloadedDCTime", "DownloadedMNTime", "Download_InformedAgentTime",
                                "Download_InformedToUser"})
            benchmark::DoNotOptimize(fncReadINIString(id, key, file));
        fncwriteToINI(id, "DisplayedToUserMNTime", "12/15/2026 17:00:00", env().sInboxINI_Write);
        fncwriteToINI(id, "DisplayedToUser", "bench", env().sInboxINI_Write);
    }
}

void BM_ListBuildBatched(benchmark::State& state)
{
    Workspace ws(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ws.restore();
        state.ResumeTiming();
        IndexWriteBatch batch;
        listBuild();
    }
    state.counters["messages"] = static_cast<double>(state.range(0));
}

void BM_ListBuildKeyByKey(benchmark::State& state)
{
    Workspace ws(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ws.restore();
        state.ResumeTiming();
        listBuild();
    }
    state.counters["messages"] = static_cast<double>(state.range(0));
}

// A later start, when the stamps are already in the file: every write replaces a value.
void BM_ListBuildBatchedRestamp(benchmark::State& state)
{
    Workspace ws(static_cast<int>(state.range(0)));
    {
        IndexWriteBatch batch;
        listBuild();
    }
    for (auto _ : state) {
        IndexWriteBatch batch;
        listBuild();
    }
    state.counters["messages"] = static_cast<double>(state.range(0));
}

// One write of the window while the agent may write too: the file is read, changed, and put in place
// only if it is still what was read. Reports what is left of the race: the time from the last look
// at the file to the end of the rename (mean and largest, in microseconds).
void BM_CheckedWrite(benchmark::State& state)
{
    Workspace ws(static_cast<int>(state.range(0)));
    double sum = 0, largest = 0;
    int n = 0;
    for (auto _ : state) {
        fncwriteToINI("100001", "DisplayedToUserMNTime", std::to_string(n), env().sInboxINI_Write);
        const double us = static_cast<double>(profile::lastCheckToRenameNsForTesting()) / 1000.0;
        sum += us;
        largest = std::max(largest, us);
        ++n;
    }
    state.counters["check_to_rename_us"] = n ? sum / n : 0;
    state.counters["check_to_rename_max_us"] = largest;
}

// The floor: the same change written the simplest way, read-modify-replace without a check.
void BM_UncheckedWrite(benchmark::State& state)
{
    Workspace ws(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        profile::Loaded loaded = profile::load(ws.index);
        profile::Document doc = *loaded.doc;
        doc.setValue("100001", "DisplayedToUserMNTime", std::to_string(n++));
        profile::replaceFile(ws.index, doc.serialize(), nullptr);
    }
}

BENCHMARK(BM_CheckedWrite)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UncheckedWrite)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ListBuildBatched)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListBuildBatchedRestamp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListBuildKeyByKey)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

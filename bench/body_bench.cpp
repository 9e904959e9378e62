// A message body from file to HTML through the whole decoding chain, next to the floor no chain can
// beat: reading the file, base64-decoding both layers and inflating the compressed subtree.
#include "app/activity_log.h"
#include "app/environment.h"
#include "components/xml_component.h"
#include "store/message_body.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using namespace murmuro;

// The size is a lower bound: it is tested before a row is added, so the result overshoots by up to
// a row plus the closing tags, and a size of 0 gives just the heading and an empty table.
std::string sampleHtml(std::size_t size)
{
    // The modulus 15 below must match the number of words here; a larger one would read past the
    // array.
    static const char* words[] = {"patch", "window", "server", "reboot", "tonight", "update", "policy", "disk",
                                  "agent", "backup", "Grüße", "complete", "scheduled", "network", "ticket"};
    // The fixed seed makes every call with the same size return the same text, so the chain and
    // the floor decode identical input.
    std::mt19937 rng(7);
    std::string html = "<html><body><h1>Maintenance notice</h1><table>";
    while (html.size() < size) {
        html += "<tr><td>";
        for (int i = 0; i < 8; ++i) {
            html += words[rng() % 15];
            html += ' ';
        }
        html += "</td><td><a href=\"https://example.invalid/t/" + std::to_string(rng() % 100000) + "\">ticket</a></td></tr>\n";
    }
    html += "</table></body></html>";
    return html;
}

// Owns a temporary directory with the body file and the activity log; the log stays open for the
// fixture's lifetime.
struct BodyFile {
    fs::path dir;
    std::string path;
    std::size_t htmlSize;
    explicit BodyFile(std::size_t size)
    {
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
        std::string tmpl = (fs::temp_directory_path() / "murmuro-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        path = (dir / "1.dat").string();
        std::string html = sampleHtml(size);
        htmlSize = html.size();
        // The unnamed stream is closed at the end of this statement, so the file is written out
        // before a benchmark reads it.
        std::ofstream(path, std::ios::binary) << components::composeBodyFile(html);
        openActivityLog((dir / "log.txt").string());
    }
    ~BodyFile()
    {
        // The log lies inside dir, so it is closed before the directory is removed.
        closeActivityLog();
        fs::remove_all(dir);
    }
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void BM_BodyChain(benchmark::State& state)
{
    BodyFile file(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string html = readMessageBody(file.path);
        benchmark::DoNotOptimize(html);
    }
    // Throughput counts the HTML produced, not the larger encoded file, in both benchmarks, so
    // their rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.htmlSize));
}

// Read, base64 (layer 1), base64 of the compressed subtree, inflate: the work any decoder must do.
void BM_BodyFloor(benchmark::State& state)
{
    BodyFile file(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = slurp(file.path);
        // 9 is the length of the tag: found at 20, the content starts at 29. The 7 below skips the
        // quoted zlib and its bracket likewise.
        auto open = text.find("<content>") + 9;
        std::string layer2, stream, layer3;
        components::base64Decode(std::string_view(text).substr(open, text.find("</content>") - open), layer2);
        auto from = layer2.find("\"zlib\">") + 7;
        components::base64Decode(std::string_view(layer2).substr(from, layer2.find("</body>") - from), stream);
        components::zlibInflate(stream, components::kInflateLimit, layer3);
        benchmark::DoNotOptimize(layer3);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.htmlSize));
}

// Sizes are 1 KiB, 100 KiB and 10 MiB; the floor must keep the same ones to pair up.
BENCHMARK(BM_BodyChain)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BodyFloor)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

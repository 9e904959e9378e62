// The window on the offscreen platform: start-up to a shown window (the list build with all its
// reads, stamps and log lines, and the first display), and the display of one message with a
// 100 KB body (reading, decoding, cleaning, showing and filling its options).
#include "app/activity_log.h"
#include "compose.h"
#include "support/agent_installation.h"
#include "ui/frm_inbox_new.h"
#include "platform/platform.h"
#include "ui/message_box.h"
#include "ui/live_inbox.h"
#include "ui/window_layout.h"
#include "profile/profile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {
using namespace murmuro;

std::string sampleBody(std::size_t bytes)
{
    std::string html = "<h2>Planned maintenance</h2>";
    for (int row = 0; html.size() < bytes; ++row) {
        html += "<p onclick=\"x()\">Paragraph " + std::to_string(row) +
                ": your workstation needs the quarterly update; it restarts once and takes about twenty "
                "minutes. <a href=\"https://example.org/\">Details</a></p><table><tr><td>Item</td><td>" +
                std::to_string(row) + "</td></tr></table>";
    }
    return html;
}

std::vector<agent::MessageDraft> sampleInbox(int messages, std::size_t firstBodyBytes)
{
    std::vector<agent::MessageDraft> drafts;
    for (int i = 0; i < messages; ++i) {
        agent::MessageDraft d;
        d.id = std::to_string(100000 + messages - i);
        d.subject = "Maintenance window number " + std::to_string(i) + " for your workstation";
        d.action = std::to_string(i % 4);
        d.options = "Saturday@#@Sunday@#@Any time";
        d.readStatus = i % 3 == 0 ? "READ" : "UNREAD";
        if (i == 0)
            d.html = sampleBody(firstBodyBytes);
        drafts.push_back(std::move(d));
    }
    drafts.front().action = "2";
    return drafts;
}

void StartupToShownWindow(benchmark::State& state)
{
    testing::AgentInstallation agent;
    std::string error;
    if (!agent::composeMessages(agent.indexFile().string(), sampleInbox(static_cast<int>(state.range(0)), 2048), "",
                                &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string index = testing::readFile(agent.indexFile());
    for (auto _ : state) {
        state.PauseTiming();
        testing::writeFile(agent.indexFile(), index);
        profile::forgetParsed(agent.indexFile().string()); // (a new process starts with none)
        closeActivityLog();
        auto window = std::make_unique<frmInboxNew>();
        state.ResumeTiming();
        window->Form_Load();
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = static_cast<double>(state.range(0));
}
BENCHMARK(StartupToShownWindow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes the drafts into the agent's inbox and shows the window on it; false (the benchmark
// skipped) when the inbox cannot be written.
bool startOn(benchmark::State& state, const testing::AgentInstallation& agent,
             const std::vector<agent::MessageDraft>& drafts, frmInboxNew& window)
{
    std::string error;
    if (!agent::composeMessages(agent.indexFile().string(), drafts, "", &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    window.Form_Load();
    window.show();
    QApplication::processEvents();
    return true;
}

// Two messages with bodies of the given size; every iteration shows the other one, so every display
// really changes the view. displays = 1: the display alone; 2: a click as the user makes it (the
// tree raises both its click and its node click, so the message is shown twice). whole: until the
// view has built the whole body (it shows the first screen of a long one at once and builds the rest
// when the window is idle), otherwise until the window has painted the first screen.
void showOtherMessage(benchmark::State& state, int displays, bool whole)
{
    testing::AgentInstallation agent;
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::vector<agent::MessageDraft> drafts = sampleInbox(2, bytes);
    drafts[1].html = sampleBody(bytes) + "<p>second</p>";
    drafts[1].action = "3";
    frmInboxNew window;
    if (!startOn(state, agent, drafts, window))
        return;
    int next = 1;
    for (auto _ : state) {
        QTreeWidgetItem* node = window.tvMessages->topLevelItem(next);
        window.tvMessages->setCurrentItem(node);
        if (displays == 2)
            window.tvMessages_NodeClick(node);
        window.tvMessages_Click();
        if (whole)
            window.HTMLedMsgContents->Document()->complete();
        window.repaint();
        next = 1 - next;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DisplayOfOneMessage(benchmark::State& state) { showOtherMessage(state, 1, false); }
void ClickOnAMessage(benchmark::State& state) { showOtherMessage(state, 2, false); }
void ClickOnAMessageWhole(benchmark::State& state) { showOtherMessage(state, 2, true); }
BENCHMARK(DisplayOfOneMessage)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClickOnAMessage)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClickOnAMessageWhole)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of dragging the window's edge with a message shown (the grid filled, the whole body
// built; a usual 10 KB notice and a long 100 KB one): the window between two sizes, every control placed by the resize handling, the view
// laid out again for its new width, and the window painted. The floor does the same with the
// resize handling switched off: every control set straight to the place the handling gave it at
// that size, then the same painting.
void resizeSteps(benchmark::State& state, bool floor)
{
    testing::AgentInstallation agent;
    frmInboxNew window;
    if (!startOn(state, agent, sampleInbox(2, static_cast<std::size_t>(state.range(0))), window))
        return;
    window.HTMLedMsgContents->Document()->complete();
    const QSize sizes[] = {QSize(900, 600), QSize(960, 640)};
    std::vector<std::vector<std::pair<QWidget*, QRect>>> placed(2);
    for (int i = 0; i < 2; ++i) {
        window.resize(sizes[i]);
        QApplication::processEvents();
        for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            placed[i].emplace_back(w, w->geometry());
    }
    if (floor)
        window.removeEventFilter(window.findChild<WindowLayout*>());
    int next = 0;
    for (auto _ : state) {
        window.resize(sizes[next]);
        if (floor)
            for (const auto& [w, r] : placed[next])
                w->setGeometry(r);
        QApplication::processEvents(); // the resize arrives, and the window paints what changed
        next = 1 - next;
    }
}

void ResizeStep(benchmark::State& state) { resizeSteps(state, false); }
void ResizeStepFloor(benchmark::State& state) { resizeSteps(state, true); }
BENCHMARK(ResizeStep)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ResizeStepFloor)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// One repaint of a 73 x 21 style-3 button as the window stores them: the whole face drawn into its
// image and shown. The floor is the least a button can do: one fill and its caption, then shown.
class ImageWidget : public QWidget {
public:
    QImage image{73, 21, QImage::Format_RGB32};
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image); }
};

void ButtonRepaint(benchmark::State& state)
{
    QWidget host;
    host.resize(200, 100);
    ButtonXP button(&host, QStringLiteral("cmdOK"));
    PropertyBag stored;
    stored.WriteProperty(QStringLiteral("Caption"), QStringLiteral("Send"));
    stored.WriteProperty(QStringLiteral("ButtonStyle"), 3);
    stored.WriteProperty(QStringLiteral("BackColor"), 12632256u);
    button.ReadProperties(stored);
    button.setGeometry(10, 10, 73, 21);
    host.show();
    QApplication::processEvents();
    for (auto _ : state) {
        button.Refresh();
        button.repaint();
    }
}

void ButtonRepaintFloor(benchmark::State& state)
{
    QWidget host;
    host.resize(200, 100);
    auto* plain = new ImageWidget;
    plain->setParent(&host);
    plain->setGeometry(10, 10, 73, 21);
    host.show();
    QApplication::processEvents();
    const QFont font = host.font();
    for (auto _ : state) {
        plain->image.fill(QColor(240, 240, 240));
        QPainter p(&plain->image);
        p.setFont(font);
        p.drawText(plain->image.rect(), Qt::AlignCenter, QStringLiteral("Send"));
        p.end();
        plain->repaint();
    }
}
BENCHMARK(ButtonRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ButtonRepaintFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    platform::tuneMemoryAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setMessageBoxHandlerForTesting([](const MessageBoxRequest&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The list following its index file: a window on 1,000 messages, the agent stores one more, and the
// list is reconciled with the file (its reads, the new message's reads and stamps, its node). The
// floor: the same file parsed and its sections listed, the least any reconciliation must do.
void ReconcileOneNewMessage(benchmark::State& state)
{
    testing::AgentInstallation agent;
    frmInboxNew window;
    if (!startOn(state, agent, sampleInbox(static_cast<int>(state.range(0)), 2048), window))
        return;
    auto* live = window.findChild<LiveInbox*>();
    const std::string path = agent.indexFile().string();
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        agent::MessageDraft d;
        d.id = "200000";
        d.subject = "Arrived while open";
        d.action = "0";
        d.readStatus = "UNREAD";
        agent::composeMessages(path, {d}, "", &error);
        state.ResumeTiming();
        benchmark::DoNotOptimize(live->reconcile());
        state.PauseTiming();
        profile::deleteSection(path, "200000", &error);
        live->reconcile();
        state.ResumeTiming();
    }
}
void Floor_ParseIndexAndListSections(benchmark::State& state)
{
    testing::AgentInstallation agent;
    std::string error;
    agent::composeMessages(agent.indexFile().string(), sampleInbox(static_cast<int>(state.range(0)), 2048), "", &error);
    const std::string text = testing::readFile(agent.indexFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(profile::Document::parse(text).sectionNames());
}
// The messages the agent stores in one write, each unread and asking nothing.
std::vector<agent::MessageDraft> arrivingTogether(int count)
{
    std::vector<agent::MessageDraft> drafts;
    for (int i = 0; i < count; ++i) {
        agent::MessageDraft d;
        d.id = std::to_string(300000 + i);
        d.subject = "Arrived while open, number " + std::to_string(i);
        d.action = "0";
        d.readStatus = "UNREAD";
        drafts.push_back(std::move(d));
    }
    return drafts;
}

// Many messages in one write of the agent: a window on 100 messages, the agent stores N more at
// once, and the list takes them all (their reads, stamps and nodes); then they are withdrawn again.
// The floor: the grown file parsed and its sections listed.
void ReconcileManyNewMessages(benchmark::State& state)
{
    testing::AgentInstallation agent;
    frmInboxNew window;
    if (!startOn(state, agent, sampleInbox(100, 2048), window))
        return;
    auto* live = window.findChild<LiveInbox*>();
    const std::string path = agent.indexFile().string();
    const std::string before = testing::readFile(agent.indexFile());
    std::string error;
    agent::composeMessages(path, arrivingTogether(static_cast<int>(state.range(0))), "", &error);
    const std::string grown = testing::readFile(agent.indexFile());
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::writeFile(agent.indexFile(), grown);
        state.ResumeTiming();
        // Every step, as the window's event loop runs them one after another; the longest is how
        // long the window leaves its events waiting.
        for (bool more = true; more;) {
            const auto start = std::chrono::steady_clock::now();
            more = live->reconcile().more;
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        testing::writeFile(agent.indexFile(), before);
        live->reconcile();
        state.ResumeTiming();
    }
    state.counters["messages"] = static_cast<double>(state.range(0));
    state.counters["longest_step_ms"] = longest;
}
void Floor_ParseGrownIndexAndListSections(benchmark::State& state)
{
    testing::AgentInstallation agent;
    std::vector<agent::MessageDraft> all = sampleInbox(100, 2048);
    for (agent::MessageDraft& d : arrivingTogether(static_cast<int>(state.range(0))))
        all.push_back(std::move(d));
    std::string error;
    agent::composeMessages(agent.indexFile().string(), all, "", &error);
    const std::string text = testing::readFile(agent.indexFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(profile::Document::parse(text).sectionNames());
}
BENCHMARK(ReconcileManyNewMessages)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Floor_ParseGrownIndexAndListSections)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReconcileOneNewMessage)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Floor_ParseIndexAndListSections)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

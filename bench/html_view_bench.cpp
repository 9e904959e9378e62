// The HTML view alone: a cleaned body set as bodyHTML until the view has painted its first screen,
// and until it has built, laid out and painted the whole body; a re-layout of a whole body after a
// width change; a screen reader's first questions about a body; and a 10 MB body. For reference, the same 100 KB body set into a QTextDocument (the
// rich-text engine the view had before) in the same run.
#include "components/offscreen_html.h"
#include "components/qt/html_view_control.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QPixmap>
#include <QTextDocument>

namespace {
using namespace murmuro;

// A notice as IT departments write them, repeated to the size: a styled card, a table, links.
std::string noticeBody(std::size_t bytes)
{
    std::string html;
    for (int i = 0; html.size() < bytes; ++i) {
        html += "<div style=\"border:1px solid #1a7f37;border-radius:8px;padding:10px 14px;margin:8px 0;"
                "font-family:sans-serif;font-size:14px\"><div style=\"background:#1a7f37;color:#fff;padding:6px\">"
                "Notice " + std::to_string(i) + "</div><p>Your workstation needs the quarterly update; it restarts "
                "once and takes about twenty minutes. <a href=\"https://example.org/\">Details</a></p>"
                "<table style=\"width:100%\"><tr><td style=\"background:#f1f8ff\">Item</td><td>" +
                std::to_string(i) + "</td></tr></table></div>";
    }
    return html;
}

QString cleaned(std::size_t bytes)
{
    return QString::fromStdString(components::cleanBodyForView(noticeBody(bytes)));
}

// Shows the body of the benchmark's size in a view (two bodies in turn, so that each is new to the
// view) until its first screen is painted, then does what.
template <typename Then>
void showBodies(benchmark::State& state, Then what)
{
    const QString bodies[2] = {cleaned(static_cast<std::size_t>(state.range(0))),
                               cleaned(static_cast<std::size_t>(state.range(0))) + QStringLiteral("<p>2</p>")};
    HtmlViewControl view;
    view.resize(580, 435);
    view.show();
    int next = 0;
    for (auto _ : state) {
        view.setBodyHTML(bodies[next]);
        benchmark::DoNotOptimize(view.viewport()->grab());
        what(view);
        next = 1 - next;
    }
}

// complete: also build the rest of a long body, as the view does once the window is idle.
void showBody(benchmark::State& state, bool complete)
{
    showBodies(state, [complete](HtmlViewControl& view) {
        if (complete) {
            view.Document()->complete();
            benchmark::DoNotOptimize(view.viewport()->grab());
        }
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Until the first screen is painted.
void ShowBody(benchmark::State& state) { showBody(state, false); }
// Until the whole document is laid out and painted.
void ShowBodyWhole(benchmark::State& state) { showBody(state, true); }
BENCHMARK(ShowBody)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShowBodyWhole)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShowBody)->Arg(10 * 1024 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShowBodyWhole)->Arg(10 * 1024 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A screen reader's first questions about a freshly shown body: the document's parts, the parts of
// its first table, the line at the start and where its first character stands. The parts are made
// when asked for, so this costs what building the whole body costs (ShowBodyWhole, its floor) and
// little more; showing the first screen (ShowBody) asks nothing of them.
void ReaderExploresBody(benchmark::State& state)
{
    showBodies(state, [](HtmlViewControl& view) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
        const int parts = a->childCount();
        for (int i = 0; i < parts && i < 3; ++i)
            benchmark::DoNotOptimize(a->child(i)->childCount());
        int start = 0, end = 0;
        benchmark::DoNotOptimize(a->textInterface()->textAtOffset(0, QAccessible::LineBoundary, &start, &end));
        benchmark::DoNotOptimize(a->textInterface()->characterRect(0));
    });
}
BENCHMARK(ReaderExploresBody)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void RelayoutForNewWidth(benchmark::State& state)
{
    HtmlViewControl view;
    view.resize(580, 435);
    view.show();
    view.setBodyHTML(cleaned(static_cast<std::size_t>(state.range(0))));
    view.Document()->complete();
    int width = 580;
    for (auto _ : state) {
        width = width == 580 ? 560 : 580;
        view.resize(width, 435);
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}
// The clean-up of a 100 KB notice (parse, handlers, nesting and work bounds, presentational
// attributes and CSS rewritten for the engine, written out); its floor, the same body parsed and
// written out with nothing done to it.
void CleanBody(benchmark::State& state)
{
    const std::string body = noticeBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(components::cleanBodyForView(body));
}
void Floor_ParseAndWriteBody(benchmark::State& state)
{
    const std::string body = noticeBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(components::OffscreenHtml(body).bodyInnerHtml());
}
BENCHMARK(CleanBody)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_ParseAndWriteBody)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);

BENCHMARK(RelayoutForNewWidth)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void Reference_RichTextSetHtml(benchmark::State& state)
{
    const QString body = cleaned(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setTextWidth(560);
        doc.setHtml(body);
        benchmark::DoNotOptimize(doc.size());
    }
}
BENCHMARK(Reference_RichTextSetHtml)->Arg(100 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    platform::tuneMemoryAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A message body through everything the view does with it: the clean-up, the document, a layout at
// the window's 580 pixels, painting, and the questions a pointer and a screen reader ask. Selector
// and nesting blow-ups are reachable with inputs up to 64 KB; each input must end in bounded time
// (libFuzzer's -timeout) and memory (-rss_limit_mb).
#include "components/offscreen_html.h"
#include "components/qt/html_document.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "html_view_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    if (size > 64 * 1024)
        return 0;
    std::string clean;
    try {
        clean = murmuro::components::cleanBodyForView(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        return 0;
    }
    murmuro::html::Document doc(clean, nullptr);
    doc.layout(580, 435);
    QImage canvas(580, 435, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    doc.paint(&painter, QPoint(0, 0), QRect(0, 0, 580, 435));
    painter.end();
    const QString text = doc.plainText();
    for (int y = 0; y < 435; y += 29)
        for (int x = 0; x < 580; x += 41) {
            doc.elementAt(QPointF(x, y));
            doc.linkAt(QPointF(x, y));
            doc.textPositionAt(QPointF(x, y));
        }
    doc.textRects(0, static_cast<int>(text.size()));
    doc.links();
    return 0;
}

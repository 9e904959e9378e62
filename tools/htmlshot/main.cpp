// htmlshot: shows an HTML file in the inbox's HTML view, off screen, and saves what it shows as a
// PNG: for comparing the view with a browser's rendering of the same file.
//
//   htmlshot INPUT.html OUTPUT.png [WIDTH HEIGHT]     (default 580 x 435, the view's size)
//
// The file goes through the same clean-up as a message body in the window, and the picture is what
// the window shows once it is idle (a long body built whole), without scroll bars as a browser's
// screenshot. HEIGHT 0: as tall as the document.
// The document's size goes to standard error, and with HTMLSHOT_CLEAN=1 the cleaned-up body too;
// HTMLSHOT_TEXT=FILE writes the text the view shows to FILE.
#include "components/offscreen_html.h"
#include "components/qt/html_view_control.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: htmlshot INPUT.html OUTPUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "htmlshot: cannot read %s\n", argv[1]);
        return 1;
    }
    murmuro::HtmlViewControl view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(argc == 5 ? std::atoi(argv[3]) : 580, argc == 5 ? std::atoi(argv[4]) : 435);
    const std::string clean = murmuro::components::cleanBodyForView(file.readAll().toStdString());
    // HTMLSHOT_CLEAN=1: what the engine is given, after the clean-up, on standard error.
    if (qEnvironmentVariableIsSet("HTMLSHOT_CLEAN"))
        std::fprintf(stderr, "%s\n", clean.c_str());
    view.setBodyHTML(QString::fromStdString(clean));
    view.show();
    // What the window shows once idle: the whole body, laid out.
    view.Document()->complete();
    QApplication::processEvents();
    if (argc == 5 && std::atoi(argv[4]) == 0) {
        view.resize(view.width(), 1);
        view.resize(view.width(), std::max(1, view.Document()->height()));
        QApplication::processEvents();
        // A layout wider than the view brings a scroll bar across the bottom; the view grows by it,
        // so that the picture (without bars, as a browser's screenshot) holds the whole height.
        if (view.horizontalScrollBar()->isVisible()) {
            view.resize(view.width(), view.height() + view.horizontalScrollBar()->height());
            QApplication::processEvents();
        }
    }
    // The document's own size, which shows a layout wider than the view that the picture cuts off.
    std::fprintf(stderr, "document %d x %d\n", view.Document()->width(), view.Document()->height());
    // HTMLSHOT_TEXT=FILE: the text the view shows, as the window copies it, to FILE.
    if (const QString textFile = qEnvironmentVariable("HTMLSHOT_TEXT"); !textFile.isEmpty()) {
        QFile out(textFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(view.toPlainText().toUtf8()) < 0) {
            std::fprintf(stderr, "htmlshot: cannot write %s\n", qPrintable(textFile));
            return 1;
        }
    }
    if (!view.viewport()->grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "htmlshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

/*
 * Finds where a line may break inside a run of UTF-8 text and registers that finder with the
 * clean-up.
 */
#include "components/qt/spaceless_word_breaks.h"

#include "components/offscreen_html.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace murmuro::html {
namespace {

// The bytes a UTF-16 unit takes in UTF-8 (a surrogate pair: four, two each).
int utf8Bytes(char16_t unit)
{
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
}

std::vector<std::size_t> breaksIn(std::string_view utf8Run)
{
    const QString run = QString::fromUtf8(utf8Run.data(), static_cast<qsizetype>(utf8Run.size()));
    std::vector<std::size_t> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, run);
    std::size_t bytes = 0;
    qsizetype done = 0;
    // The run's own start and end are left out, so a run without inner boundaries gives an empty
    // list.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < run.size(); at = finder.toNextBoundary()) {
        // Boundaries count UTF-16 units, the result counts bytes: a break after three Thai letters
        // of 3 bytes each gives 9.
        for (; done < at; ++done)
            bytes += static_cast<std::size_t>(utf8Bytes(run[done].unicode()));
        breaks.push_back(bytes);
    }
    return breaks;
}

} // namespace

void installSpacelessWordBreaks()
{
    components::installSpacelessWordBreaks(breaksIn);
}

} // namespace murmuro::html

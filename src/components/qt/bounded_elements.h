// The engine's elements as the view makes them: each with a bound on the work of matching style
// rules, and with what the engine gets wrong in layout mended where it happens (tables, percentage
// widths, margins, pictures not shown, presentational attributes; docs/architecture.md lists the
// faults). The engine tests a rule such as "p div div div span" against an element by trying every
// combination of its ancestors, so a few hundred bytes of nested elements and one such rule can keep
// it busy for hours; a body with thousands of rules over thousands of elements does the same with
// plain rules. Every call into the engine gets a number of selector tests; past it, no further rule
// matches anything in that call, so a hostile body loses its styles instead of the program its life.
#pragma once

#include <litehtml/litehtml.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace murmuro::html {

// The engine knows no letter spacing and asks the container for a font by family, size, weight,
// style and decoration only: our element types ask for a spaced font with this mark and the spacing
// in pixels after the family ("Arial\x1f6"), which the container reads and takes off.
inline constexpr char kLetterSpacingMark = '\x1f';

// What one call into the engine may do, counted where our element types see the work.
class EngineBudget {
public:
    // Selector tests one call into the engine may make: about a second of matching, and tens of
    // times what the largest e-mail templates need (about 100,000 in all).
    static constexpr std::uint64_t kTestsPerCall = 4'000'000;
    // Boxes one layout may lay out. The engine lays an inline-block or a float out twice, once to
    // find its width and once at it, and each time its content again: thirty inline-blocks one in
    // another (a kilobyte of body) took hours. About two seconds of layout at most; twice what the
    // deepest tables the clean-up lets through need (2 MB of tables eight deep: about 980,000), a
    // thousand times the largest e-mail template (under 2,000).
    static constexpr std::uint64_t kLayoutsPerCall = 2'000'000;

    // A new call into the engine starts with the whole budget.
    void start()
    {
        testsLeft_ = kTestsPerCall;
        layoutsLeft_ = kLayoutsPerCall;
        floatLooksLeft_ = kFloatLooksPerCall;
        reorderedPiecesLeft_ = kReorderedPiecesPerCall;
    }
    // Every call is spent once flag is set (a build nobody waits for any more).
    void stopWhen(const std::atomic<bool>* flag) { stop_ = flag; }
    // One selector test; false when the tests of this call are spent.
    bool takeTest() { return take(testsLeft_, testsSpent_); }
    // One box laid out; false when the layouts of this call are spent.
    bool takeLayout() { return take(layoutsLeft_, layoutsSpent_); }
    // Floats one layout may look through to find where a float or a line goes: about a second. The
    // engine looks through every float of a block for each line and each float it places, and lays
    // floats out again and again; 400 small floats need about 800 million looks (half a second), the
    // largest e-mail templates a few thousand.
    static constexpr std::uint64_t kFloatLooksPerCall = 1'500'000'000;
    // Looking through n floats; false when this call's looks are spent (the layout is then cut as
    // when its boxes are).
    bool takeFloatLooks(std::uint64_t n) { return takeMany(floatLooksLeft_, n); }
    // Pieces (words, spaces, boxes) of lines holding right-to-left text that one layout may put in
    // their order on screen: each line is shaped once more for it, about 2 microseconds a piece in a
    // line of 30 (about a second in all), more in longer lines, so a line of more than
    // kMostPiecesReordered keeps its words in the order they are written. Past the budget, lines
    // do, and the layout counts as cut.
    static constexpr std::uint64_t kReorderedPiecesPerCall = 400'000;
    static constexpr std::size_t kMostPiecesReordered = 256;
    bool takeReorderedPieces(std::uint64_t n) { return takeMany(reorderedPiecesLeft_, n); }
    // What the text that style rules generate (CSS content before and after elements) may take of
    // memory in one document, counted as the clean-up counts the body's own text (an element, and
    // each word and space): a rule of a few kilobytes matched by every paragraph otherwise makes
    // millions of pieces (2,000 words on 1,000 paragraphs took 2 GB). A quarter of the view's
    // bound; a rule matched past it generates nothing, and the message is shown in part. Counted for
    // the whole document, not per call.
    static constexpr std::uint64_t kGeneratedBytesPerDocument = 32u << 20;
    bool takeGenerated(std::uint64_t bytes)
    {
        if (bytes > generatedBytesLeft_) {
            generatedCut_ = true;
            return false;
        }
        generatedBytesLeft_ -= bytes;
        return true;
    }
    // A call ran out at least once since the document was made.
    bool matchingCut() const { return testsSpent_; }
    bool generatedCut() const { return generatedCut_; }
    bool layoutCut() const { return layoutsSpent_; }

private:
    // n of a layout's allowance at once; once it is spent, the layout is cut as when its boxes are.
    bool takeMany(std::uint64_t& left, std::uint64_t n)
    {
        if (n > left || stopped()) {
            left = 0;
            layoutsSpent_ = true;
            return false;
        }
        left -= n;
        return true;
    }
    bool take(std::uint64_t& left, bool& spent)
    {
        if (left == 0 || stopped()) {
            spent = true;
            return false;
        }
        --left;
        return true;
    }
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    const std::atomic<bool>* stop_ = nullptr;
    std::uint64_t testsLeft_ = kTestsPerCall;
    std::uint64_t layoutsLeft_ = kLayoutsPerCall;
    std::uint64_t floatLooksLeft_ = kFloatLooksPerCall;
    std::uint64_t reorderedPiecesLeft_ = kReorderedPiecesPerCall;
    std::uint64_t generatedBytesLeft_ = kGeneratedBytesPerDocument;
    bool testsSpent_ = false;
    bool layoutsSpent_ = false;
    bool generatedCut_ = false;
};

// The element the engine would make for tagName, its selector tests and layouts counted against
// budget.
std::shared_ptr<litehtml::element> makeBoundedElement(const char* tagName,
                                                      const std::shared_ptr<litehtml::document>& doc,
                                                      EngineBudget* budget);

// The marker a list item shows: its style and its number (0 for a bullet); false when e is no list
// item or shows none.
bool listMarkerOf(const litehtml::element* e, litehtml::list_style_type* type, int* index);

} // namespace murmuro::html

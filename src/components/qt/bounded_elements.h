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

#include <cstdint>
#include <memory>

namespace murmuro::html {

class MatchBudget {
public:
    // Selector tests one call into the engine may make: about a second of matching, and tens of
    // times what the largest e-mail templates need (about 100,000 in all).
    static constexpr std::uint64_t kTestsPerCall = 4'000'000;

    // A new call into the engine starts with the whole budget.
    void start() { left_ = kTestsPerCall; }
    // One selector test; false when the budget of this call is spent.
    bool take()
    {
        if (left_ == 0) {
            exhausted_ = true;
            return false;
        }
        --left_;
        return true;
    }
    // A call ran out at least once since the document was made.
    bool everExhausted() const { return exhausted_; }

private:
    std::uint64_t left_ = kTestsPerCall;
    bool exhausted_ = false;
};

// The element the engine would make for tagName, its selector tests counted against budget.
std::shared_ptr<litehtml::element> makeBoundedElement(const char* tagName,
                                                      const std::shared_ptr<litehtml::document>& doc,
                                                      MatchBudget* budget);

} // namespace murmuro::html

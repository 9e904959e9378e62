// Moving through the message body by its structure, as screen readers let one move through a web
// page: H and Shift+H to the next and the previous heading, T a table, L a list, K a link. The
// reader here has no such keys of its own for this toolkit's programs, so the body gives them (as
// plain letters: the body takes no typing). Each move puts the caret at the part's start and tells
// the reader the part has the focus, so that it is heard with its role ("heading level 2", "table
// with 4 rows 3 columns", "list with 5 items"); past the last one the reader hears "no more
// headings" (or tables, lists, links).
#pragma once

class QKeyEvent;

namespace murmuro {

class HtmlViewControl;

class StructuralNavigation {
public:
    explicit StructuralNavigation(HtmlViewControl* view) : view_(view) {}
    // Takes H, T, L and K, with or without Shift; false for every other key.
    bool handleKey(QKeyEvent* event);

private:
    HtmlViewControl* view_;
};

} // namespace murmuro

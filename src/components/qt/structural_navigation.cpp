#include "components/qt/structural_navigation.h"

#include "components/qt/html_view_accessible.h"
#include "components/qt/html_view_control.h"
#include "components/qt/spoken_notice.h"

#include <QKeyEvent>

#include <algorithm>
#include <iterator>

namespace murmuro {
namespace {

using P = html::Document::Part;

// Each key, the kind of part it moves to, and what a reader hears past the last one.
struct StructureKey {
    int key;
    P kind;
    const char* none;
};
constexpr StructureKey kKeys[] = {{Qt::Key_H, P::Heading, "no more headings"},
                                  {Qt::Key_T, P::Table, "no more tables"},
                                  {Qt::Key_L, P::List, "no more lists"},
                                  {Qt::Key_K, P::Link, "no more links"}};

} // namespace

bool StructuralNavigation::handleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods & ~Qt::ShiftModifier)
        return false;
    const auto* entry = std::find_if(std::begin(kKeys), std::end(kKeys),
                                     [event](const StructureKey& k) { return k.key == event->key(); });
    if (entry == std::end(kKeys))
        return false;
    const P kind = entry->kind;
    const char* none = entry->none;
    const bool forward = !(mods & Qt::ShiftModifier);
    const html::Document& doc = *view_->Document();
    const int caret = view_->caret();

    if (kind == P::Link) {
        // The links the Tab key moves through: the one reached takes the keyboard as with Tab.
        const auto& links = view_->links();
        const int current = view_->focusedLink();
        int found = -1;
        for (int i = 0; i < static_cast<int>(links.size()); ++i) {
            const bool after = current >= 0 ? i > current : links[i].start > caret;
            const bool before = current >= 0 ? i < current : links[i].start < caret;
            if (forward && after) {
                found = i;
                break;
            }
            if (!forward && before)
                found = i;
        }
        if (found < 0) {
            speakNotice(view_, QString::fromLatin1(none));
            return true;
        }
        view_->moveCaret(links[found].start, links[found].start, false);
        view_->focusLink(found);
        return true;
    }

    const std::vector<html::Document::Node> parts = doc.partsOfKind(kind);
    // From the part reached last, the next one in document order (a list and the list in its first
    // item start at one place); else the next one after the caret.
    int reached = -1;
    for (int i = 0; i < static_cast<int>(parts.size()) && reached < 0; ++i)
        if (parts[i].handle == view_->reachedPart())
            reached = i;
    int found = -1, foundStart = -1;
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        if (reached >= 0 && (forward ? i <= reached : i >= reached))
            continue;
        const int start = doc.textStartOf(parts[i].handle);
        // (At the body's very start, a part that begins there is the first one to go to.)
        const bool ahead = start > caret || (start == caret && caret == 0 && reached < 0);
        if (start < 0 || (reached < 0 && (forward ? !ahead : start >= caret)))
            continue;
        found = i, foundStart = start;
        if (forward)
            break;
    }
    if (found < 0) {
        speakNotice(view_, QString::fromLatin1(none));
        return true;
    }
    view_->focusLink(-1);
    view_->moveCaret(foundStart, foundStart, false);
    view_->bringIntoView(parts[found].rect);
    view_->setReachedPart(parts[found].handle);
    view_->viewport()->update();
    tellPartFocused(view_, parts[found].handle);
    return true;
}

} // namespace murmuro

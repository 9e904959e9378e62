#include "components/qt/bounded_elements.h"

#include "app/lifecycle.h"
#include "components/qt/bidi_order.h"
#include "components/qt/font_relative_units.h"
#include "components/qt/html_container.h"
#include "components/qt/margin_collapsing.h"
#include "components/engine_css.h"
#include "components/offscreen_html.h"
#include "components/table_columns.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_base.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_link.h>
#include <litehtml/el_para.h>
#include <litehtml/el_script.h>
#include <litehtml/el_style.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_title.h>
#include <litehtml/el_tr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <strings.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace murmuro::html {
namespace {

// The element being laid out, innermost first (the engine lays out on one thread, ours).
thread_local const litehtml::element* tLayingOut = nullptr;

// Whether an element's layout is the same at every width its content fits in (lines of text and
// boxes as wide as their content, no percentages, floats, blocks or tables), so that laying it out
// again at its own width only moves its lines.
class WidthFree {
public:
    virtual ~WidthFree() = default;
    virtual bool widthFree() = 0;
};

// A table cell's next layout, which the engine asks for at its column's width once the columns are
// shared out. The table has measured each cell by laying it out, often at that very width (a
// column as wide as its table): that layout is kept for the engine's request if it is the same
// (the very next layout of the cell, at its origin; anything else lays it out anew). And the cell
// answers no more than that width: the engine widened a column to a cell's answer, and a cell
// answers more than it needs where a box in it is centred by auto margins (they fill the room).
class KeptLayout {
public:
    virtual ~KeptLayout() = default;
    virtual void layOutNextForColumn(int keptWidth) = 0;
};

// An element's writing direction and the "text-align" keyword its lines start by, which the engine
// knows neither of, kept by our element types as they read their styles (a parent before its
// children): a child inherits them from its parent instead of asking every ancestor again.
class Directed {
public:
    enum class LineStart { Unset, Given, Start, End }; // Given: left, right, centre or justify
    virtual ~Directed() = default;
    virtual bool rightToLeft() const = 0;
    virtual LineStart lineStart() const = 0;
};

// What the box a before/after rule makes may keep: the box, and a piece for every word and space
// of the rule's declarations (its content text is among them; the rest counts as if it were).
std::uint64_t generatedBytes(const std::string& declarations)
{
    long left = std::numeric_limits<long>::max();
    components::textPiecesFitting(declarations, &left);
    return static_cast<std::uint64_t>(components::kViewBytesPerElement) +
           static_cast<std::uint64_t>(std::numeric_limits<long>::max() - left);
}

// Every way the engine matches a complex selector goes through this overload, ancestors and
// siblings included (they are elements of this kind too), so counting here bounds all of it; and
// every box the engine lays out comes through our render.
template <class Base>
class Bounded final : public Base, public WidthFree, public KeptLayout, public Directed {
public:
    Bounded(const std::shared_ptr<litehtml::document>& doc, EngineBudget* budget) : Base(doc), budget_(budget) {}

    using Base::select;
    int select(const litehtml::css_selector& selector, bool applyPseudo) override
    {
        // A logout stops the matching too: what is left of this call then finishes at once.
        if (!budget_->takeTest() || endRequested())
            return litehtml::select_no_match;
        const int matched = Base::select(selector, applyPseudo);
        // A rule for the box before or after the element makes its content text into pieces of
        // its own for every element it matches: counted, and past the bound not applied.
        if ((matched & (litehtml::select_match_with_before | litehtml::select_match_with_after)) &&
            !budget_->takeGenerated(generatedBytes(selector.m_style)))
            return litehtml::select_no_match;
        return matched;
    }

    // What the clean-up made of the element's presentational attributes: declarations that come
    // before every style rule of the message, as a browser ranks such attributes.
    void parse_attributes() override
    {
        Base::parse_attributes();
        if (const char* presented = this->get_attr(components::kPresentationAttribute))
            this->add_style(presented, std::string());
    }

    void parse_styles(bool isReparse) override
    {
        directionKnown_ = false; // (read when first asked: by a child, or below)
        Base::parse_styles(isReparse);
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            lengthsInEx();
            roundLineHeight();
            takeCurrentColour();
            alignToDirection();
        }
    }

    // Lengths in ex, now that the font is known (the engine took them for pixels).
    void lengthsInEx()
    {
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            auto given = [](const litehtml::css_length& l) { return !l.is_predefined() && l.units() == litehtml::css_units_ex; };
            litehtml::css_length* lengths[] = {
                &this->m_css_width, &this->m_css_height, &this->m_css_min_width, &this->m_css_min_height,
                &this->m_css_max_width, &this->m_css_max_height, &this->m_css_offsets.left, &this->m_css_offsets.right,
                &this->m_css_offsets.top, &this->m_css_offsets.bottom, &this->m_css_text_indent};
            struct Side {
                litehtml::css_length* given;
                int* used;
            };
            const Side sides[] = {{&this->m_css_margins.left, &this->m_margins.left},
                                  {&this->m_css_margins.right, &this->m_margins.right},
                                  {&this->m_css_margins.top, &this->m_margins.top},
                                  {&this->m_css_margins.bottom, &this->m_margins.bottom},
                                  {&this->m_css_padding.left, &this->m_padding.left},
                                  {&this->m_css_padding.right, &this->m_padding.right},
                                  {&this->m_css_padding.top, &this->m_padding.top},
                                  {&this->m_css_padding.bottom, &this->m_padding.bottom}};
            const bool any = std::any_of(std::begin(lengths), std::end(lengths), [&](auto* l) { return given(*l); }) ||
                             std::any_of(std::begin(sides), std::end(sides), [&](const Side& s) { return given(*s.given); });
            if (!any)
                return;
            const double ex = exOf(*this->get_document(), this->m_font, this->m_font_size);
            for (litehtml::css_length* l : lengths)
                resolveEx(*l, ex);
            for (const Side& s : sides)
                if (resolveEx(*s.given, ex))
                    *s.used = static_cast<int>(std::lround(s.given->val()));
        }
    }

    // A block whose top margin grew from its first child's, collapsed with what stands before it as a
    // browser collapses it (the engine did that with the block's own margin only).
    int place_element(const litehtml::element::ptr& el, int max_width) override
    {
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            const int given = el->margin_top();
            const int placed = Base::place_element(el, max_width);
            auto& boxes = this->m_boxes;
            if (el->is_inline_box() || !el->in_normal_flow() || el->get_float() != litehtml::float_none ||
                boxes.empty() || boxes.back()->get_type() != litehtml::box_block)
                return placed;
            litehtml::elements_vector held;
            boxes.back()->get_elements(held);
            if (held.size() != 1 || held.front() != el)
                return placed;
            const bool first = boxes.size() == 1;
            const MarginBefore before{first, first && this->collapse_top_margin(),
                                      first ? 0 : boxes[boxes.size() - 2]->bottom_margin()};
            if (const int up = collapseCorrection(before, given, el->margin_top()); up > 0) {
                boxes.back()->y_shift(-up);
                if (!el->is_floats_holder())
                    this->update_floats(-up, el); // floats inside it were placed where it stood
            }
            return placed;
        } else {
            return Base::place_element(el, max_width);
        }
    }

    // Where an inline-block's baseline is: that of its last line. The engine counts it from the line's
    // bottom with the wrong sign once something in the line reaches below the line's own height (a
    // group of columns aligned to the top: the box around it grew by the columns' height).
    int get_base_line() override
    {
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            if (this->m_boxes.empty() || this->m_boxes.back()->get_type() != litehtml::box_line)
                return Base::get_base_line();
            const auto& line = this->m_boxes.back();
            litehtml::elements_vector items;
            line->get_elements(items);
            std::optional<int> baseline; // from the top of the content box
            bool allAtTop = true;
            for (const auto& item : items) {
                if (item->get_display() == litehtml::display_inline_text) {
                    litehtml::font_metrics metrics;
                    item->get_font(&metrics);
                    baseline = item->get_position().y + metrics.ascent;
                    break;
                }
                allAtTop = allAtTop && item->get_vertical_align() == litehtml::va_top;
            }
            // A line of boxes aligned to its top keeps its own line where it starts.
            if (!baseline && allAtTop)
                baseline = line->top() + this->line_height() - this->m_font_metrics.base_line();
            if (!baseline)
                return Base::get_base_line();
            return line->bottom() - *baseline + this->content_margins_bottom();
        } else {
            return Base::get_base_line();
        }
    }

    // letter-spacing (inherited), which the engine does not read: a font of its own.
    void init_font() override
    {
        Base::init_font();
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            const char* spacing = this->get_style_property("letter-spacing", true, "normal");
            if (!spacing || strcasecmp(spacing, "normal") == 0)
                return;
            litehtml::css_length length;
            length.fromString(spacing);
            if (length.is_predefined() || length.units() == litehtml::css_units_percentage)
                return;
            const auto doc = this->get_document();
            const int pixels = std::clamp(doc->cvt_units(length, this->m_font_size), -100, 100);
            if (pixels == 0)
                return;
            std::string family = this->get_style_property("font-family", true, "inherit");
            if (strcasecmp(family.c_str(), "inherit") == 0)
                family = doc->container()->get_default_font_name();
            family += kLetterSpacingMark + std::to_string(pixels);
            this->m_font = doc->get_font(family.c_str(), this->m_font_size,
                                         this->get_style_property("font-weight", true, "normal"),
                                         this->get_style_property("font-style", true, "normal"),
                                         this->get_style_property("text-decoration", true, "none"),
                                         &this->m_font_metrics);
        }
    }

    int render(int x, int y, int maxWidth, bool secondPass) override
    {
        const bool atOrigin = x == 0 && y == 0 && !secondPass;
        const bool forColumn = std::exchange(forColumn_, false);
        const int answer = [&] {
            if (const int kept = std::exchange(keptFor_, -1); kept >= 0 && kept == maxWidth && atOrigin)
                return laidOutWidth_;
            laidOutAt_ = -1;
            const int width = renderNow(x, y, maxWidth, secondPass);
            if (atOrigin) {
                laidOutAt_ = maxWidth;
                laidOutWidth_ = width;
            }
            return width;
        }();
        return forColumn ? std::min(answer, maxWidth) : answer;
    }

    void layOutNextForColumn(int keptWidth) override
    {
        forColumn_ = true;
        keptFor_ = keptWidth >= 0 && laidOutAt_ == keptWidth ? keptWidth : -1;
    }

    int renderNow(int x, int y, int maxWidth, bool secondPass)
    {
        // Past the layouts a call may make, the rest of the body keeps the places it had (none, if
        // it was never laid out): the view says the message is shown in part.
        if (!budget_->takeLayout())
            return this->width();
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            if (secondPass && firstPassWidth_ >= 0 && sameAtEveryWidth())
                return realignedFor(maxWidth);
        }
        const litehtml::element* outer = tLayingOut;
        tLayingOut = this;
        linesAlignedTo_ = -1;
        const int firstPassWidth = firstPassWidth_;
        firstPassWidth_ = secondPass ? -1 : maxWidth;
        int width = Base::render(x, y, maxWidth, secondPass);
        firstPassWidth_ = firstPassWidth;
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            width = withoutTrailingSpaces(width);
            if (this->m_display == litehtml::display_table_cell) {
                keepChildrensMarginsInside();
            } else {
                keepCollapsedChildAtTop();
                keepFirstChildsMargin();
            }
            width -= autoMargins();
            orderLinesForReading();
        }
        tLayingOut = outer;
        return width;
    }

    // Where floats go. The engine looks for a float's place, and for every line's room beside the
    // floats, among all the floats of the block that holds them, and it lays floats out again and
    // again: 400 small floats took hours, and no box budget saw it. Each look is counted by the floats
    // it goes through, against a budget of its own for the call; once it is spent, a line has the
    // block's whole width and a float stays where it was put, and the layout is cut as when its
    // boxes are spent.
    int find_next_line_top(int top, int width, int defRight) override
    {
        if (!floatsLookedThrough())
            return top;
        return Base::find_next_line_top(top, width, defRight);
    }
    void get_line_left_right(int y, int defRight, int& left, int& right) override
    {
        if (!floatsLookedThrough()) {
            left = 0;
            right = defRight;
            return;
        }
        Base::get_line_left_right(y, defRight, left, right);
    }
    int get_line_left(int y) override { return floatsLookedThrough() ? Base::get_line_left(y) : 0; }
    int get_line_right(int y, int defRight) override
    {
        return floatsLookedThrough() ? Base::get_line_right(y, defRight) : defRight;
    }
    int get_floats_height(litehtml::element_float side) const override
    {
        return floatsLookedThrough() ? Base::get_floats_height(side) : 0;
    }
    int get_left_floats_height() const override
    {
        return floatsLookedThrough() ? Base::get_left_floats_height() : 0;
    }
    int get_right_floats_height() const override
    {
        return floatsLookedThrough() ? Base::get_right_floats_height() : 0;
    }
    // A float laid out again (the engine lays a block out more than once, and each time hands its
    // floats to the block that holds them) takes the place of the one it was: the engine added it
    // once more each time, and the floats it searched through grew without end.
    void add_float(const litehtml::element::ptr& el, int x, int y) override
    {
        if (!floatsLookedThrough())
            return;
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            if (this->is_floats_holder()) {
                auto same = [&](const litehtml::floated_box& box) { return box.el == el; };
                auto& left = this->m_floats_left;
                auto& right = this->m_floats_right;
                left.erase(std::remove_if(left.begin(), left.end(), same), left.end());
                right.erase(std::remove_if(right.begin(), right.end(), same), right.end());
            }
        }
        Base::add_float(el, x, y);
    }
    void update_floats(int dy, const litehtml::element::ptr& parent) override
    {
        if (floatsLookedThrough())
            Base::update_floats(dy, parent);
    }

    // A percentage width is of the containing block, which the engine hands to the element being laid
    // out; but it also asks each ancestor for its width, and an ancestor with a percentage width answers
    // its own share of that block again: 100% inside a 50%-wide column came out a quarter. Asked by a
    // descendant being laid out, such an ancestor answers "auto", which leaves the block as given.
    litehtml::css_length get_css_width() const override
    {
        const litehtml::css_length width = Base::get_css_width();
        if (width.units() == litehtml::css_units_percentage && tLayingOut && tLayingOut != this &&
            tLayingOut->is_ancestor(std::const_pointer_cast<litehtml::element>(this->shared_from_this()))) {
            litehtml::css_length automatic;
            automatic.predef(0); // "auto", as the engine reads a width it was not given
            return automatic;
        }
        return width;
    }

    bool widthFree() override
    {
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>) {
            if (widthFree_ < 0) {
                widthFree_ = 0; // (while the children are asked)
                widthFree_ = computeWidthFree() ? 1 : 0;
            }
            return widthFree_ == 1;
        } else {
            return false;
        }
    }

private:
    // Counts one look through the floats this element holds (none unless it is a block that holds
    // floats); false when the call's looks are spent.
    bool floatsLookedThrough() const
    {
        if constexpr (std::is_base_of_v<litehtml::html_tag, Base>)
            return budget_->takeFloatLooks(this->m_floats_left.size() + this->m_floats_right.size());
        else
            return budget_->takeFloatLooks(0);
    }

    bool rightToLeft() const override
    {
        knowDirection();
        return rightToLeft_;
    }

    // The words below are drawn in this element's direction (the container draws each word alone).
    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
                       litehtml::draw_flag flag, int zindex) override
    {
        auto* container = dynamic_cast<Container*>(this->get_document()->container());
        const bool before = container ? container->drawRightToLeft(rightToLeft()) : false;
        Base::draw_children(hdc, x, y, clip, flag, zindex);
        if (container)
            container->drawRightToLeft(before);
    }
    LineStart lineStart() const override
    {
        knowDirection();
        return lineStart_;
    }

    // The element's own direction and text-align keyword, or its parent's; read once the engine has
    // taken its style attribute in (its parse_styles does, before its children's). (A parent the
    // engine made itself, such as an anonymous table box, keeps none: then every ancestor is asked.)
    void knowDirection() const
    {
        if (directionKnown_)
            return;
        directionKnown_ = true;
        rightToLeftText_ = -1;
        const auto* parent = dynamic_cast<const Directed*>(this->parent().get());
        auto own = [this](const char* property) {
            const char* v = this->get_style_property(property, false, nullptr);
            return v && strcasecmp(v, "inherit") != 0 ? v : nullptr;
        };
        const char* direction = own("direction");
        if (!direction && !parent)
            direction = this->get_style_property("direction", true, nullptr);
        rightToLeft_ = direction ? strcasecmp(direction, "rtl") == 0 : parent && parent->rightToLeft();
        const char* align = own("text-align");
        if (!align && !parent)
            align = this->get_style_property("text-align", true, nullptr);
        lineStart_ = !align ? (parent ? parent->lineStart() : LineStart::Unset)
                     : strcasecmp(align, "start") == 0 ? LineStart::Start
                     : strcasecmp(align, "end") == 0   ? LineStart::End
                                                       : LineStart::Given;
    }

    // The engine knows no direction: a right-to-left paragraph ("dir=rtl", "direction: rtl") starts
    // its lines at the right, as "text-align: start" does, and "end" is the other side.
    void alignToDirection()
    {
        knowDirection();
        switch (lineStart_) {
        case LineStart::Unset:
            if (rightToLeft_)
                this->m_text_align = litehtml::text_align_right;
            break;
        case LineStart::Start:
            this->m_text_align = rightToLeft_ ? litehtml::text_align_right : litehtml::text_align_left;
            break;
        case LineStart::End:
            this->m_text_align = rightToLeft_ ? litehtml::text_align_left : litehtml::text_align_right;
            break;
        case LineStart::Given: break;
        }
    }

    // The engine places a line's words left to right as they are written: a sentence in Arabic or
    // Hebrew read backwards. Each line holding such text has its words (and the boxes among them)
    // put where the bidirectional algorithm puts them, within the room the line had.
    void orderLinesForReading()
    {
        if (!holdsRightToLeftText())
            return;
        litehtml::elements_vector items;
        std::vector<std::string> pieces;
        for (const auto& box : this->m_boxes) {
            if (box->get_type() != litehtml::box_line)
                continue;
            items.clear();
            box->get_elements(items);
            if (items.size() < 2 || items.size() > EngineBudget::kMostPiecesReordered)
                continue;
            pieces.assign(items.size(), std::string());
            bool rightToLeft = false;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i]->get_display() == litehtml::display_inline_text) {
                    items[i]->get_text(pieces[i]);
                    rightToLeft = rightToLeft || mayHoldRightToLeft(pieces[i]);
                }
            }
            if (!rightToLeft)
                continue;
            if (!budget_->takeReorderedPieces(items.size()))
                return;
            // Each piece keeps its width and the room that followed it.
            const std::size_t n = items.size();
            std::vector<int> lefts(n), widths(n), gaps(n, 0);
            int at = std::numeric_limits<int>::max();
            for (std::size_t i = 0; i < n; ++i) {
                lefts[i] = items[i]->left();
                widths[i] = items[i]->right() - items[i]->left();
                at = std::min(at, lefts[i]);
            }
            for (std::size_t i = 0; i + 1 < n; ++i)
                gaps[i] = std::max(0, lefts[i + 1] - lefts[i] - widths[i]);
            for (const int i : visualOrder(pieces, rightToLeft_)) {
                items[static_cast<std::size_t>(i)]->get_position().x += at - lefts[static_cast<std::size_t>(i)];
                at += widths[static_cast<std::size_t>(i)] + gaps[static_cast<std::size_t>(i)];
            }
        }
    }

    // Whether the element's own lines may hold right-to-left text (its text, and that of the inline
    // elements in it); found once.
    bool holdsRightToLeftText()
    {
        if (rightToLeftText_ < 0)
            rightToLeftText_ = inlineTextMayBeRightToLeft(*this) ? 1 : 0;
        return rightToLeftText_ == 1;
    }

    static bool inlineTextMayBeRightToLeft(litehtml::element& element)
    {
        std::string text;
        for (int i = 0, n = static_cast<int>(element.get_children_count()); i < n; ++i) {
            const litehtml::element::ptr child = element.get_child(i);
            if (child->get_display() == litehtml::display_inline_text) {
                text.clear();
                child->get_text(text);
                if (mayHoldRightToLeft(text))
                    return true;
            } else if (child->get_display() == litehtml::display_inline && inlineTextMayBeRightToLeft(*child)) {
                return true;
            }
        }
        return false;
    }

    // A block without border or padding on top shares its first child's top margin: the engine
    // moves the child up by its margin and takes the margin for the block's own, but only when the
    // child has no border or padding of its own either; otherwise the margin is lost (a rule in a
    // wrapper in a padded cell stood on the padding). It is taken here as the engine takes it.
    void keepFirstChildsMargin()
    {
        if (this->m_boxes.empty() || !this->collapse_top_margin() ||
            this->m_boxes.front()->get_type() != litehtml::box_block)
            return;
        litehtml::elements_vector first;
        this->m_boxes.front()->get_elements(first);
        if (first.empty() || !first.front() || first.front()->collapse_top_margin())
            return;
        const int margin = first.front()->margin_top();
        if (margin > this->m_margins.top) {
            this->m_pos.y += margin - this->m_margins.top;
            this->m_margins.top = margin;
        }
    }

    // A border without a colour, and a border or background of "currentColor", have the element's
    // own text colour; the engine drew them black.
    void takeCurrentColour()
    {
        auto current = [this](const char* property, bool unsetToo) {
            const char* v = this->get_style_property(property, false, "");
            return (unsetToo && (!v || !*v)) || (v && strcasecmp(v, "currentcolor") == 0);
        };
        std::optional<litehtml::web_color> colour;
        auto textColour = [&] {
            if (!colour)
                colour = this->get_color("color", true, litehtml::web_color(0, 0, 0));
            return *colour;
        };
        if (current("background-color", false))
            this->m_bg.m_color = textColour();
        const std::pair<const char*, litehtml::css_border*> sides[] = {
            {"border-left-color", &this->m_css_borders.left}, {"border-top-color", &this->m_css_borders.top},
            {"border-right-color", &this->m_css_borders.right}, {"border-bottom-color", &this->m_css_borders.bottom}};
        for (const auto& [name, side] : sides)
            if (current(name, true))
                side->color = textColour();
    }

    // A block that takes its first child's top margin for its own has the child at its top. The
    // engine moves the child up by the margin it knows when it places it, and a wrapper's margin
    // (which comes from its own first child) is known only once the wrapper is laid out: a heading's
    // margin in two wrappers counted twice, once above the outer one and again inside it.
    void keepCollapsedChildAtTop()
    {
        if (this->m_boxes.empty() || !this->collapse_top_margin() ||
            this->m_boxes.front()->get_type() != litehtml::box_block || !this->m_floats_left.empty() ||
            !this->m_floats_right.empty())
            return;
        const int margin = this->m_boxes.front()->top_margin();
        const int more = margin - std::max(0, -this->m_boxes.front()->top());
        if (margin <= 0 || more <= 0 || this->m_margins.top < margin)
            return;
        for (const auto& box : this->m_boxes)
            box->y_shift(-more);
        int given = 0;
        if (!this->get_predefined_height(given))
            this->m_pos.height = std::max(0, this->m_pos.height - more);
    }

    // A table cell holds its children's margins (no margin collapses through a cell), but the engine
    // collapses them as for any block without padding: the first child's top margin and the last
    // one's bottom margin became the cell's own, outside its background (a cell of padding 0 with a
    // paragraph: the background covered its line of text only). They are put back inside.
    void keepChildrensMarginsInside()
    {
        if (this->m_boxes.empty() || !this->m_floats_left.empty() || !this->m_floats_right.empty())
            return;
        auto zero = [](const litehtml::css_length& l) { return l.is_predefined() || l.val() == 0; };
        if (!zero(this->m_css_margins.top) || !zero(this->m_css_margins.bottom))
            return; // (a cell's own margins: the engine's affair)
        const int top = this->m_margins.top, bottom = this->m_margins.bottom;
        if (top <= 0 && bottom <= 0)
            return;
        // The first box was moved up by the margin the engine knew when it placed it (none yet for
        // a wrapper whose margin comes from its own first child: that one stands where it is).
        if (const int moved = -this->m_boxes.front()->top(); moved > 0)
            for (const auto& box : this->m_boxes)
                box->y_shift(moved);
        this->m_pos.y -= std::max(0, top);
        this->m_margins.top = 0;
        this->m_margins.bottom = 0;
        this->m_pos.height = std::max(this->m_pos.height, this->m_boxes.back()->bottom());
    }

    // The engine lays an inline-block out at the room it has, and then, inside that, again at the
    // width it came to (each time its content again, so nested ones cost twice as much per level:
    // thirty of them took hours). Where the layout is the same at every width its content fits in,
    // the second layout only moves its lines to their alignment in the new width.
    bool sameAtEveryWidth()
    {
        return this->m_display == litehtml::display_inline_block && linesOnly() && widthFree();
    }

    int realignedFor(int maxWidth)
    {
        const int frame = this->content_margins_left() + this->content_margins_right();
        realignLines(linesAlignedTo_ >= 0 ? linesAlignedTo_ : firstPassWidth_ - frame, maxWidth - frame);
        return maxWidth;
    }

    // Whether the element's content is lines alone (no block box), with no float of its own beside
    // them.
    bool linesOnly() const
    {
        if (this->m_boxes.empty() || !this->m_floats_left.empty() || !this->m_floats_right.empty())
            return false;
        for (const auto& box : this->m_boxes)
            if (box->get_type() != litehtml::box_line)
                return false;
        return true;
    }

    // Moves each line from its alignment in a box `from` pixels wide to its alignment in one `to`
    // pixels wide, which the lines are then aligned in.
    void realignLines(int from, int to)
    {
        for (const auto& box : this->m_boxes)
            moveLine(*box, alignedAt(box->width(), to) - alignedAt(box->width(), from));
        linesAlignedTo_ = to;
    }

    bool computeWidthFree()
    {
        auto percent = [](const litehtml::css_length& l) { return l.units() == litehtml::css_units_percentage; };
        if ((this->m_display != litehtml::display_inline && this->m_display != litehtml::display_inline_block) ||
            this->m_float != litehtml::float_none || this->m_el_position == litehtml::element_position_absolute ||
            this->m_el_position == litehtml::element_position_fixed || percent(this->m_css_width) ||
            percent(this->m_css_min_width) || percent(this->m_css_max_width) || percent(this->m_css_margins.left) ||
            percent(this->m_css_margins.right) || percent(this->m_css_padding.left) ||
            percent(this->m_css_padding.right) || this->m_css_margins.left.is_predefined() ||
            this->m_css_margins.right.is_predefined())
            return false;
        for (const auto& child : this->m_children) {
            if (child->get_display() == litehtml::display_inline_text)
                continue;
            auto* free = dynamic_cast<WidthFree*>(child.get());
            if (!free || !free->widthFree())
                return false;
        }
        return true;
    }

    // A line height the message gives (1.5, 120%, 1.2em, 22.5px) comes out of the engine cut down to
    // whole pixels, where a browser keeps the fraction: 13-pixel text at 120% stood 15 pixels a line
    // instead of 15.6, and a long message came out tens of pixels short. The nearest whole pixel
    // halves the error and takes away its bias.
    void roundLineHeight()
    {
        if (this->m_lh_predefined)
            return;
        litehtml::css_length given;
        given.fromString(this->get_style_property("line-height", true, "normal"), "normal");
        // A length (in em or a percentage too) is worked out where it is given and inherited as that
        // length (CSS 2.1 section 10.8.1); only a plain number is inherited as a factor of each
        // element's own size. The engine applied an inherited 160% to every descendant's own size.
        const char* own = this->get_style_property("line-height", false, nullptr);
        if ((!own || strcasecmp(own, "inherit") == 0) && given.units() != litehtml::css_units_none) {
            if (const auto parent = this->parent()) {
                this->m_line_height = parent->line_height();
                return;
            }
        }
        const double size = this->m_font_size;
        double pixels = 0;
        switch (given.units()) {
        case litehtml::css_units_none:
        case litehtml::css_units_em: pixels = given.val() * size; break;
        case litehtml::css_units_percentage: pixels = given.val() * size / 100.0; break;
        case litehtml::css_units_px: pixels = given.val(); break;
        default: return;
        }
        if (given.is_predefined() || !(pixels > 0 && pixels < 100000))
            return;
        this->m_line_height = static_cast<int>(std::lround(pixels));
    }

    // The engine answers the width its lines need with the white space that ends them, which it then
    // leaves out of the lines as a browser does: "<a style='display:inline-block'> Read more </a>"
    // came out a space wider than its text, and so did the cell around it. Where the answer comes
    // from lines of text alone (no block inside, no float beside them), it is the widest line as laid
    // out; a box as wide as its content (inline-block, float) is narrowed to it.
    int withoutTrailingSpaces(int width)
    {
        if (this->m_display == litehtml::display_table || this->m_display == litehtml::display_inline_table ||
            this->m_display == litehtml::display_inline || !this->m_css_width.is_predefined() || !linesOnly())
            return width;
        const bool holder = this->is_floats_holder();
        int widest = 0;
        for (const auto& box : this->m_boxes) {
            if (!holder && (box->left() != 0 || this->get_line_right(box->top(), this->m_pos.width) < this->m_pos.width))
                return width; // an outer float narrows the line: its room is in the answer too
            widest = std::max(widest, box->right());
        }
        for (const auto& child : this->m_children)
            if (child->get_float() != litehtml::float_none)
                return width;
        const int frame = this->content_margins_left() + this->content_margins_right();
        if (widest + frame >= width)
            return width;
        const bool shrinks = this->m_display == litehtml::display_inline_block || this->m_float != litehtml::float_none;
        if (shrinks && widest < this->m_pos.width) {
            // Narrowed in place rather than laid out again: each nesting level laying out its
            // content once more made nested inline-blocks cost three times as much per level.
            // (The engine's own second layout of the box, inside this one, may have narrowed it
            // already; it then sets the wider width again, but the lines stay where they were put.)
            realignLines(linesAlignedTo_ >= 0 ? linesAlignedTo_ : this->m_pos.width, widest);
            this->m_pos.width = widest;
        }
        return widest + frame;
    }

    // Where a line of this width starts in a box of the given width, as the engine aligns it.
    int alignedAt(int line, int box) const
    {
        if (line >= box)
            return 0;
        switch (this->m_text_align) {
        case litehtml::text_align_right: return box - line;
        case litehtml::text_align_center: return (box - line) / 2;
        default: return 0;
        }
    }

    static void moveLine(litehtml::box& line, int dx)
    {
        if (dx == 0)
            return;
        litehtml::elements_vector items;
        line.get_elements(items);
        for (const auto& item : items)
            item->get_position().x += dx;
    }

    // The engine answers the width a block or picture needs with its margins, and auto margins are
    // by then the room left over: a 250-pixel picture centred with "margin: auto" claimed the whole
    // row as its widest content, and its column took the row from the text beside it. A browser
    // counts auto margins as nothing there. (Tables answer without margins.)
    int autoMargins() const
    {
        if (this->m_display == litehtml::display_table || this->m_display == litehtml::display_inline_table)
            return 0;
        return (this->m_css_margins.left.is_predefined() ? std::max(0, this->m_margins.left) : 0) +
               (this->m_css_margins.right.is_predefined() ? std::max(0, this->m_margins.right) : 0);
    }

    EngineBudget* budget_;
    int linesAlignedTo_ = -1; // the width the lines were last aligned in, when narrowed
    int firstPassWidth_ = -1; // while the engine's first layout of the box runs: the room it has
    int widthFree_ = -1;      // unknown yet
    int laidOutAt_ = -1;      // the room of the last layout, if it was at the origin
    int laidOutWidth_ = 0;    // and the width it answered
    int keptFor_ = -1;        // the room whose layout the next request may take as it is
    bool forColumn_ = false;  // the next layout is at its column's width
    mutable bool directionKnown_ = false;
    mutable bool rightToLeft_ = false; // the element's direction
    mutable LineStart lineStart_ = LineStart::Unset;
    mutable int rightToLeftText_ = -1; // whether its lines may hold right-to-left text; unknown yet
};

// A list item: numbered lists need its place among the items of its list, which the engine reads
// from the item's "list_index" attribute when it draws the marker.
class ListItem : public litehtml::html_tag {
public:
    using html_tag::html_tag;
    int render(int x, int y, int maxWidth, bool secondPass) override
    {
        if (!numbered_ && numbered()) {
            numbered_ = true;
            set_attr("list_index", std::to_string(number()).c_str());
        }
        return html_tag::render(x, y, maxWidth, secondPass);
    }
    litehtml::list_style_type markerType() const { return m_list_style_type; }
    bool numbered() const { return m_list_style_type >= litehtml::list_style_type_armenian; }
    // Its place among the items of its list, counted from the list's start.
    int number() const
    {
        const litehtml::element::ptr list = const_cast<ListItem*>(this)->parent();
        if (!list)
            return 1;
        const char* start = list->get_attr("start");
        int number = start ? std::atoi(start) : 1;
        for (int i = 0, n = static_cast<int>(list->get_children_count()); i < n; ++i) {
            const litehtml::element::ptr item = list->get_child(i);
            if (item.get() == this)
                break;
            if (const char* tag = item->get_tagName(); tag && std::strcmp(tag, "li") == 0)
                ++number;
        }
        return number;
    }

private:
    bool numbered_ = false;
};

// A table, telling its container the width it needs. The engine's table answers with the width of
// its widest content whatever room it was given, so a cell holding a 100%-wide table of a long
// sentence claims the whole sentence as its narrowest width, and a row of three such cells pushes a
// 600-pixel table far past 600 (the way e-mail templates build their columns). Browsers take the
// narrowest the table can be laid out, and at most the room given for its widest.
class Table : public litehtml::el_table {
public:
    using el_table::el_table;
    int render(int x, int y, int maxWidth, bool secondPass) override
    {
        if (m_display != litehtml::display_table && m_display != litehtml::display_inline_table)
            return el_table::render(x, y, maxWidth, secondPass);
        int widest = layOut(x, y, maxWidth, secondPass);
        const int frame = m_padding.width() + m_borders.width();
        // Laid out again as if its width were pixels wide.
        auto renderAt = [&](int pixels) {
            const litehtml::css_length given = m_css_width;
            m_css_width.set_value(static_cast<float>(pixels), litehtml::css_units_px);
            widest = layOut(x, y, maxWidth, secondPass);
            m_css_width = given;
        };
        // The engine lays tables out without their max-width ("width:100%; max-width:600px" is how
        // templates keep their body to 600 pixels on a wide screen): laid out again at that width.
        if (!m_css_max_width.is_predefined()) {
            const int most = get_document()->cvt_units(m_css_max_width, m_font_size, maxWidth);
            if (most > 0 && m_pos.width + frame > most)
                renderAt(most);
        }
        // Nor with their min-width, which wins over width and max-width ("width:293px;
        // min-width:100%" fills a column of a newsletter).
        if (!m_css_min_width.is_predefined()) {
            const int least = std::min(get_document()->cvt_units(m_css_min_width, m_font_size, maxWidth), maxWidth);
            if (least > 0 && m_pos.width + frame < least)
                renderAt(least);
        }
        mirrorColumnsForRightToLeft();
        // In a cell or block aligned to the centre, browsers centre the table's margin box whatever
        // its margins ("margin:0" in a td align=center stayed at the left); auto margins the engine
        // centres itself.
        if (centred_ && !(m_css_margins.left.is_predefined() && m_css_margins.right.is_predefined())) {
            const int outer = m_pos.width + frame + m_margins.left + m_margins.right;
            if (maxWidth > outer)
                m_pos.x += (maxWidth - outer) / 2;
        }
        return std::max(m_pos.width + frame, std::min(widest + frame, maxWidth));
    }

    void parse_styles(bool isReparse) override
    {
        el_table::parse_styles(isReparse);
        centred_ = std::strcmp(get_style_property(components::kCentredMark, false, ""), "center") == 0;
    }

private:
    // Lays the table out with its columns as wide as a browser makes them; answers the width the
    // columns want (with the spacing between them).
    //
    // The engine shares a table's width among its columns in ways of its own: a cell's width included
    // its padding; a cell of fixed width never got narrower than that width, however little room
    // there was (a 280-pixel picture column stuck out of a 270-pixel box); what fixed columns left
    // over all went to the last one; auto columns shared by the difference between their narrowest
    // and widest. Here each cell is measured as the engine measures it (laid out at a pixel's width,
    // and at the whole room), the widths are shared as a browser shares them, and the engine is handed
    // them as pixel widths of the columns, which it then takes as they are.
    int layOut(int x, int y, int maxWidth, bool secondPass)
    {
        if (!m_grid || m_grid->cols_count() == 0 || m_grid->rows_count() == 0)
            return el_table::render(x, y, maxWidth, secondPass);
        calc_outlines(maxWidth);
        const bool sized = !m_css_width.is_predefined();
        const int room = sized ? calc_width(maxWidth) - m_padding.width() - m_borders.width()
                               : maxWidth - content_margins_left() - content_margins_right();
        const int spacing = columnSpacing();
        const int forColumns = std::max(0, room - spacing);
        std::vector<components::TableColumn> columns = measureColumns(forColumns);
        const components::TableExtent extent = components::tableExtent(columns);
        const int used = sized ? std::max(forColumns, extent.least)
                               : std::max(extent.least, std::min(forColumns, extent.most));
        const std::vector<int> widths = components::columnWidths(columns, used);
        std::vector<litehtml::css_length> given(widths.size());
        for (std::size_t col = 0; col < widths.size(); ++col) {
            auto& width = m_grid->column(static_cast<int>(col)).css_width;
            given[col] = width;
            width.set_value(static_cast<float>(widths[col]), litehtml::css_units_px);
        }
        el_table::render(x, y, maxWidth, secondPass);
        for (std::size_t col = 0; col < given.size(); ++col)
            m_grid->column(static_cast<int>(col)).css_width = given[col];
        return extent.most + spacing;
    }

    // The narrowest and widest each column's cells can be, and the width the column is given. Each
    // cell is laid out at the whole room (its widest, as the engine measured it); only when the room
    // is short of what the columns want is each laid out again at a pixel's width for its narrowest.
    std::vector<components::TableColumn> measureColumns(int room)
    {
        using components::TableColumn;
        const int cols = m_grid->cols_count();
        std::vector<TableColumn> given(static_cast<std::size_t>(cols));
        for (int col = 0; col < cols; ++col) {
            auto& column = given[static_cast<std::size_t>(col)];
            column.hasCells = false;
            litehtml::css_length width = m_grid->column(col).css_width;
            if (width.is_predefined() || width.val() <= 0)
                continue;
            const bool percent = width.units() == litehtml::css_units_percentage;
            column.given = percent ? TableColumn::Given::Percent : TableColumn::Given::Pixels;
            // (Past a million pixels a column is as wide as a table can be anyway.)
            column.value = std::clamp<double>(percent ? width.val() : get_document()->cvt_units(width, m_font_size),
                                              0.0, 1'000'000.0);
        }
        struct Measured {
            litehtml::element* el;
            int first, last;
            int least, most, frame;
        };
        std::vector<Measured> cells;
        for (int row = 0; row < m_grid->rows_count(); ++row) {
            for (int col = 0; col < cols; ++col) {
                const litehtml::table_cell* cell = m_grid->cell(col, row);
                if (!cell || !cell->el)
                    continue;
                const int most = cell->el->render(0, 0, room);
                // A cell's width is that of its content: its padding and border come on top.
                const bool contentBox =
                    std::strcmp(cell->el->get_style_property("box-sizing", false, "content-box"), "border-box") != 0;
                const int frame = contentBox ? cell->el->content_margins_left() + cell->el->content_margins_right() : 0;
                cells.push_back({cell->el.get(), col, std::min(col + std::max(cell->colspan, 1), cols) - 1, 0, most, frame});
            }
        }
        auto columnsOf = [&] {
            std::vector<TableColumn> columns = given;
            std::vector<int> frames(columns.size(), 0);
            for (const Measured& cell : cells) {
                auto& column = columns[static_cast<std::size_t>(cell.first)];
                column.hasCells = true;
                if (cell.first != cell.last)
                    continue;
                column.least = std::max(column.least, cell.least);
                column.most = std::max(column.most, cell.most);
                frames[static_cast<std::size_t>(cell.first)] = std::max(frames[static_cast<std::size_t>(cell.first)], cell.frame);
            }
            for (std::size_t col = 0; col < columns.size(); ++col) {
                auto& column = columns[col];
                // A column of pixels wants that width (or its narrowest, if wider).
                if (column.given == TableColumn::Given::Pixels) {
                    column.value += frames[col];
                    column.most = std::max(column.least, static_cast<int>(column.value));
                }
                column.most = std::max(column.most, column.least);
            }
            std::vector<const Measured*> spanning;
            for (const Measured& cell : cells)
                if (cell.first != cell.last)
                    spanning.push_back(&cell);
            std::stable_sort(spanning.begin(), spanning.end(), [](const Measured* a, const Measured* b) {
                return a->last - a->first < b->last - b->first;
            });
            for (const Measured* cell : spanning)
                components::spreadSpanningCell(columns, cell->first, cell->last, cell->least, cell->most);
            return columns;
        };
        std::vector<TableColumn> columns = columnsOf();
        // The narrowest counts only where a column gets less than it wants: the room is short, a
        // cell is wider than its column's width, or a percentage may be narrower than its cells.
        bool short_ = components::tableExtent(columns).most > room;
        for (const Measured& cell : cells) {
            const TableColumn& column = given[static_cast<std::size_t>(cell.first)];
            short_ = short_ || column.given == TableColumn::Given::Percent ||
                     (column.given == TableColumn::Given::Pixels && cell.most > column.value + cell.frame);
        }
        if (short_) {
            for (Measured& cell : cells)
                cell.least = cell.el->render(0, 0, 1);
            columns = columnsOf();
        }
        for (const Measured& cell : cells)
            if (auto* next = dynamic_cast<KeptLayout*>(cell.el))
                next->layOutNextForColumn(short_ || cell.first != cell.last ? -1 : room);
        return columns;
    }

    // The room between and around the columns: the spacing of separate borders, or (collapsed) less
    // the borders that neighbouring cells and the table share.
    int columnSpacing()
    {
        const int cols = m_grid->cols_count();
        if (m_border_collapse == litehtml::border_collapse_separate)
            return m_border_spacing_x * (cols + 1);
        int spacing = -std::min(border_left(), m_grid->column(0).border_left) -
                      std::min(border_right(), m_grid->column(cols - 1).border_right);
        for (int col = 1; col < cols; ++col)
            spacing -= std::min(m_grid->column(col).border_left, m_grid->column(col - 1).border_right);
        return spacing;
    }

    // The engine knows no direction: a right-to-left table (dir="rtl" around it, the way templates
    // put a picture right of its text) runs its first column from the right, as in a browser. Only
    // the cells move; each lays out its own content in its own direction as before.
    void mirrorColumnsForRightToLeft()
    {
        // (The direction our element types keep for every element.)
        const auto* directed = dynamic_cast<const Directed*>(this);
        if (!directed || !directed->rightToLeft() || !m_grid || m_grid->cols_count() == 0)
            return;
        const int last = m_grid->cols_count() - 1;
        const int axis = m_grid->column(0).left + m_grid->column(last).right;
        for (int row = 0; row < m_grid->rows_count(); ++row) {
            for (int col = 0; col <= last; ++col) {
                litehtml::table_cell* cell = m_grid->cell(col, row);
                // A cell spanning rows is met again in the rows below it.
                if (!cell || !cell->el || (row > 0 && m_grid->cell(col, row - 1) &&
                                           m_grid->cell(col, row - 1)->el == cell->el))
                    continue;
                const int end = std::min(col + cell->colspan - 1, last);
                cell->el->get_position().x += axis - m_grid->column(end).right - m_grid->column(col).left;
                col = end;
            }
        }
    }

    bool centred_ = false;
};

// A picture that is not shown (the message does not carry it, or it could not be decoded) shows its
// alt text, as a browser shows a picture it could not load: in the box its width and height give, or
// as large as the text, wrapped to the width it has. Without alt text it is as the engine makes it.
class Picture : public litehtml::el_image {
public:
    using el_image::el_image;

    void parse_styles(bool isReparse) override
    {
        el_image::parse_styles(isReparse);
        // A picture set inline is a replaced inline element, a box of its own in a browser; the
        // engine gives an inline picture no box at all (a "display: inline !important" header
        // picture vanished).
        if (m_display == litehtml::display_inline)
            m_display = litehtml::display_inline_block;
    }

    int render(int x, int y, int maxWidth, bool secondPass) override
    {
        lines_.clear();
        const int laidOut = el_image::render(x, y, maxWidth, secondPass);
        // A height that follows a given width still stops at max-height (the engine applies it only
        // where the height is given or both are left to the picture).
        if (!m_css_width.is_predefined() && m_css_height.is_predefined() && !m_css_max_height.is_predefined() &&
            m_css_max_height.units() != litehtml::css_units_percentage) {
            const int most = get_document()->cvt_units(m_css_max_height, m_font_size);
            if (most >= 0 && m_pos.height > most)
                m_pos.height = most;
        }
        const std::string alt = altText();
        litehtml::size natural;
        get_document()->container()->get_image_size(get_attr("src", ""), nullptr, natural);
        if (alt.empty() || natural.width > 0 || natural.height > 0)
            return laidOut;

        litehtml::font_metrics metrics;
        font_ = get_font(&metrics);
        lineHeight_ = std::max(1, metrics.height);
        litehtml::document_container* container = get_document()->container();
        const int room = std::max(1, maxWidth - content_margins_left() - content_margins_right());
        const int width = m_css_width.is_predefined() ? std::min(container->text_width(alt.c_str(), font_), room)
                                                      : m_pos.width;
        // Greedy lines of whole words; a word wider than the box stands alone and is cut by the box.
        std::string line;
        int widest = 0;
        for (std::size_t at = 0; at < alt.size() && lines_.size() < kMostLines;) {
            const std::size_t end = std::min(alt.find(' ', at), alt.size());
            const std::string word = alt.substr(at, end - at);
            at = end + 1;
            if (word.empty())
                continue;
            const std::string longer = line.empty() ? word : line + ' ' + word;
            if (!line.empty() && container->text_width(longer.c_str(), font_) > width) {
                widest = std::max(widest, container->text_width(line.c_str(), font_));
                lines_.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        if (!line.empty() && lines_.size() < kMostLines) {
            widest = std::max(widest, container->text_width(line.c_str(), font_));
            lines_.push_back(line);
        }
        m_pos.width = m_css_width.is_predefined() ? std::min(widest, room) : width;
        if (m_css_height.is_predefined())
            m_pos.height = static_cast<int>(lines_.size()) * lineHeight_;
        calc_auto_margins(maxWidth);
        m_pos.x = x + content_margins_left();
        m_pos.y = y + content_margins_top();
        return m_pos.width + content_margins_left() + content_margins_right();
    }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override
    {
        el_image::draw(hdc, x, y, clip);
        if (lines_.empty() || m_pos.width <= 0 || m_pos.height <= 0)
            return;
        litehtml::position box = m_pos;
        box.x += x;
        box.y += y;
        if (clip && !box.does_intersect(clip))
            return;
        litehtml::document_container* container = get_document()->container();
        const litehtml::web_color colour = get_color("color", true, litehtml::web_color(0, 0, 0));
        container->set_clip(box, litehtml::border_radiuses(), true, true);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const litehtml::position at(box.x, box.y + static_cast<int>(i) * lineHeight_, box.width, lineHeight_);
            if (at.top() >= box.bottom())
                break;
            container->draw_text(hdc, lines_[i].c_str(), font_, colour, at);
        }
        container->del_clip();
    }

private:
    static constexpr std::size_t kMostAltBytes = 500, kMostLines = 20;

    // The alt text on one line, its white space collapsed, at most kMostAltBytes (whole characters).
    std::string altText()
    {
        std::string text;
        bool cut = false;
        for (const char* c = get_attr("alt", ""); *c; ++c) {
            if (text.size() >= kMostAltBytes) {
                cut = true;
                break;
            }
            if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != '\f')
                text += *c;
            else if (!text.empty() && text.back() != ' ')
                text += ' ';
        }
        if (cut) { // a character cut in two goes
            std::size_t lead = text.size();
            while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
                --lead;
            if (lead > 0) {
                const auto first = static_cast<unsigned char>(text[lead - 1]);
                const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
                if (text.size() - (lead - 1) < length)
                    text.resize(lead - 1);
            }
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    std::vector<std::string> lines_;
    litehtml::uint_ptr font_ = 0;
    int lineHeight_ = 1;
};

template <class Base>
std::shared_ptr<litehtml::element> make(const std::shared_ptr<litehtml::document>& doc, EngineBudget* budget)
{
    return std::make_shared<Bounded<Base>>(doc, budget);
}

} // namespace

std::shared_ptr<litehtml::element> makeBoundedElement(const char* tag, const std::shared_ptr<litehtml::document>& doc,
                                                      EngineBudget* budget)
{
    // The engine's own choice of element type per tag, each counted.
    using Maker = std::shared_ptr<litehtml::element> (*)(const std::shared_ptr<litehtml::document>&, EngineBudget*);
    static const std::pair<const char*, Maker> types[] = {
        {"br", make<litehtml::el_break>},   {"p", make<litehtml::el_para>},       {"img", make<Picture>},
        {"table", make<Table>}, {"td", make<litehtml::el_td>},       {"th", make<litehtml::el_td>},
        {"link", make<litehtml::el_link>},   {"title", make<litehtml::el_title>}, {"a", make<litehtml::el_anchor>},
        {"tr", make<litehtml::el_tr>},       {"style", make<litehtml::el_style>}, {"base", make<litehtml::el_base>},
        {"body", make<litehtml::el_body>},   {"div", make<litehtml::el_div>},     {"script", make<litehtml::el_script>},
        {"font", make<litehtml::el_font>},  {"li", make<ListItem>},
    };
    if (!tag)
        return nullptr;
    for (const auto& [name, maker] : types)
        if (std::strcmp(tag, name) == 0)
            return maker(doc, budget);
    return make<litehtml::html_tag>(doc, budget);
}

bool listMarkerOf(const litehtml::element* e, litehtml::list_style_type* type, int* index)
{
    const auto* item = dynamic_cast<const ListItem*>(e);
    if (!item || e->get_display() != litehtml::display_list_item ||
        item->markerType() == litehtml::list_style_type_none)
        return false;
    *type = item->markerType();
    *index = item->numbered() ? item->number() : 0;
    return true;
}

} // namespace murmuro::html

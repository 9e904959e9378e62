#include "components/qt/html_document.h"

#include "components/offscreen_html.h"
#include "components/qt/bounded_elements.h"
#include "components/qt/master_css.h"

#include <gumbo.h>
#include <litehtml/el_text.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace murmuro::html {
namespace {

litehtml::context& engineContext()
{
    static litehtml::context* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(masterStyleSheet());
        return c;
    }();
    return *context;
}

bool isText(const litehtml::element* e)
{
    return dynamic_cast<const litehtml::el_text*>(e) != nullptr;
}

QString tagOf(const litehtml::element* e)
{
    const char* tag = e ? e->get_tagName() : nullptr;
    return QString::fromUtf8(tag ? tag : "").toUpper();
}

// The element's border box in document coordinates.
QRectF borderBox(const litehtml::element* e)
{
    litehtml::position p = e->get_placement();
    p += e->get_paddings();
    p += e->get_borders();
    return QRectF(p.x, p.y, p.width, p.height);
}

// Every element in document order, without recursion (the depth a document can reach is not ours to
// choose).
template <typename Visit>
void walk(const litehtml::element::ptr& root, Visit visit)
{
    if (!root)
        return;
    std::vector<std::pair<litehtml::element*, int>> stack{{root.get(), 0}};
    visit(root.get(), 0);
    while (!stack.empty()) {
        auto& [element, next] = stack.back();
        if (next >= static_cast<int>(element->get_children_count())) {
            stack.pop_back();
            continue;
        }
        litehtml::element::ptr child = element->get_child(next++);
        const int depth = static_cast<int>(stack.size());
        if (child && visit(child.get(), depth))
            stack.emplace_back(child.get(), 0);
    }
}

bool shown(const litehtml::element* e)
{
    return e->get_display() != litehtml::display_none && e->get_visibility() == litehtml::visibility_visible;
}

// The table cell a run stands in, or null.
const litehtml::element* cellOf(const litehtml::element* e)
{
    for (; e; e = e->parent().get())
        if (e->get_display() == litehtml::display_table_cell)
            return e;
    return nullptr;
}

const litehtml::element* linkOf(const litehtml::element* e)
{
    for (; e; e = e->parent().get())
        if (tagOf(e) == QLatin1String("A") && e->get_attr("href"))
            return e;
    return nullptr;
}

// Empties the named attributes of every element under root.
void clearAttributesUnder(const litehtml::element::ptr& root, const std::vector<std::string>& names)
{
    walk(root, [&](litehtml::element* e, int) {
        if (isText(e))
            return false;
        for (const std::string& name : names)
            if (e->get_attr(name.c_str()))
                e->set_attr(name.c_str(), "");
        return true;
    });
}

// The engine's document for html, as the window expects it.
std::shared_ptr<litehtml::document> engineDocument(const std::string& html, Container* container,
                                                   UserStyleSheet* userStyles,
                                                   const std::vector<std::string>& clearedAttributes)
{
    container->budget().start();
    auto doc = litehtml::document::createFromUTF8(html.c_str(), container, &engineContext(),
                                                  userStyles ? userStyles->css() : nullptr);
    if (doc && !clearedAttributes.empty())
        clearAttributesUnder(doc->root(), clearedAttributes);
    return doc;
}

// The builds in the background, one after the other: each new one first waits for the one before
// (which stops soon when its document is gone), so that two never hold memory at once.
class BackgroundBuilds {
public:
    void start(std::function<void()> work)
    {
        std::lock_guard lock(mutex_);
        last_ = std::thread([before = std::move(last_), work = std::move(work)]() mutable {
            if (before.joinable())
                before.join();
            work();
        });
    }
    void waitForAll()
    {
        std::thread last;
        {
            std::lock_guard lock(mutex_);
            last = std::move(last_);
        }
        if (last.joinable())
            last.join();
    }
    ~BackgroundBuilds() { waitForAll(); }

private:
    std::mutex mutex_;
    std::thread last_;
};

BackgroundBuilds& backgroundBuilds()
{
    static BackgroundBuilds builds;
    return builds;
}

} // namespace

UserStyleSheet::UserStyleSheet(const std::string& css) : css_(std::make_unique<litehtml::css>())
{
    if (css.empty())
        return;
    // Parsing asks a document for its container (media lists, imports): a blank one serves.
    auto blank = litehtml::document::createFromUTF8("", &container_, &engineContext());
    css_->parse_stylesheet(css.c_str(), "", blank, nullptr);
    css_->sort_selectors();
}

UserStyleSheet::~UserStyleSheet() = default;

std::optional<FirstScreenCut> firstScreenCut(const std::string& html, std::size_t after)
{
    if (html.size() <= after)
        return std::nullopt;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::optional<FirstScreenCut> cut;
    const GumboNode* node = nullptr;
    const GumboVector& top = output->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        auto* child = static_cast<const GumboNode*>(top.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            node = child;
    }
    std::vector<const char*> open; // the elements entered below the body
    while (node && !cut) {
        const GumboVector& children = node->v.element.children;
        const GumboNode* enter = nullptr;
        for (unsigned i = 0; i < children.length && !cut && !enter; ++i) {
            auto* c = static_cast<const GumboNode*>(children.data[i]);
            const bool element = c->type == GUMBO_NODE_ELEMENT;
            if (!element && c->type != GUMBO_NODE_TEXT && c->type != GUMBO_NODE_WHITESPACE)
                continue;
            // Inserted by the parser (an implied tbody): it has no place of its own in the text.
            if (element && c->v.element.original_tag.length == 0) {
                enter = c->v.element.children.length ? c : nullptr;
                continue;
            }
            const std::size_t start = element ? c->v.element.start_pos.offset : c->v.text.start_pos.offset;
            if (start >= after) {
                cut = FirstScreenCut{start, {}};
                for (auto it = open.rbegin(); it != open.rend(); ++it)
                    cut->closing += std::string("</") + *it + ">";
                break;
            }
            const bool closed = element && c->v.element.original_end_tag.length > 0;
            const std::size_t end = !element ? start + c->v.text.original_text.length
                                    : closed ? c->v.element.end_pos.offset + c->v.element.original_end_tag.length
                                             : html.size();
            // A node that reaches far past the mark, or the last one here (a wrapper round the whole
            // message), holds the cut when anything inside it can be cut; otherwise the cut comes at
            // the next node.
            const bool last = i + 1 == children.length;
            if (end > after && (end > 2 * after || last) && element && c->v.element.children.length > 0 &&
                c->v.element.tag != GUMBO_TAG_UNKNOWN)
                enter = c;
        }
        if (cut || !enter)
            break;
        if (enter->v.element.original_tag.length > 0)
            open.push_back(gumbo_normalized_tagname(enter->v.element.tag));
        node = enter;
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return cut;
}

std::string laidOutPart(const std::string& utf8Html)
{
    if (utf8Html.size() <= kLaidOutBytes)
        return utf8Html;
    // The cut is found in a prefix: a node that reaches past it counts as reaching far.
    const auto cut = firstScreenCut(utf8Html.substr(0, 3 * kLaidOutBytes), kLaidOutBytes);
    const std::size_t at = cut ? cut->at : kLaidOutBytes;
    std::string part = utf8Html.substr(0, at);
    if (cut)
        part += cut->closing;
    else // no node starts after the mark: cut between characters, never inside one
        while (!part.empty() && (static_cast<unsigned char>(part.back()) & 0xC0) == 0x80)
            part.pop_back();
    return part + components::leftOutNote(utf8Html.size() - at);
}

// The whole of a long document, built on a thread of its own.
struct Document::Whole {
    std::string html;
    std::shared_ptr<UserStyleSheet> userStyles;
    std::vector<std::string> clearedAttributes;
    int width = 0, height = 0; // laid out for
    std::function<void()> ready;
    std::atomic<bool> dropped{false}; // its document is gone: stop
    std::mutex mutex;
    std::condition_variable built;
    bool done = false;
    std::unique_ptr<Container> container = std::make_unique<Container>();
    std::shared_ptr<litehtml::document> doc;

    int layoutsAgain = 0; // for sizes the view changed to meanwhile

    // Builds the document (or builds it again when a new size answers its media queries
    // differently) and lays it out for the size asked for.
    void work()
    {
        container->budget().stopWhen(&dropped);
        std::shared_ptr<litehtml::document> made;
        int w = 0, h = 0;
        {
            std::lock_guard lock(mutex);
            made = std::move(doc);
            w = width;
            h = height;
        }
        try {
            container->setViewport(w, h);
            if (made && made->media_changed())
                made.reset();
            if (!made && !dropped)
                made = engineDocument(html, container.get(), userStyles.get(), clearedAttributes);
            if (made && w > 0 && !dropped) {
                container->budget().start();
                made->render(w);
            }
        } catch (...) {
            made.reset(); // (complete() builds it on the window's thread then)
        }
        std::lock_guard lock(mutex);
        doc = std::move(made);
        done = true;
        built.notify_all();
        if (!dropped && ready)
            ready();
    }
};

Document::Document(const std::string& wholeHtml, std::shared_ptr<UserStyleSheet> userStyles,
                   std::size_t firstScreenBytes, QSize viewport)
    : container_(std::make_unique<Container>()), userStyles_(std::move(userStyles))
{
    if (viewport.isValid())
        container_->setViewport(viewport.width(), viewport.height());
    std::string utf8Html = laidOutPart(wholeHtml);
    if (firstScreenBytes > 0) {
        // Where to cut is looked for in the part around the mark first: parsing the whole of a long
        // body for it cost the first screen milliseconds. A body whose next node starts only
        // further on needs the whole.
        auto cut = firstScreenCut(utf8Html.substr(0, 4 * firstScreenBytes), firstScreenBytes);
        if (!cut && utf8Html.size() > 4 * firstScreenBytes)
            cut = firstScreenCut(utf8Html, firstScreenBytes);
        if (cut) {
            build(utf8Html.substr(0, cut->at) + cut->closing);
            pending_ = std::move(utf8Html);
            return;
        }
    }
    build(std::move(utf8Html));
}

void Document::build(std::string html) const
{
    dataTables_.clear(); // (the new elements may take the old ones' addresses)
    built_ = std::move(html);
    renderedWidth_ = renderedHeight_ = -1;
    doc_ = engineDocument(built_, container_.get(), userStyles_.get(), clearedAttributes_);
}

void Document::completeInBackground(std::function<void()> ready)
{
    if (pending_.empty() || whole_)
        return;
    auto whole = std::make_shared<Whole>();
    whole->html = std::move(pending_);
    pending_.clear();
    whole->userStyles = userStyles_;
    whole->clearedAttributes = clearedAttributes_;
    whole->width = layoutWidth_;
    whole->height = layoutHeight_;
    whole->ready = std::move(ready);
    whole_ = whole;
    backgroundBuilds().start([whole] { whole->work(); });
}

void Document::completeFromBackground()
{
    if (!whole_)
        return;
    {
        std::lock_guard lock(whole_->mutex);
        if (!whole_->done)
            return;
        // The view was laid out again meanwhile (the window placing its controls, or a resize):
        // lay the whole out for the new size there too, rather than here.
        if (whole_->doc && layoutWidth_ > 0 && (whole_->width != layoutWidth_ || whole_->height != layoutHeight_) &&
            whole_->layoutsAgain < kMostLayoutsAgain) {
            whole_->done = false;
            whole_->width = layoutWidth_;
            whole_->height = layoutHeight_;
            ++whole_->layoutsAgain;
            backgroundBuilds().start([whole = whole_] { whole->work(); });
            return;
        }
    }
    complete();
}

void Document::complete() const
{
    auto* self = const_cast<Document*>(this);
    if (const std::shared_ptr<Whole> whole = std::move(whole_)) {
        whole_.reset();
        std::unique_lock lock(whole->mutex);
        whole->built.wait(lock, [&] { return whole->done; });
        if (!whole->doc) { // it could not be built there
            lock.unlock();
            build(std::move(whole->html));
        } else {
            dataTables_.clear();
            doc_.reset(); // (before its container)
            container_ = std::move(whole->container);
            container_->budget().stopWhen(nullptr); // (the flag goes with the build)
            doc_ = std::move(whole->doc);
            built_ = std::move(whole->html);
            renderedWidth_ = whole->width > 0 ? whole->width : -1;
            renderedHeight_ = whole->width > 0 ? whole->height : -1;
            if (clearedAttributes_.size() != whole->clearedAttributes.size())
                clearAttributesUnder(doc_->root(), clearedAttributes_);
        }
        runsBuilt_ = false;
        runs_.clear();
        text_.clear();
    } else {
        if (pending_.empty())
            return;
        std::string rest = std::move(pending_);
        pending_.clear();
        build(std::move(rest));
    }
    if (layoutWidth_ > 0)
        self->layout(layoutWidth_, layoutHeight_);
    if (onCompleted_)
        onCompleted_();
}

Document::~Document()
{
    if (whole_) {
        std::lock_guard lock(whole_->mutex); // (no ready() is called after this)
        whole_->dropped = true;
    }
    doc_.reset();
}

void waitForBackgroundBuilds()
{
    backgroundBuilds().waitForAll();
}

void Document::layout(int width, int viewportHeight)
{
    layoutWidth_ = width;
    layoutHeight_ = viewportHeight;
    // Laid out for this size already (a long document laid out in the background, or the same size
    // asked for again): laying out a long document again would cost as much as the first time.
    if (doc_ && width == renderedWidth_ && viewportHeight == renderedHeight_)
        return;
    container_->setViewport(width, viewportHeight);
    if (doc_) {
        container_->budget().start();
        if (doc_->media_changed()) {
            build(std::string(built_));
            if (onRebuilt_)
                onRebuilt_();
        }
        container_->budget().start();
        doc_->render(std::max(1, width));
        renderedWidth_ = width;
        renderedHeight_ = viewportHeight;
    }
    runsBuilt_ = false;
    runs_.clear();
    text_.clear();
}

int Document::width() const
{
    return doc_ ? doc_->width() : 0;
}

int Document::height() const
{
    return doc_ ? doc_->height() : 0;
}

void Document::paint(QPainter* painter, const QPoint& origin, const QRect& clip)
{
    if (!doc_)
        return;
    container_->setPainter(painter);
    const litehtml::position area(clip.x(), clip.y(), clip.width(), clip.height());
    doc_->draw(reinterpret_cast<litehtml::uint_ptr>(painter), origin.x(), origin.y(), &area);
    container_->setPainter(nullptr);
}

void Document::buildRuns() const
{
    complete();
    if (runsBuilt_)
        return;
    runsBuilt_ = true;
    runs_.clear();
    text_.clear();
    textStarts_.clear();
    if (!doc_)
        return;
    walk(doc_->root(), [&](litehtml::element* e, int) {
        if (!shown(e))
            return false;
        const bool text = isText(e);
        if (!text && !e->is_replaced()) {
            addMarkerRun(e);
            return true;
        }
        Run run;
        run.element = e;
        const litehtml::position p = e->get_placement();
        run.rect = QRectF(p.x, p.y, p.width, p.height);
        if (text) {
            litehtml::tstring t;
            e->get_text(t);
            run.text = QString::fromUtf8(t.c_str());
            // A line break or tab of the source is a space where the text flows: only the layout
            // ends lines (a reader would otherwise hear a line of one word where the source broke).
            if (run.text.trimmed().isEmpty())
                run.text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))
                    .replace(QLatin1Char('\t'), QLatin1Char(' '));
            run.font = e->get_font();
            if (run.text.isEmpty() || p.width <= 0)
                return false;
        }
        appendRun(std::move(run));
        return false;
    });
    dropTrailingBlanks();
}

// A list item's bullet or number, as a reader hears it before the item's words ("\u2022 Save your
// work", "2. Log off"): it is drawn, not written, so the engine has no text for it. It stands where
// the marker is drawn, left of the item's first line.
void Document::addMarkerRun(litehtml::element* e) const
{
    litehtml::list_style_type type{};
    int index = 0;
    if (!listMarkerOf(e, &type, &index))
        return;
    const QString label = listMarkerLabel(type, index);
    if (label.isEmpty())
        return;
    Run run;
    run.element = e;
    run.font = e->get_font();
    run.text = label + QLatin1Char(' ');
    const QFontMetricsF m(container_->font(run.font));
    const litehtml::position p = e->get_placement();
    const qreal width = m.horizontalAdvance(run.text);
    run.rect = QRectF(p.x - width, p.y, width, m.height());
    appendRun(std::move(run));
}

void Document::appendRun(Run run) const
{
    const litehtml::element* e = run.element;
    // A run that starts left of the one before, or shares less than half its height with it
    // (below it, or above it as the next column of a row), starts a new line; one in the next
    // cell of the same line is set off by a tab, as a browser copies a table row. Without them
    // the words of neighbouring cells ran together. (Lines set tighter than their font overlap.)
    // Spaces that would start a line or a cell, or end one, are not part of the text, as in a
    // browser: the source's line breaks and indentation between blocks read as blank lines.
    const bool blank = isBlank(run);
    if (runs_.empty()) {
        if (blank)
            return;
    } else {
        const Run& before = runs_.back();
        const qreal shared = std::min(run.rect.bottom(), before.rect.bottom()) - std::max(run.rect.top(), before.rect.top());
        if (shared < std::min(run.rect.height(), before.rect.height()) / 2 || run.rect.left() < before.rect.left()) {
            if (blank)
                return;
            dropTrailingBlanks();
            if (!runs_.empty())
                text_ += QLatin1Char('\n');
        } else if (cellOf(e) != cellOf(before.element)) {
            if (blank)
                return;
            dropTrailingBlanks();
            if (!runs_.empty())
                text_ += QLatin1Char('\t');
        }
    }
    run.start = static_cast<int>(text_.size());
    text_ += run.text.isEmpty() ? QString(QChar::ObjectReplacementCharacter) : run.text;
    runs_.push_back(std::move(run));
}

bool Document::isBlank(const Run& run)
{
    return !run.text.isEmpty() && run.text.trimmed().isEmpty();
}

void Document::dropTrailingBlanks() const
{
    while (!runs_.empty() && isBlank(runs_.back()))
        runs_.pop_back();
    if (runs_.empty()) {
        text_.clear();
        return;
    }
    text_.truncate(runs_.back().start + lengthOf(runs_.back()));
}

int Document::runAt(const QPointF& pos) const
{
    buildRuns();
    for (std::size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].rect.contains(pos))
            return static_cast<int>(i);
    return -1;
}

Document::Element Document::elementAt(const QPointF& pos) const
{
    const litehtml::element* found = nullptr;
    const int run = runAt(pos);
    if (run >= 0) {
        found = runs_[run].element;
        while (found && isText(found))
            found = found->parent().get();
    } else if (doc_) { // (runAt has completed the document)
        // Off the words and pictures: the innermost box under the point, the last painted winning.
        int deepest = -1;
        walk(doc_->root(), [&](litehtml::element* e, int depth) {
            if (!shown(e) || isText(e))
                return false;
            if (depth >= deepest && borderBox(e).contains(pos)) {
                deepest = depth;
                found = e;
            }
            return true;
        });
    }
    Element element{tagOf(found), QString()};
    if (element.tagName.isEmpty() || element.tagName == QLatin1String("HTML"))
        element.tagName = QStringLiteral("BODY");
    if (found && found->get_attr("href"))
        element.href = QString::fromUtf8(found->get_attr("href"));
    return element;
}

QString Document::linkAt(const QPointF& pos) const
{
    const int run = runAt(pos);
    const litehtml::element* link = run >= 0 ? linkOf(runs_[run].element) : nullptr;
    if (!link && doc_) {
        walk(doc_->root(), [&](litehtml::element* e, int) {
            if (!shown(e) || isText(e))
                return false;
            if (tagOf(e) == QLatin1String("A") && e->get_attr("href") && borderBox(e).contains(pos))
                link = e;
            return true;
        });
    }
    return link ? QString::fromUtf8(link->get_attr("href")) : QString();
}

QString Document::plainText() const
{
    buildRuns();
    return text_;
}

int Document::textPositionAt(const QPointF& pos) const
{
    buildRuns();
    if (runs_.empty())
        return 0;
    // The last run that starts before the point in reading order: above it, or on its line and left.
    std::size_t best = 0;
    bool any = false;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const QRectF& r = runs_[i].rect;
        const bool lineAbove = r.bottom() <= pos.y();
        const bool onLine = r.top() <= pos.y() && pos.y() < r.bottom();
        if (lineAbove || (onLine && r.left() <= pos.x())) {
            best = i;
            any = true;
        }
    }
    if (!any)
        return 0;
    const Run& run = runs_[best];
    if (run.text.isEmpty())
        return run.start + (pos.x() > run.rect.center().x() && pos.y() >= run.rect.top() ? 1 : 0);
    if (pos.y() >= run.rect.bottom() || pos.x() >= run.rect.right())
        return run.start + static_cast<int>(run.text.size());
    const QFontMetricsF m(container_->font(run.font));
    for (int c = 0; c < run.text.size(); ++c) {
        const double left = m.horizontalAdvance(run.text.left(c));
        const double right = m.horizontalAdvance(run.text.left(c + 1));
        if (pos.x() < run.rect.left() + (left + right) / 2)
            return run.start + c;
    }
    return run.start + static_cast<int>(run.text.size());
}

QVector<QRectF> Document::textRects(int a, int b) const
{
    buildRuns();
    QVector<QRectF> rects;
    if (a > b)
        std::swap(a, b);
    for (const Run& run : runs_) {
        const int from = std::max(a, run.start), to = std::min(b, run.start + lengthOf(run));
        if (from < to)
            rects.push_back(runPart(run, from, to));
    }
    return rects;
}

QRectF Document::runPart(const Run& run, int from, int to) const
{
    if (run.text.isEmpty() || (from <= run.start && to >= run.start + lengthOf(run)))
        return run.rect;
    const QFontMetricsF m(container_->font(run.font));
    const double left = m.horizontalAdvance(run.text.left(from - run.start));
    const double right = m.horizontalAdvance(run.text.left(to - run.start));
    return QRectF(run.rect.left() + left, run.rect.top(), right - left, run.rect.height());
}

int Document::runIndexAt(int offset) const
{
    buildRuns();
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                        [](int o, const Run& run) { return o < run.start; });
    return static_cast<int>(after - runs_.begin()) - 1;
}

QRectF Document::characterBox(int offset) const
{
    const int i = runIndexAt(offset);
    if (i < 0 || offset >= text_.size())
        return {};
    const Run& run = runs_[i];
    if (offset < run.start + lengthOf(run))
        return runPart(run, offset, offset + 1);
    return QRectF(run.rect.right(), run.rect.top(), 0, run.rect.height());
}

QRectF Document::caretBox(int offset) const
{
    if (const QRectF box = characterBox(offset); !box.isNull())
        return QRectF(box.left(), box.top(), 0, box.height());
    if (const QRectF box = offset > 0 ? characterBox(offset - 1) : QRectF(); !box.isNull())
        return QRectF(box.right(), box.top(), 0, box.height());
    return {};
}

Document::TextStyle Document::styleAt(int offset) const
{
    const int i = runIndexAt(offset);
    TextStyle style;
    style.end = static_cast<int>(text_.size());
    if (i < 0) {
        if (!runs_.empty())
            style.end = runs_.front().start;
        return style;
    }
    const Run& run = runs_[i];
    style.start = run.start;
    if (static_cast<std::size_t>(i) + 1 < runs_.size())
        style.end = runs_[i + 1].start;
    // A picture takes the font of the text around it.
    const litehtml::element* e = run.element;
    litehtml::uint_ptr font = run.font;
    for (const litehtml::element* p = e; !font && p; p = p->parent().get())
        font = const_cast<litehtml::element*>(p)->get_font();
    if (font)
        style.font = container_->font(font);
    if (e) {
        const litehtml::web_color c = const_cast<litehtml::element*>(e)->get_color("color", true);
        style.colour = QColor(c.red, c.green, c.blue, c.alpha);
    }
    return style;
}

QRectF Document::rectOfText(const QString& text) const
{
    buildRuns();
    const int at = text_.indexOf(text);
    if (at < 0 || text.isEmpty())
        return {};
    QRectF united;
    for (const QRectF& r : textRects(at, at + static_cast<int>(text.size())))
        united = united.isNull() ? r : united.united(r);
    return united;
}

std::vector<Document::Link> Document::links() const
{
    buildRuns();
    std::vector<Link> links;
    const litehtml::element* current = nullptr;
    for (const Run& run : runs_) {
        const litehtml::element* link = linkOf(run.element);
        if (!link) {
            current = nullptr;
            continue;
        }
        if (link != current) {
            links.push_back({QString(), QString::fromUtf8(link->get_attr("href")), run.start, run.start, link});
            current = link;
        }
        links.back().text += run.text;
        links.back().end = run.start + lengthOf(run);
    }
    for (Link& l : links)
        l.text = l.text.simplified();
    return links;
}

namespace {

// How far a look inside one element for the reader's parts may go (a hostile body has many).
constexpr int kPartVisits = 200000;
constexpr int kNameChars = 1000;

} // namespace

bool Document::isDataTable(const litehtml::element* table) const
{
    if (const auto known = dataTables_.find(table); known != dataTables_.end())
        return known->second;
    bool data = true;
    if (const char* role = table->get_attr("role")) {
        const QString given = QString::fromUtf8(role).trimmed().toLower();
        data = given != QLatin1String("presentation") && given != QLatin1String("none");
    }
    int visits = 0, widest = 0;
    if (data) {
        walk(const_cast<litehtml::element*>(table)->shared_from_this(), [&](litehtml::element* e, int depth) {
            if (!data || ++visits > kPartVisits)
                return false;
            if (depth > 0 && e->get_display() == litehtml::display_table) {
                data = false; // a table inside: this one places things
                return false;
            }
            if (e->get_display() == litehtml::display_table_row) {
                int cells = 0;
                for (std::size_t i = 0; i < e->get_children_count(); ++i)
                    if (e->get_child(static_cast<int>(i))->get_display() == litehtml::display_table_cell)
                        ++cells;
                widest = std::max(widest, cells);
            }
            return !isText(e);
        });
    }
    data = data && widest > 1;
    dataTables_[table] = data;
    return data;
}

std::optional<Document::Part> Document::partOf(const litehtml::element* e, int* level) const
{
    if (isText(e) || !shown(e))
        return std::nullopt;
    const QString tag = tagOf(e);
    if (tag.size() == 2 && tag[0] == QLatin1Char('H') && tag[1] >= QLatin1Char('1') && tag[1] <= QLatin1Char('6')) {
        *level = tag[1].digitValue();
        return Part::Heading;
    }
    if (tag == QLatin1String("A") && e->get_attr("href"))
        return Part::Link;
    if (tag == QLatin1String("IMG"))
        return Part::Picture;
    if (tag == QLatin1String("UL") || tag == QLatin1String("OL"))
        return Part::List;
    if (tag == QLatin1String("LI"))
        return Part::ListItem;
    const litehtml::style_display display = e->get_display();
    if (display != litehtml::display_table && display != litehtml::display_table_row &&
        display != litehtml::display_table_cell)
        return std::nullopt;
    const litehtml::element* table = e;
    while (table && table->get_display() != litehtml::display_table)
        table = table->parent().get();
    if (!table || !isDataTable(table))
        return std::nullopt;
    return display == litehtml::display_table ? Part::Table
           : display == litehtml::display_table_row ? Part::Row
                                                    : Part::Cell;
}

Document::Node Document::nodeOf(const litehtml::element* e, Part part, int level) const
{
    Node node{e, part, level, QString(), QString(), borderBox(e)};
    node.header = part == Part::Cell && tagOf(e) == QLatin1String("TH");
    if (part == Part::Picture) {
        if (const char* alt = e->get_attr("alt"))
            node.name = QString::fromUtf8(alt).simplified();
        return node;
    }
    if (part == Part::Link)
        node.href = QString::fromUtf8(e->get_attr("href"));
    if (part == Part::Table || part == Part::Row || part == Part::List)
        return node;
    // Where its words stand (an inline element's own box may be none).
    QRectF words;
    walk(const_cast<litehtml::element*>(e)->shared_from_this(), [&](litehtml::element* c, int) {
        if (node.name.size() >= kNameChars || !shown(c))
            return false;
        if (isText(c)) {
            litehtml::tstring t;
            c->get_text(t);
            node.name += QString::fromUtf8(t.c_str());
            const litehtml::position p = c->get_placement();
            if (p.width > 0 && p.height > 0)
                words = words.united(QRectF(p.x, p.y, p.width, p.height));
            return false;
        }
        return true;
    });
    if (!words.isEmpty() && (node.rect.isEmpty() || part == Part::Link))
        node.rect = words;
    node.name = node.name.simplified().left(kNameChars);
    return node;
}

std::vector<Document::Node> Document::nodesUnder(const void* parent) const
{
    return collectParts(parent, std::nullopt);
}

std::vector<Document::Node> Document::partsOfKind(Part kind) const
{
    return collectParts(nullptr, kind);
}

// The parts under parent (null: the document) in document order, bounded as nodesUnder says:
// without a kind the outermost ones (what is inside a part is under it), with one every part of that
// kind at any depth (a list holds lists, a table's cell a heading).
std::vector<Document::Node> Document::collectParts(const void* parent, std::optional<Part> kind) const
{
    complete();
    std::vector<Node> nodes;
    if (!doc_)
        return nodes;
    auto* top = static_cast<litehtml::element*>(const_cast<void*>(parent));
    const litehtml::element::ptr from = top ? top->shared_from_this() : doc_->root();
    int visits = 0;
    walk(from, [&](litehtml::element* e, int depth) {
        if (depth == 0)
            return true;
        if (++visits > kPartVisits || nodes.size() >= kMaxNodesUnder || !shown(e) || isText(e))
            return false;
        int level = 0;
        const auto part = partOf(e, &level);
        if (part && (!kind || part == kind))
            nodes.push_back(nodeOf(e, *part, level));
        return kind || !part;
    });
    return nodes;
}

int Document::textStartOf(const void* handle) const
{
    buildRuns();
    if (textStarts_.empty()) {
        // Each run marks the elements above it that no run before it marked: every element is
        // marked once, by its first run.
        for (const Run& run : runs_)
            for (const litehtml::element* e = run.element; e; e = e->parent().get())
                if (!textStarts_.emplace(e, run.start).second)
                    break;
    }
    const auto* e = static_cast<const litehtml::element*>(handle);
    if (const auto found = textStarts_.find(e); found != textStarts_.end())
        return found->second;
    return e ? textPositionAt(borderBox(e).topLeft()) : -1;
}

std::vector<const void*> Document::nodePath(const void* handle) const
{
    complete();
    std::vector<const void*> path;
    int level = 0;
    for (auto* e = static_cast<const litehtml::element*>(handle); e; e = e->parent().get())
        if (partOf(e, &level))
            path.insert(path.begin(), e);
    return path;
}

void Document::clearAttributes(const std::vector<const char*>& names)
{
    for (const char* name : names)
        if (std::find(clearedAttributes_.begin(), clearedAttributes_.end(), name) == clearedAttributes_.end())
            clearedAttributes_.emplace_back(name);
    if (doc_)
        clearAttributesUnder(doc_->root(), clearedAttributes_);
}

QString Document::firstAttribute(const char* name) const
{
    complete();
    QString value;
    bool found = false;
    if (doc_) {
        walk(doc_->root(), [&](litehtml::element* e, int) {
            if (found || isText(e))
                return false;
            if (const char* v = e->get_attr(name)) {
                value = QString::fromUtf8(v);
                found = true;
            }
            return !found;
        });
    }
    return value;
}

} // namespace murmuro::html

// One shown HTML document: parsed by the engine (litehtml, with gumbo's HTML5 parser and no script
// engine), laid out for a width, painted with a QPainter, and asked where its elements, words and
// links are. Coordinates are the document's own pixels, (0, 0) at its top-left corner.
#pragma once

#include "components/qt/html_container.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;

namespace murmuro::html {

// The document's text as the Qt-free text boundaries read it (the same UTF-16, not copied).
inline std::u16string_view utf16Of(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// A user style sheet, parsed once and applied to every document after the document's own styles.
class UserStyleSheet {
public:
    explicit UserStyleSheet(const std::string& css = {});
    ~UserStyleSheet();
    litehtml::css* css() { return css_.get(); }

private:
    Container container_;
    std::unique_ptr<litehtml::css> css_;
};

// Where a long document can be cut so that the part before the cut, with the elements open there
// closed, shows what the whole shows on its first screen: the start of the first node that begins
// after `after` bytes, at the shallowest level where one does. The part is html[0, at) + closing.
struct FirstScreenCut {
    std::size_t at = 0;
    std::string closing;
};
std::optional<FirstScreenCut> firstScreenCut(const std::string& html, std::size_t after);

// How much HTML the engine lays out: it keeps about a hundred bytes of memory for every byte (10 MB
// take a gigabyte). The window's clean-up already cuts a body to 2 MiB; HTML given to the view in
// another way is cut here, where a node starts, with a closing paragraph that says how much is
// left out.
inline constexpr std::size_t kLaidOutBytes = 3u << 20;
std::string laidOutPart(const std::string& utf8Html);

class Document {
public:
    // The element under a point: its tag name in upper case and its href attribute.
    struct Element {
        QString tagName;
        QString href;
    };
    struct Link {
        QString text;
        QString href;
        int start = 0, end = 0; // its text in plainText()
        const void* handle = nullptr; // its element, as Node::handle names it
    };
    // What a screen reader finds in the document besides its text: headings, links, tables with
    // their rows and cells, lists with their items, and pictures. Tables that only place things
    // (role "presentation", a single column, or tables inside them) are not tables to a reader: what
    // is inside them counts as outside them, as browsers tell it.
    enum class Part { Heading, Link, Table, Row, Cell, List, ListItem, Picture };
    struct Node {
        const void* handle = nullptr; // the element: valid while this document is shown
        Part part = Part::Heading;
        int level = 0; // a heading's, 1 to 6
        QString name;  // its text (a picture: its alt text); none for tables, rows and lists
        QString href;  // a link's address
        QRectF rect;
        bool header = false; // a cell that heads its column or row (th)
    };
    // The parts directly under parent (null: the document itself), in document order, at most
    // kMaxNodesUnder of them.
    static constexpr std::size_t kMaxNodesUnder = 2000;
    std::vector<Node> nodesUnder(const void* parent) const;
    // The parts that hold handle, from the outermost down to handle itself (empty when handle is
    // no part of this document).
    std::vector<const void*> nodePath(const void* handle) const;
    // Every part of one kind in document order, at most kMaxNodesUnder of them (a reader moving
    // from heading to heading, or from table to table).
    std::vector<Node> partsOfKind(Part kind) const;
    // Where the text of the element handle begins in plainText(); where its box is drawn when it
    // has no text of its own (an empty heading, a table of pictures); -1 for none.
    int textStartOf(const void* handle) const;

    // With firstScreenBytes, a long document is built at first only as far as its first nodes
    // (about that many bytes of it, the elements open there closed), which is all the first screen
    // shows; complete() builds the whole of it. Everything that looks at the content completes it
    // first, so only laying out and painting ever see the first part alone.
    // viewport: the size the document will be laid out for, known before it is built, so that its
    // media queries are answered for that width from the start. When a new width answers them
    // differently, the document is built again: the engine would recompute the styles in place and
    // lose what presentational attributes gave.
    Document(const std::string& utf8Html, std::shared_ptr<UserStyleSheet> userStyles,
             std::size_t firstScreenBytes = 0, QSize viewport = QSize());
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool isComplete() const { return pending_.empty() && !whole_; }
    // Builds the whole document when only its first part is built (or takes it from the build in the
    // background, waiting for it), lays it out again as it was, and tells the onCompleted function.
    void complete() const;
    // Builds the whole document on a thread of its own, laid out for the size the first part was last
    // laid out for, while the first part stays shown: a long body would otherwise hold the window's
    // thread for as long as it takes. ready is called on that thread once it is built (never after
    // this document is gone). Builds run one at a time: one whose document is gone stops at its next
    // selector test or box and is dropped.
    void completeInBackground(std::function<void()> ready);
    // Once ready was called: takes the whole document (as complete() does) when it is laid out for the
    // size this document was last laid out for; when that size changed meanwhile, lays it out for the
    // new size in the background first (and ready is called again), a few times at most.
    void completeFromBackground();
    static constexpr int kMostLayoutsAgain = 3;
    void setOnCompleted(std::function<void()> onCompleted) { onCompleted_ = std::move(onCompleted); }
    // Told when a new width built the document again (its elements are new ones).
    void setOnRebuilt(std::function<void()> onRebuilt) { onRebuilt_ = std::move(onRebuilt); }

    // Lays the document out for a viewport; the document may be wider when its content is.
    void layout(int width, int viewportHeight);
    int width() const;
    int height() const;
    // Paints the part of the document inside clip, the document's top-left corner at origin.
    void paint(QPainter* painter, const QPoint& origin, const QRect& clip);

    Element elementAt(const QPointF& pos) const;
    // The address of the link under pos, or empty text.
    QString linkAt(const QPointF& pos) const;

    // The document's text as a reader gets it: words, spaces, and line breaks where lines break.
    QString plainText() const;
    // The place in plainText() nearest to pos (for selecting with the mouse).
    int textPositionAt(const QPointF& pos) const;
    // The rectangles that the text from position a to b covers (for painting a selection).
    QVector<QRectF> textRects(int a, int b) const;
    // Where the first occurrence of text stands; an empty rectangle when it does not.
    QRectF rectOfText(const QString& text) const;
    // The box of the character at position offset of plainText(), where it is drawn. The line break
    // or tab set between two runs is an empty box at the end of the run before it; an empty box when
    // there is no character there.
    QRectF characterBox(int offset) const;
    // Where a caret at offset is drawn: a line of no width at the left edge of its character, or
    // after the last one of a line or of the text; an empty rectangle when there is no text.
    QRectF caretBox(int offset) const;
    // How the text at offset is set, and the part of plainText() set the same way: a run of words and
    // what separates it from the next.
    struct TextStyle {
        int start = 0, end = 0;
        QFont font;
        QColor colour;
    };
    TextStyle styleAt(int offset) const;
    std::vector<Link> links() const;

    // Whether matching the document's style rules ran out of its budget at least once (a hostile
    // body: the rules left untested did not apply).
    bool styleMatchingCut() const { return container_->budget().matchingCut(); }
    // Whether a layout stopped at the most boxes a call may lay out (the rest kept its place).
    bool layoutCut() const { return container_->budget().layoutCut(); }
    // Whether style rules would have generated more text than a document may keep (some not applied).
    bool generatedContentCut() const { return container_->budget().generatedCut(); }
    // Pictures left empty because they were too large to decode.
    int picturesRefused() const { return container_->picturesRefused(); }

    // Sets the named attributes of every element under the body to empty text (the view runs no
    // script, so they do nothing; clearing them keeps the document as the window expects it).
    void clearAttributes(const std::vector<const char*>& names);
    // The value of an attribute on the first element that has it, for tests.
    QString firstAttribute(const char* name) const;

private:
    struct Run {
        QRectF rect;
        QString text; // empty for a picture
        litehtml::uint_ptr font = 0;
        litehtml::element* element = nullptr;
        int start = 0; // in text_
    };
    // Builds the engine's document from html (kept for building it again) as the window expects it.
    void build(std::string html) const;
    void buildRuns() const;
    // Adds a run at the end of the text, set off from the one before as the layout places it.
    void appendRun(Run run) const;
    void addMarkerRun(litehtml::element* e) const;
    // A run of spaces only (a picture's run has no text and is none).
    static bool isBlank(const Run& run);
    // How much of plainText() a run takes (a picture: one character).
    static int lengthOf(const Run& run) { return run.text.isEmpty() ? 1 : static_cast<int>(run.text.size()); }
    // Drops the runs of spaces that end the text built so far, with what separates them.
    void dropTrailingBlanks() const;
    int runAt(const QPointF& pos) const;
    // The last run that starts at or before offset; -1 when none does.
    int runIndexAt(int offset) const;
    // The part of a run's box that its characters from..to (places in the text) cover.
    QRectF runPart(const Run& run, int from, int to) const;

    // A new container for each build in the background (the engine's document keeps its container).
    mutable std::unique_ptr<Container> container_;
    std::shared_ptr<UserStyleSheet> userStyles_;
    struct Whole;
    mutable std::shared_ptr<Whole> whole_; // the build in the background, until complete() takes it
    mutable std::shared_ptr<litehtml::document> doc_;
    mutable std::string pending_; // the whole document, while only its first part is built
    mutable std::string built_;   // what doc_ was built from
    std::function<void()> onCompleted_, onRebuilt_;
    int layoutWidth_ = 0, layoutHeight_ = 0;
    mutable int renderedWidth_ = -1, renderedHeight_ = -1; // what doc_ is laid out for (-1: not yet)
    std::vector<std::string> clearedAttributes_;
    mutable bool runsBuilt_ = false;
    mutable std::vector<Run> runs_;
    mutable QString text_;
    // Where each element's text begins, found for every element at once when first asked.
    mutable std::unordered_map<const litehtml::element*, int> textStarts_;
    // Whether a table element is one to a reader, found once per element.
    mutable std::unordered_map<const litehtml::element*, bool> dataTables_;
    std::optional<Part> partOf(const litehtml::element* e, int* level) const;
    bool isDataTable(const litehtml::element* table) const;
    std::vector<Node> collectParts(const void* parent, std::optional<Part> kind) const;
    Node nodeOf(const litehtml::element* e, Part part, int level) const;
};

// Waits until every build in the background has ended (those whose document is gone stop soon):
// before the toolkit's fonts go, at the end.
void waitForBackgroundBuilds();

} // namespace murmuro::html

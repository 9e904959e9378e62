// The window's HTML view: shows one HTML document at a time as a web browser lays it out (litehtml
// drawn with QPainter), runs no script and fetches nothing from outside the document itself: only
// pictures carried in the message as data: addresses are shown. A reader can scroll it, select
// text with the mouse, copy it, and reach its text and links through the accessibility interfaces.
#pragma once

#include "components/qt/html_document.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace murmuro {

class CaretBrowsing;
class StructuralNavigation;

class HtmlViewControl : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The element under the pointer at the last click: its tag name in upper case ("A", "B",
    // "IMG", ...; "BODY" outside every element) and its href attribute.
    using Element = html::Document::Element;

    explicit HtmlViewControl(QWidget* parent = nullptr);
    ~HtmlViewControl() override;

    // bodyHTML: the shown document's body becomes html; empty text empties the view.
    void setBodyHTML(const QString& html) { setBodyHTML(html.toStdString()); }
    void setBodyHTML(const std::string& utf8Html);
    QString bodyHTML() const { return QString::fromStdString(body_); }
    // Document: the document now shown (an empty one when the view is empty); never null.
    html::Document* Document() const { return doc_.get(); }
    // Changes whenever what Document() shows changes (a new body, or a long one built whole): what
    // others derive from the document is stale once it moves. A new document may reuse the address
    // of the one before it, so its address cannot tell.
    quint64 documentGeneration() const { return generation_; }
    Element ClickedElement() const { return clicked_; }
    // StyleSheet: the address of a local style file that the shown HTML takes its styles from.
    void setStyleSheetAddress(const QString& address);
    QString styleSheetAddress() const { return styleAddress_; }
    // OptionFlag: kept for the caller; it selects nothing in this view.
    void setOptionFlag(bool on) { optionFlag_ = on; }
    bool optionFlag() const { return optionFlag_; }

    // Top and Height in twips, and ZOrder 0 (bring to front).
    int Top() const;
    void setHeightTwips(int twips);
    int heightTwips() const;
    void ZOrder(int position = 0);

    // While held, size changes only note the new size; the last release lays the document out once
    // for the size it has then (a window placing its controls in several steps pays for one layout).
    void holdLayout(bool hold);

    // What the view shows at pos (viewport coordinates).
    Element elementAt(const QPoint& pos) const;
    // The shown text, and the part of it the reader selected.
    QString toPlainText() const;
    QString selectedText() const;
    void selectAll();
    void copy() const;
    // Where the first occurrence of text is shown, in viewport coordinates (empty when it is not).
    QRect rectOfText(const QString& text) const;
    // Viewport coordinates to the document's and back.
    QPointF toDocument(const QPoint& viewportPos) const;
    QPoint documentOrigin() const;
    // The links of the shown document in reading order. Tab and Shift+Tab move the keyboard from
    // link to link inside the view (Tab past the last one leaves it), and Enter opens the focused
    // one as a click on it does. -1: no link has the keyboard, the document has.
    const std::vector<html::Document::Link>& links() const;
    int focusedLink() const { return focusedLink_; }
    // The link that has the keyboard, or null.
    const html::Document::Link* focusedLinkEntry() const;
    // Where in links() the link whose element is handle stands; -1 when none does.
    int linkIndexOf(const void* handle) const;
    void focusLink(int index);
    // Opens the link whose element is handle as a click on it does (for assistive technology).
    void openLink(const void* handle);
    int selectionStart() const { return std::min(anchor_, cursor_); }
    int selectionEnd() const { return std::max(anchor_, cursor_); }
    void setSelection(int start, int end);
    // The caret: the end of the selection a reader moves (anchor: the end that stays), brought into
    // view. tellReader false moves it without the caret event, when the reader is told of the part
    // the caret went to instead.
    int caret() const { return cursor_; }
    void moveCaret(int anchor, int caret, bool tellReader = true);
    // Scrolls the least that shows area (document coordinates), with some of what surrounds it.
    void bringIntoView(const QRectF& area);
    // Caret browsing: the keys move a caret through the text (on with a screen reader, and for
    // anyone with F7), and H, T, L, K move from heading, table, list or link to the next.
    CaretBrowsing* caretBrowsing() const { return caretBrowsing_.get(); }
    // The heading, table or list the keys last moved to, which a reader is told has the focus;
    // null once the caret moves on.
    const void* reachedPart() const { return reachedPart_; }
    void setReachedPart(const void* handle) { reachedPart_ = handle; }

signals:
    void ElementClick();
    // The shown document met one of the limits that keep a hostile body from taking the program's
    // time or memory, and shows less than it holds; once per kind and document.
    void limitReached(const QString& what);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    // The size the next layout is likely to be for: the viewport, less a scroll bar when the last
    // document needed one.
    QSize layoutSizeGuess() const;
    void announceNewDocument();
    // setSelection, telling assistive technology of the move or not.
    void placeSelection(int start, int end, bool tellReader);
    void reportLimits();

    std::string body_; // UTF-8: a large body is kept once, in the form the engine reads
    QString styleAddress_;
    bool optionFlag_ = false;
    Element clicked_;
    bool pressed_ = false;
    QPoint pressedAt_;
    std::shared_ptr<html::UserStyleSheet> userStyles_; // (shared with a build in the background)
    std::unique_ptr<html::Document> doc_;
    int laidOutWidth_ = -1, laidOutHeight_ = -1;
    bool longDocument_ = false; // the last layout needed a vertical scroll bar
    int layoutHeld_ = 0; // holds may nest
    int anchor_ = 0, cursor_ = 0; // the selection, as places in toPlainText()
    quint64 generation_ = 0;
    quint64 bodies_ = 0; // bodies set, to know a finished build in the background for the current one
    int focusedLink_ = -1;
    const void* reachedPart_ = nullptr;
    std::unique_ptr<CaretBrowsing> caretBrowsing_;
    std::unique_ptr<StructuralNavigation> structuralNavigation_;
    mutable std::vector<html::Document::Link> links_;
    mutable quint64 linksOf_ = 0; // the generation links_ was found for
    mutable bool linksKnown_ = false;
    bool matchingReported_ = false;
    bool layoutReported_ = false;
    bool generatedReported_ = false;
    int picturesReported_ = 0;
};

// "The document the view shows", held by a window that keeps working with it between displays. It
// asks the view every time instead of keeping the document itself: the view replaces its document
// on every new body (an empty body included), and a pointer kept from before would then dangle.
class ShownDocument {
public:
    ShownDocument() = default;
    // Refers to the document of view from now on (set when a message is displayed).
    void bind(HtmlViewControl* view) { view_ = view; }
    html::Document* get() const { return view_ ? view_->Document() : nullptr; }
    html::Document* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<HtmlViewControl> view_;
};

} // namespace murmuro

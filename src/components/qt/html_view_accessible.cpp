#include "components/qt/html_view_accessible.h"

#include "components/qt/html_view_control.h"
#include "components/text_boundaries.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <vector>

namespace murmuro {
namespace {

class LinkAccessible : public QAccessibleInterface {
public:
    LinkAccessible(HtmlViewControl* view, QAccessibleInterface* parent, html::Document::Link link)
        : view_(view), parent_(parent), link_(std::move(link))
    {
    }
    bool isValid() const override { return view_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return link_.text;
        case QAccessible::Description:
        case QAccessible::Value:
            return link_.href;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QRect local = link_.rect.translated(view_->documentOrigin()).toAlignedRect();
        return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.linked = true;
        s.readOnly = true;
        return s;
    }

private:
    HtmlViewControl* view_;
    QAccessibleInterface* parent_;
    html::Document::Link link_;
};

class HtmlViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HtmlViewAccessible(HtmlViewControl* view) : QAccessibleWidget(view, QAccessible::Document) {}
    ~HtmlViewAccessible() override { dropLinks(); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    int childCount() const override { return static_cast<int>(links().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto& ids = links();
        return index >= 0 && index < static_cast<int>(ids.size()) ? QAccessible::accessibleInterface(ids[index])
                                                                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto& ids = links();
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (QAccessible::accessibleInterface(ids[i]) == child)
                return static_cast<int>(i);
        return -1;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *start = view()->selectionStart();
            *end = view()->selectionEnd();
        }
    }
    int selectionCount() const override { return view()->selectionStart() != view()->selectionEnd() ? 1 : 0; }
    void addSelection(int start, int end) override { view()->setSelection(start, end); }
    void removeSelection(int) override { view()->setSelection(0, 0); }
    void setSelection(int, int start, int end) override { view()->setSelection(start, end); }
    int cursorPosition() const override { return view()->selectionEnd(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int start, int end) const override { return view()->toPlainText().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(view()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        const QRectF box = view()->Document()->characterBox(offset);
        if (box.isNull())
            return {};
        const QRect local = box.translated(view()->documentOrigin()).toAlignedRect();
        return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return view()->Document()->textPositionAt(view()->toDocument(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override
    {
        const auto rects = view()->Document()->textRects(start, start + 1);
        if (!rects.isEmpty())
            view()->verticalScrollBar()->setValue(static_cast<int>(rects.front().top()));
    }
    // In the form the toolkit's bridges read: "name:value;" for each.
    QString attributes(int offset, int* start, int* end) const override
    {
        const html::Document::TextStyle style = view()->Document()->styleAt(offset);
        *start = style.start;
        *end = style.end;
        const QFont& f = style.font;
        QString a = QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;")
                        .arg(f.family())
                        .arg(f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75)
                        .arg(f.weight());
        if (f.italic())
            a += QStringLiteral("font-style:italic;");
        if (f.underline())
            a += QStringLiteral("text-underline-style:solid;text-underline-type:single;");
        if (style.colour.isValid())
            a += QStringLiteral("color:rgb(%1,%2,%3);")
                     .arg(style.colour.red())
                     .arg(style.colour.green())
                     .arg(style.colour.blue());
        return a;
    }

    // Words, sentences and lines by our own bounded code (the toolkit's lookup never returned on
    // some texts); lines are the lines shown.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return part(offset, type, start, end, text::spanBefore);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return part(offset, type, start, end, text::spanAfter);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return part(offset, type, start, end, text::spanAt);
    }

private:
    HtmlViewControl* view() const { return static_cast<HtmlViewControl*>(widget()); }

    template <typename Find>
    QString part(int offset, QAccessible::TextBoundaryType type, int* start, int* end, Find find) const
    {
        const QString all = view()->toPlainText();
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = static_cast<int>(all.size());
            return all;
        }
        const text::Unit unit = type == QAccessible::CharBoundary       ? text::Unit::Character
                                : type == QAccessible::WordBoundary     ? text::Unit::Word
                                : type == QAccessible::SentenceBoundary ? text::Unit::Sentence
                                                                        : text::Unit::Line;
        const text::Span s =
            find(std::u16string_view(reinterpret_cast<const char16_t*>(all.utf16()), all.size()), offset, unit);
        *start = s.start;
        *end = s.end;
        return all.mid(s.start, s.end - s.start);
    }

    // One registered interface per link of the shown document, made again when the document changes.
    const std::vector<QAccessible::Id>& links() const
    {
        const quint64 generation = view()->documentGeneration();
        if (!linksKnown_ || generation != linksOf_) {
            auto* self = const_cast<HtmlViewAccessible*>(this);
            self->dropLinks();
            for (auto& link : view()->Document()->links())
                self->linkIds_.push_back(QAccessible::registerAccessibleInterface(
                    new LinkAccessible(view(), self, std::move(link))));
            // Read after links(): building a long document whole moves the generation on.
            self->linksOf_ = view()->documentGeneration();
            self->linksKnown_ = true;
        }
        return linkIds_;
    }
    void dropLinks()
    {
        for (QAccessible::Id id : linkIds_)
            QAccessible::deleteAccessibleInterface(id);
        linkIds_.clear();
        linksKnown_ = false;
    }

    std::vector<QAccessible::Id> linkIds_;
    quint64 linksOf_ = 0; // the view's document generation the links were made for
    bool linksKnown_ = false;
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("murmuro::HtmlViewControl") && object && object->isWidgetType())
        return new HtmlViewAccessible(static_cast<HtmlViewControl*>(object));
    return nullptr;
}

} // namespace

void installHtmlViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace murmuro

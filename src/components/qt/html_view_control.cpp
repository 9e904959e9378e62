#include "components/qt/html_view_control.h"

#include "components/qt/twips.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QUrl>

namespace murmuro {

HtmlViewControl::HtmlViewControl(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Mouse selection is allowed; nothing in the document can take the keyboard focus.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setUndoRedoEnabled(false);
}

void HtmlViewControl::setBodyHTML(const QString& html)
{
    // The same body again (a click shows its message twice) keeps the document as it is: laying
    // out a large body is most of the cost of showing it.
    if (html == body_ && !html.isEmpty())
        return;
    body_ = html;
    setHtml(html);
}

void HtmlViewControl::setStyleSheetAddress(const QString& address)
{
    styleAddress_ = address;
    QString css;
    QUrl url(address);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            css = QString::fromUtf8(file.readAll());
    }
    document()->setDefaultStyleSheet(css);
    if (!body_.isEmpty())
        setHtml(body_);
}

int HtmlViewControl::Top() const
{
    return twips::top(this);
}

void HtmlViewControl::setHeightTwips(int t)
{
    twips::setHeight(this, t);
}

int HtmlViewControl::heightTwips() const
{
    return twips::height(this);
}

void HtmlViewControl::ZOrder(int position)
{
    if (position == 0)
        raise();
    else
        lower();
}

QVariant HtmlViewControl::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    // Deny by default: a message may only show what it carries inside itself. A refusal is an empty
    // value, not a null one: on a null value the document would read local files (and, on Windows,
    // network shares) itself.
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return QVariant(QByteArray());
    const QString text = name.toString(QUrl::FullyEncoded);
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QVariant(QByteArray());
    const QString meta = text.mid(5, comma - 5);
    const QByteArray payload = text.mid(comma + 1).toLatin1();
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload));
    return QByteArray::fromPercentEncoding(payload);
}

HtmlViewControl::Element HtmlViewControl::elementAt(const QPoint& pos) const
{
    Element e{QStringLiteral("BODY"), QString()};
    const QPointF docPos(pos.x() + horizontalScrollBar()->value(), pos.y() + verticalScrollBar()->value());
    const int at = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (at < 0)
        return e;
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (format.isImageFormat()) {
        e.tagName = QStringLiteral("IMG");
        e.href = format.anchorHref();
    } else if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        e.tagName = QStringLiteral("A");
        e.href = format.anchorHref();
    }
    return e;
}

void HtmlViewControl::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QTextBrowser::mousePressEvent(event);
}

void HtmlViewControl::mouseReleaseEvent(QMouseEvent* event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    clicked_ = elementAt(event->position().toPoint());
    emit ElementClick();
}

} // namespace murmuro

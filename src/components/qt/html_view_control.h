// The window's HTML view: shows one HTML document at a time, runs no script and fetches nothing
// from outside the document itself (only images embedded as data: addresses are loaded).
#pragma once

#include <QString>
#include <QTextBrowser>

namespace murmuro {

class HtmlViewControl : public QTextBrowser {
    Q_OBJECT
public:
    // The element under the pointer at the last click: "A" for a link's text, "IMG" for a picture
    // (also one inside a link), "BODY" for anything else.
    struct Element {
        QString tagName;
        QString href;
    };

    explicit HtmlViewControl(QWidget* parent = nullptr);

    // bodyHTML: the shown document's body becomes html; empty text empties the view.
    void setBodyHTML(const QString& html);
    QString bodyHTML() const { return body_; }
    // Document: the document now shown.
    QTextDocument* Document() const { return document(); }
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

    // What the view would show at pos (viewport coordinates).
    Element elementAt(const QPoint& pos) const;

signals:
    void ElementClick();

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString body_;
    QString styleAddress_;
    bool optionFlag_ = false;
    Element clicked_;
    bool pressed_ = false;
};

} // namespace murmuro

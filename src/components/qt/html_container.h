// The drawing side of the HTML engine: litehtml lays a document out and asks this container for
// fonts, text widths and pictures, and to paint text, backgrounds, borders and list markers with a
// QPainter. Nothing is ever fetched: a picture is shown only when the message carries it as a
// data: address, and imported style sheets are refused.
#pragma once

#include "components/qt/bounded_elements.h"

#include <litehtml/litehtml.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace murmuro::html {

class Container final : public litehtml::document_container {
public:
    Container();
    ~Container();

    // The size of the area the document is laid out for (the view's viewport, in pixels).
    void setViewport(int width, int height);
    // The painter that the following drawing goes to (clips need it: litehtml does not pass it).
    void setPainter(QPainter* painter) { painter_ = painter; }
    // The font litehtml gave a handle for.
    const QFont& font(litehtml::uint_ptr handle) const;
    // Selector tests and layouts of the document's elements; a call into the engine starts it afresh.
    EngineBudget& budget() { return budget_; }
    const EngineBudget& budget() const { return budget_; }
    // The picture of a data: address, decoded once; a null image for anything else, and for a picture
    // beyond the limits below (its box stays empty).
    const QImage& image(const std::string& src);
    // Pixels one picture, and all the pictures of one message, may decode to (4 bytes each): a body
    // of a few kilobytes can carry pictures that claim gigabytes.
    static constexpr qint64 kMaxPicturePixels = 4096 * 4096;
    static constexpr qint64 kMaxMessagePixels = 2 * kMaxPicturePixels;
    // Pictures left empty for those limits.
    int picturesRefused() const { return picturesRefused_; }

    // litehtml::document_container
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    // The x-height, unrounded, of a font this container made; 0 for a handle it does not know.
    double xHeightOf(litehtml::uint_ptr font) const;
    // The direction of the block whose text is being drawn (the base direction of each word drawn:
    // a mark at a word's end stands on its left in a right-to-left paragraph); the one before.
    bool drawRightToLeft(bool rightToLeft) { return std::exchange(drawRightToLeft_, rightToLeft); }
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    bool drawRightToLeft_ = false;
    static void drawUnderline(QPainter& p, const QFont& font, const QFontMetricsF& metrics, QPointF origin,
                              const QString& text, int width, const QColor& colour);
    struct Font {
        QFont font;
        QFont drawn; // the font as painted: without its underline, which drawUnderline draws
        QFontMetricsF metrics;
        int ascent;
        int height; // the line height "normal" the engine is told
        double spaceRounding; // what rounding a space to whole pixels leaves out (or adds, below 0)
        // Widths of the words measured in this font: a message repeats its words, and shaping a word
        // is most of what measuring it costs.
        std::unordered_map<std::string, int> widths;
    };
    std::vector<std::unique_ptr<Font>> fonts_; // handle = index + 1; a deleted font leaves a hole
    QImage decodedPicture(const QByteArray& bytes);
    std::map<std::string, QImage> images_;
    qint64 picturePixels_ = 0;
    int picturesRefused_ = 0;
    EngineBudget budget_;
    QPainter* painter_ = nullptr;
    int clipDepth_ = 0; // clips open on painter_, each a saved painter state
    int width_ = 0, height_ = 0;
    QSize deviceSize_; // the screen's
};

// What a list item's marker shows, as text: the bullet ("\u2022", "\u25E6", "\u25AA") or the number
// in the list's style with its dot ("3.", "c.", "iii."); empty for none.
QString listMarkerLabel(litehtml::list_style_type type, int index);

} // namespace murmuro::html

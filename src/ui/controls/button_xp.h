// The window's own push button: a control that paints all of itself (no native button beneath), in
// five styles, with hover, pressed, focus and disabled looks, a click sound and an optional address
// to open when it is activated. Its properties load from and save to a host's property store.
#pragma once

#include "ui/controls/property_bag.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include <QMetaType>

class QSoundEffect;
class QTimer;

namespace murmuro {

// A picture as the control keeps it: a bitmap is drawn with its mask colour transparent, an icon
// is scaled.
struct StdPicture {
    enum class Kind { Bitmap, Icon };
    QImage image;
    Kind kind = Kind::Bitmap;
    bool isNull() const { return image.isNull(); }
    bool operator==(const StdPicture& o) const { return kind == o.kind && image == o.image; }
};

// Colours are 32-bit values: below 0x01000000 an RGB value with red in the low byte; above it a
// system colour whose index is the low 24 bits.
using OleColor = std::uint32_t;
namespace syscolor {
inline constexpr OleColor ButtonFace = 0x8000000F, ButtonShadow = 0x80000010, ButtonText = 0x80000012,
                          Highlight = 0x8000000D, DarkShadow3D = 0x80000015, Light3D = 0x80000016,
                          Highlight3D = 0x80000014, WindowText = 0x80000008;
}

// The colour rules of the drawing: a colour to RGB (system colours looked up), and the shade of a
// colour by d (red and green by d, blue in proportion to itself), each part clamped to 0-255.
std::uint32_t TranslateColor(OleColor c);
std::uint32_t ShadeColor(std::uint32_t rgb, int d);
QColor toQColor(std::uint32_t rgb);

class ButtonXP : public QWidget {
    Q_OBJECT
public:
    explicit ButtonXP(QWidget* host, const QString& name);
    ~ButtonXP() override;

    // The host's store: a new instance takes the defaults; load and save go through the bag.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;
    // True once a property was set since the last load or save: the host stores the control anew.
    bool propertiesChanged() const { return changed_; }

    QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    int ButtonStyle() const { return style_; }
    void setButtonStyle(int style);
    OleColor BackColor() const { return backColor_; }
    void setBackColor(OleColor c);
    OleColor ForeColor() const { return foreColor_; }
    void setForeColor(OleColor c);
    QFont Font() const { return font_; }
    void setButtonFont(const QFont& f);
    bool Enabled() const { return enabled_; }
    void setButtonEnabled(bool enabled);
    bool ShowFocusRect() const { return showFocusRect_; }
    void setShowFocusRect(bool show);
    int MousePointer() const { return mousePointer_; }
    void setMousePointer(int pointer);
    StdPicture MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const StdPicture& icon);
    QString URL() const { return url_; }
    void setURL(const QString& url);
    StdPicture Picture() const { return picture_; }
    void setPicture(const StdPicture& picture);
    StdPicture PictureHover() const { return pictureHover_; }
    void setPictureHover(const StdPicture& picture);
    int PicturePosition() const { return picturePosition_; }
    void setPicturePosition(int position);
    int PictureWidth() const { return pictureWidth_; }
    void setPictureWidth(int width);
    int PictureHeight() const { return pictureHeight_; }
    void setPictureHeight(int height);
    int PictureSize() const { return pictureSize_; }
    void setPictureSize(int size);
    OleColor XPColor_Pressed() const { return xpPressed_; }
    void setXPColor_Pressed(OleColor c);
    OleColor XPColor_Hover() const { return xpHover_; }
    void setXPColor_Hover(OleColor c);
    bool XPDefaultColors() const { return xpDefaultColors_; }
    void setXPDefaultColors(bool on);
    bool XPShowBorderAlways() const { return xpShowBorderAlways_; }
    void setXPShowBorderAlways(bool on);
    QString SoundClick() const { return soundClick_; }
    void setSoundClick(const QString& path);
    QString SoundOver() const { return soundOver_; }
    void setSoundOver(const QString& path);
    bool DefCurHand() const { return defCurHand_; }
    void setDefCurHand(bool on);
    OleColor MaskColor() const { return maskColor_; }
    void setMaskColor(OleColor c);
    bool TransparentBG() const { return transparentBG_; }
    void setTransparentBG(bool on);
    int BEVEL() const { return bevel_; }
    void setBEVEL(int bevel);
    int BEVELDEPTH() const { return bevelDepth_; }
    void setBEVELDEPTH(int depth);
    // The control's window handle; asking for it gives the control a native window of its own.
    quintptr hwnd() const { return static_cast<quintptr>(winId()); }
    static QString Version() { return QStringLiteral("030102-155"); }
    // The size the picture was set with (32 x 32 without one).
    QSize originalPictureSize() const { return originalPicSize_; }

    // The access key the caption gives (lower case), or none.
    QChar accessKey() const { return accessKey_; }
    static QChar UpdateAccessKey(const QString& caption);

    // The host marks its default button (styles 0 and 1 draw a frame for it).
    void setDisplayAsDefault(bool isDefault);

    void Refresh();
    void GoToURL();
    // An activation as the access key gives one (no sound): what Ctrl+Enter and a screen reader's
    // press action use.
    void click();

    // The face as last painted, and the flags that chose it.
    const QImage& face() const { return face_; }
    bool isPressed() const { return pressed_; }
    bool isHovering() const { return hovering_; }
    bool isFocused() const { return focused_; }
    bool overTimerRunning() const;
    // How often the click sound was asked for since creation.
    int clickSoundsRequested() const { return soundsRequested_; }

signals:
    void Click();
    void KeyDown(int keyCode, int shift);
    void KeyPress(int keyAscii);
    void KeyUp(int keyCode, int shift);
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void MouseIn(int shift);
    void MouseOut(int shift);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void changed() { changed_ = true; }
    void onOverTimer();
    void pointerLeft(); // the leaving steps: MouseOut, the normal picture and face
    void handlePress(int button, int shift, QPoint pos);
    void handleRelease(int button, int shift, QPoint pos);
    void playClickSound();
    void sizeChanged();
    void applyPointer();
    void applyAccessKey();
    void layoutContent();
    void drawFace(QImage& image);
    void drawXPFace(QImage& image);
    void drawBorder(QImage& image, bool sunken);
    void drawBevel(QImage& image, bool raised, int rings, int depth);
    void drawDefaultFrame(QImage& image);
    void drawHostPicture(QImage& image);
    void drawPicture(QImage& image);
    void drawCaption(QImage& image);
    std::uint32_t rgb(OleColor c) const { return TranslateColor(c); }
    bool drawnPressed() const { return pressed_ && !releasedLook_; }

    // Properties.
    QString caption_;
    int style_ = 2;
    OleColor backColor_ = syscolor::ButtonFace, foreColor_ = syscolor::ButtonText;
    QFont font_;
    bool enabled_ = true, showFocusRect_ = true;
    int mousePointer_ = 0;
    StdPicture mouseIcon_;
    QString url_;
    StdPicture picture_, pictureHover_, current_;
    int picturePosition_ = 1, pictureWidth_ = 32, pictureHeight_ = 32, pictureSize_ = 1;
    QSize originalPicSize_{32, 32};
    OleColor xpPressed_ = syscolor::Highlight3D, xpHover_ = syscolor::Light3D;
    bool xpDefaultColors_ = true, xpShowBorderAlways_ = false;
    QString soundClick_, soundOver_;
    bool defCurHand_ = false;
    OleColor maskColor_ = 0;
    bool transparentBG_ = false;
    int bevel_ = 1, bevelDepth_ = 8;
    bool changed_ = false;

    // State.
    bool focused_ = false, pressed_ = false, hovering_ = false, keyLatch_ = false, displayAsDefault_ = false;
    // Pressed with the pointer gone: drawn as released until the pointer comes back.
    bool releasedLook_ = false;
    int lastButton_ = 1, lastShift_ = 0;
    QPoint lastPos_;
    int w_ = 0, h_ = 0;
    QRect focusRect_, captionRect_, pictureRect_;
    QChar accessKey_;
    int shortcutId_ = 0;
    QTimer* overTimer_ = nullptr;
    // A release of the space key that may be half of the desktop's repeat pair (X sends a held key's
    // repeats as release/press pairs with one time stamp, which Qt does not always mark): it counts
    // only when no press of the key follows at once.
    QTimer* spaceRelease_ = nullptr;
    unsigned long spaceReleasedAt_ = 0;
    int spaceReleaseShift_ = 0;
    void endSpacePress();
    QImage face_;
    QImage imgHAND; // kept with the control, never drawn
    std::unique_ptr<QSoundEffect> sound_;
    QString soundLoaded_;
    int soundsRequested_ = 0;
};

} // namespace murmuro

Q_DECLARE_METATYPE(murmuro::StdPicture)

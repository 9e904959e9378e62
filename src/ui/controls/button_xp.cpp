// The push button's properties, input and life cycle. Its drawing is in button_xp_face.cpp.
#include "ui/controls/button_xp.h"

#include "components/qt/twips.h"
#include "ui/link_policy.h"
#include "platform/platform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>

namespace murmuro {
namespace {

// The same numbers as vbButton gives, so a press made with the space bar can be passed on as a
// left-button one.
constexpr int kLeftButton = 1, kRightButton = 2;
// The desktop's repeat pair: its press follows its release at once, with the same time stamp (a
// millisecond or two apart where a desktop stamps them itself). A person needs far longer than
// kRepeatPairMs to release a key and press it again.
constexpr int kRepeatPairMs = 40;
constexpr unsigned long kRepeatPairStampMs = 2;

// Codes one button. Others than the three give 0, which handlePress and handleRelease treat like
// the left one, since they set just the right button apart.
int vbButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int vbButtons(Qt::MouseButtons b)
{
    // Held buttons add up: left and middle together give 1 + 4 = 5.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int vbShift(Qt::KeyboardModifiers m)
{
    // Modifiers add up in the same way: Ctrl with Alt gives 2 + 4 = 6.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The key's code as the host's key events carry it (the virtual-key codes of the desktop).
int vbKeyCode(int key)
{
    // Qt numbers letters and digits by their upper-case ASCII codes, which are also their
    // virtual-key codes, so they need no table.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // The function keys are consecutive in both numberings: F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space: return 32;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // Qt's codes for non-character keys lie far above 255, so those not listed give 0, while a
    // Latin-1 character key keeps its character code.
    default: return key < 256 ? key : 0;
    }
}

// Numbers without a case, among them 99 when no icon is set, give the arrow. applyPointer deals
// with 0 itself and does not ask here.
Qt::CursorShape pointerShape(int pointer)
{
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5:
    case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

// The caption without its access-key marks, as a screen reader says it.
QString spokenCaption(const QString& caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Steps over the mark and copies what follows it, so "&Save && Close" becomes "Save &
        // Close". A mark at the very end has nothing after it and is kept as text.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// What assistive tools see of a button. It keeps no state: answers are taken from the widget at
// the time of asking, so a changed caption or press needs no copying here.
class ButtonXPAccessible : public QAccessibleWidget {
public:
    explicit ButtonXPAccessible(ButtonXP* b) : QAccessibleWidget(b, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        auto* b = static_cast<ButtonXP*>(widget());
        // A name set explicitly on the widget goes before the caption; the base class returns it
        // below.
        if (t == QAccessible::Name && b->accessibleName().isEmpty())
            return spokenCaption(b->Caption());
        if (t == QAccessible::Accelerator && !b->accessKey().isNull())
            return QStringLiteral("Alt+") + b->accessKey().toUpper();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        auto* b = static_cast<ButtonXP*>(widget());
        s.pressed = b->isPressed();
        s.disabled = !b->Enabled();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Goes through click(), as the access key does, so the action neither plays the click
        // sound nor emits MouseDown and MouseUp.
        auto* b = static_cast<ButtonXP*>(widget());
        if (name == pressAction() && b->Enabled())
            b->click();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Space")};
        return {};
    }
};

// Qt asks with the class name from the meta-object, which includes the namespace; renaming either
// part without changing this string would lose the button's own interface. A null result lets Qt
// go on to its other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("murmuro::ButtonXP") && object && object->isWidgetType())
        return new ButtonXPAccessible(static_cast<ButtonXP*>(object));
    return nullptr;
}

// Both are also the defaults in ReadProperties and WriteProperties. They keep the backslashes of
// the stored form; soundPath converts them on use.
const QString kSoundClick = QStringLiteral(".\\resources\\click.wav");
const QString kSoundOver = QStringLiteral(".\\resources\\over.wav");

QString soundPath(const QString& stored)
{
    // A relative path is resolved against the current directory at each call, so the same stored
    // text can name another file once that directory changes.
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

} // namespace

ButtonXP::ButtonXP(QWidget* host, const QString& name) : QWidget(host)
{
    // A static's initialiser runs once, so the factory is installed with the first button and not
    // again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factory;
    setObjectName(name);
    // Promises Qt that painting covers the whole widget, so no background is erased first. The
    // face image has to fill it for that to hold.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a mouse button is down, and mouseMoveEvent would
    // miss the pointer's arrival.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    overTimer_ = new QTimer(this);
    overTimer_->setInterval(10);
    connect(overTimer_, &QTimer::timeout, this, &ButtonXP::onOverTimer);
    // Runs from the start: unless the pointer is already over the button, the first tick calls
    // pointerLeft, which emits MouseOut and stops the timer until the pointer enters.
    overTimer_->start();
    spaceRelease_ = new QTimer(this);
    spaceRelease_->setSingleShot(true);
    spaceRelease_->setInterval(kRepeatPairMs);
    connect(spaceRelease_, &QTimer::timeout, this, &ButtonXP::endSpacePress);
    // Has to come after setObjectName, because the default caption is the object name, and after
    // the timers, which the input code expects to exist.
    InitProperties(); // a font object of its own among them; the drawing unit is pixels
}

ButtonXP::~ButtonXP()
{
    // A click sound still loading is read by a thread of the sound library, which crashes when the
    // program ends under it: the button waits for it (briefly) before it goes.
    if (sound_ && sound_->status() == QSoundEffect::Loading) {
        // A loop of its own lets the status change arrive. It ends at that change or after 1000
        // ms, and user input is held back so that no click reaches a button that is going.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        connect(sound_.get(), &QSoundEffect::statusChanged, &wait, &QEventLoop::quit);
        // Asked again once the connection stands: had loading ended before it, no signal would
        // come and the loop would run its full second.
        if (sound_->status() == QSoundEffect::Loading)
            wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
} // the shape goes with the widget

bool ButtonXP::overTimerRunning() const { return overTimer_->isActive(); }

// ---- Life cycle --------------------------------------------------------------------------------

void ButtonXP::InitProperties()
{
    // A new instance has every default: what loading from an empty store gives.
    ReadProperties(PropertyBag());
}

// Fills the members directly instead of through the setters, so that the shortcut, pointer, size
// and face are worked out once, from the complete set, at the end. It can run again on a live
// button, since applyAccessKey gives back the earlier shortcut.
void ButtonXP::ReadProperties(const PropertyBag& bag)
{
    // Colours are read unsigned, as OLE's system colours have the top bit set and would not fit a
    // signed int.
    auto u32 = [&](const char* name, OleColor def) {
        return static_cast<OleColor>(bag.ReadProperty(QLatin1String(name), def).toUInt());
    };
    auto integer = [&](const char* name, int def) { return bag.ReadProperty(QLatin1String(name), def).toInt(); };
    auto boolean = [&](const char* name, bool def) { return bag.ReadProperty(QLatin1String(name), def).toBool(); };
    auto text = [&](const char* name, const QString& def) {
        return bag.ReadProperty(QLatin1String(name), def).toString();
    };
    auto picture = [&](const char* name) { return bag.ReadProperty(QLatin1String(name)).value<StdPicture>(); };

    const QFont hostFont = parentWidget() ? parentWidget()->font() : QApplication::font();
    backColor_ = u32("BackColor", syscolor::ButtonFace);
    foreColor_ = u32("ForeColor", syscolor::ButtonText);
    showFocusRect_ = boolean("ShowFocusRect", true);
    caption_ = text("Caption", objectName());
    picturePosition_ = integer("PicturePosition", 1);
    style_ = integer("ButtonStyle", 2);
    // Starts from the same entry as picture_ below. Entering the button may swap current_ for the
    // hover picture; leaving puts picture_ back.
    current_ = picture("Picture");
    pictureWidth_ = integer("PictureWidth", 32);
    pictureHeight_ = integer("PictureHeight", 32);
    pictureSize_ = integer("PictureSize", 1);
    originalPicSize_ = QSize(integer("OriginalPicSizeW", 32), integer("OriginalPicSizeH", 32));
    const QVariant font = bag.ReadProperty(QStringLiteral("Font"), hostFont);
    // A stored value that is no font falls back to the host's font, or to the application's when
    // there is no host.
    font_ = font.canConvert<QFont>() ? font.value<QFont>() : hostFont;
    pictureHover_ = picture("PictureHover");
    picture_ = picture("Picture");
    mouseIcon_ = picture("MouseIcon");
    enabled_ = boolean("Enabled", true);
    mousePointer_ = integer("MousePointer", 0);
    url_ = text("URL", QString());
    xpPressed_ = u32("XPColor_Pressed", syscolor::Highlight3D);
    xpHover_ = u32("XPColor_Hover", syscolor::Light3D);
    xpDefaultColors_ = boolean("XPDefaultColors", true);
    soundOver_ = text("SoundOver", kSoundOver);
    soundClick_ = text("SoundClick", kSoundClick);
    defCurHand_ = boolean("DefCurHand", false);
    xpShowBorderAlways_ = boolean("XPShowBorderAlways", false);
    maskColor_ = u32("MaskColor", 0);
    transparentBG_ = boolean("TransparentBG", false);
    bevel_ = integer("BEVEL", 1);
    bevelDepth_ = integer("BEVELDEPTH", 8);

    QWidget::setEnabled(enabled_);
    applyAccessKey();
    applyPointer();
    // Needs style_ for the shape and ends with Refresh, so the face is first drawn from the loaded
    // values.
    sizeChanged();
    // Set last, so that a freshly loaded button does not count as edited.
    changed_ = false;
}

// The third argument is the default, and it has to match the one ReadProperties gives for the same
// name; otherwise a value taken for the default here would load as a different one. A new property
// therefore needs a line in both.
void ButtonXP::WriteProperties(PropertyBag& bag) const
{
    const QFont hostFont = parentWidget() ? parentWidget()->font() : QApplication::font();
    auto pic = [](const StdPicture& p) { return QVariant::fromValue(p); };
    bag.WriteProperty(QStringLiteral("Caption"), caption_, objectName());
    bag.WriteProperty(QStringLiteral("PicturePosition"), picturePosition_, 1);
    bag.WriteProperty(QStringLiteral("ButtonStyle"), style_, 2);
    bag.WriteProperty(QStringLiteral("Picture"), pic(current_), pic({}));
    bag.WriteProperty(QStringLiteral("PictureWidth"), pictureWidth_, 32);
    bag.WriteProperty(QStringLiteral("PictureHeight"), pictureHeight_, 32);
    bag.WriteProperty(QStringLiteral("PictureSize"), pictureSize_, 1);
    bag.WriteProperty(QStringLiteral("OriginalPicSizeW"), originalPicSize_.width(), 32);
    bag.WriteProperty(QStringLiteral("OriginalPicSizeH"), originalPicSize_.height(), 32);
    bag.WriteProperty(QStringLiteral("PictureHover"), pic(pictureHover_), pic({}));
    bag.WriteProperty(QStringLiteral("Enabled"), enabled_, true);
    bag.WriteProperty(QStringLiteral("Font"), font_, hostFont);
    bag.WriteProperty(QStringLiteral("MouseIcon"), pic(mouseIcon_), pic({}));
    bag.WriteProperty(QStringLiteral("MousePointer"), mousePointer_, 0);
    bag.WriteProperty(QStringLiteral("ShowFocusRect"), showFocusRect_, true);
    bag.WriteProperty(QStringLiteral("URL"), url_, QString());
    bag.WriteProperty(QStringLiteral("XPColor_Pressed"), xpPressed_, syscolor::Highlight3D);
    bag.WriteProperty(QStringLiteral("XPColor_Hover"), xpHover_, syscolor::Light3D);
    bag.WriteProperty(QStringLiteral("XPDefaultColors"), xpDefaultColors_, true);
    bag.WriteProperty(QStringLiteral("BackColor"), backColor_, syscolor::ButtonFace);
    bag.WriteProperty(QStringLiteral("ForeColor"), foreColor_, syscolor::ButtonText);
    bag.WriteProperty(QStringLiteral("SoundOver"), soundOver_, kSoundOver);
    bag.WriteProperty(QStringLiteral("SoundClick"), soundClick_, kSoundClick);
    bag.WriteProperty(QStringLiteral("DefCurHand"), defCurHand_, false);
    bag.WriteProperty(QStringLiteral("XPShowBorderAlways"), xpShowBorderAlways_, false);
    bag.WriteProperty(QStringLiteral("MaskColor"), maskColor_, OleColor{0});
    bag.WriteProperty(QStringLiteral("TransparentBG"), transparentBG_, false);
    bag.WriteProperty(QStringLiteral("BEVEL"), bevel_, 1);
    bag.WriteProperty(QStringLiteral("BEVELDEPTH"), bevelDepth_, 8);
}

// ---- Properties --------------------------------------------------------------------------------

void ButtonXP::setCaption(const QString& caption)
{
    caption_ = caption;
    changed();
    applyAccessKey();
    Refresh();
    // The spoken name comes from the caption, so a screen reader has to be told. The event can
    // live on the stack because it is handled within the call.
    QAccessibleEvent e(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
}

void ButtonXP::setButtonStyle(int style)
{
    style_ = style;
    // Style 3 switches the transparent background off, and going back to another style does not
    // restore it.
    if (style == 3)
        transparentBG_ = false;
    changed();
    sizeChanged(); // the cut-corner shape comes and goes with style 3
}

// For properties that change the picture at once: the face is redrawn with the new value.
#define MURMURO_LOOK_SETTER(setter, member, type)                                                                      \
    void ButtonXP::setter(type value)                                                                                  \
    {                                                                                                                  \
        member = value;                                                                                                \
        changed();                                                                                                     \
        Refresh();                                                                                                     \
    }
// For properties that are merely stored. They take effect when next read: a new hover picture at
// the next entry, a new address at the next click, a new colour at the next redraw.
#define MURMURO_KEPT_SETTER(setter, member, type)                                                                      \
    void ButtonXP::setter(type value)                                                                                  \
    {                                                                                                                  \
        member = value;                                                                                                \
        changed();                                                                                                     \
    }
MURMURO_LOOK_SETTER(setBackColor, backColor_, OleColor)
MURMURO_LOOK_SETTER(setForeColor, foreColor_, OleColor)
MURMURO_LOOK_SETTER(setShowFocusRect, showFocusRect_, bool)
MURMURO_LOOK_SETTER(setPicturePosition, picturePosition_, int)
MURMURO_LOOK_SETTER(setPictureWidth, pictureWidth_, int)
MURMURO_LOOK_SETTER(setPictureHeight, pictureHeight_, int)
MURMURO_LOOK_SETTER(setMaskColor, maskColor_, OleColor)
MURMURO_LOOK_SETTER(setTransparentBG, transparentBG_, bool)
MURMURO_LOOK_SETTER(setBEVEL, bevel_, int)
MURMURO_LOOK_SETTER(setBEVELDEPTH, bevelDepth_, int)
MURMURO_KEPT_SETTER(setURL, url_, const QString&)
MURMURO_KEPT_SETTER(setPictureHover, pictureHover_, const StdPicture&)
MURMURO_KEPT_SETTER(setXPColor_Pressed, xpPressed_, OleColor)
MURMURO_KEPT_SETTER(setXPColor_Hover, xpHover_, OleColor)
MURMURO_KEPT_SETTER(setXPDefaultColors, xpDefaultColors_, bool)
MURMURO_KEPT_SETTER(setXPShowBorderAlways, xpShowBorderAlways_, bool)
MURMURO_KEPT_SETTER(setSoundClick, soundClick_, const QString&)
MURMURO_KEPT_SETTER(setSoundOver, soundOver_, const QString&)
MURMURO_KEPT_SETTER(setDefCurHand, defCurHand_, bool)
#undef MURMURO_LOOK_SETTER
#undef MURMURO_KEPT_SETTER

void ButtonXP::setButtonFont(const QFont& f)
{
    // Copied into the control's own font object: a later change of the host's font leaves it be.
    QFont own = font_;
    own.setFamily(f.family());
    // pointSizeF gives -1 for a font sized in pixels, which setPointSizeF does not accept; the
    // button then keeps the size it has.
    own.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() : own.pointSizeF());
    own.setBold(f.bold());
    own.setItalic(f.italic());
    own.setUnderline(f.underline());
    own.setStrikeOut(f.strikeOut());
    font_ = own;
    changed();
    Refresh();
}

void ButtonXP::setButtonEnabled(bool enabled)
{
    // The two flags move together: enabled_ is what click() asks, while the widget's own flag
    // keeps mouse and keyboard input away.
    enabled_ = enabled;
    QWidget::setEnabled(enabled);
    changed();
    Refresh();
}

void ButtonXP::setMousePointer(int pointer)
{
    mousePointer_ = pointer;
    changed();
    applyPointer();
}

void ButtonXP::setMouseIcon(const StdPicture& icon)
{
    mouseIcon_ = icon;
    changed();
    applyPointer();
}

void ButtonXP::setPicture(const StdPicture& picture)
{
    // Replaces the shown picture too, even while the pointer is over the button; the hover picture
    // returns at the next entry. A null picture resets the original size to 32 by 32, and one
    // without area leaves the size as it was.
    picture_ = current_ = picture;
    if (picture.isNull())
        originalPicSize_ = QSize(32, 32);
    else if (picture.image.width() > 0 && picture.image.height() > 0)
        originalPicSize_ = picture.image.size();
    // Size 2 means the picture's own size, so the drawn size follows each new picture. The other
    // choices do not depend on the picture.
    if (pictureSize_ == 2) {
        pictureWidth_ = originalPicSize_.width();
        pictureHeight_ = originalPicSize_.height();
    }
    changed();
    Refresh();
}

void ButtonXP::setPictureSize(int size)
{
    // A value outside 0 to 2 is dropped without a change or a redraw.
    if (size < 0 || size > 2)
        return;
    pictureSize_ = size;
    // 0 gives 16 by 16, 1 gives 32 by 32 and 2 the picture's own size. A 48 by 24 picture with
    // size 2 sets width 48 and height 24, replacing what setPictureWidth or setPictureHeight had
    // stored.
    const QSize drawn = size == 0 ? QSize(16, 16) : size == 1 ? QSize(32, 32) : originalPicSize_;
    pictureWidth_ = drawn.width();
    pictureHeight_ = drawn.height();
    changed();
    Refresh();
}

// A passing state of the display, not a stored property: WriteProperties leaves it out, hence no
// call of changed().
void ButtonXP::setDisplayAsDefault(bool isDefault)
{
    displayAsDefault_ = isDefault;
    Refresh();
}

void ButtonXP::applyPointer()
{
    // Unsetting lets the host's pointer show through, where setting an arrow would override it. An
    // icon is used with 99 alone, and a missing one ends in pointerShape's arrow.
    if (mousePointer_ == 0)
        unsetCursor();
    else if (mousePointer_ == 99 && !mouseIcon_.isNull())
        setCursor(QCursor(QPixmap::fromImage(mouseIcon_.image)));
    else
        setCursor(pointerShape(mousePointer_));
}

// The lower-case letter after the access-key mark, or a null QChar for none. "&Save" gives "s". In
// "A && &B" the first mark, at 2, is escaped; the search goes on from 4, finds the mark at 5 and
// gives "b". A second escaped pair ends the search without a key.
QChar ButtonXP::UpdateAccessKey(const QString& caption)
{
    if (caption.size() < 2)
        return {};
    qsizetype at = caption.indexOf(QLatin1Char('&'));
    if (at < 0 || at == caption.size() - 1)
        return {};
    if (caption[at + 1] != QLatin1Char('&'))
        return caption[at + 1].toLower();
    // An escaped ampersand: the key is marked by the next single one.
    at = caption.indexOf(QLatin1Char('&'), at + 2);
    if (at < 0 || at + 1 >= caption.size() || caption[at + 1] == QLatin1Char('&'))
        return {};
    return caption[at + 1].toLower();
}

void ButtonXP::applyAccessKey()
{
    // The old shortcut is given back before a new one is taken, or the former key would go on
    // reaching this button. An ID of 0 stands for no shortcut, which event() relies on.
    accessKey_ = UpdateAccessKey(caption_);
    if (shortcutId_ != 0)
        releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    if (!accessKey_.isNull())
        shortcutId_ = grabShortcut(QKeySequence(QStringLiteral("Alt+") + accessKey_.toUpper()));
}

// ---- Actions -----------------------------------------------------------------------------------

void ButtonXP::Refresh()
{
    // Draws the face into an image right away and leaves the copying to paintEvent, so a state
    // change must be followed by this call to show. Without a size there is nothing to draw yet,
    // and the image is made anew only when the size differs.
    if (w_ <= 0 || h_ <= 0)
        return;
    if (face_.size() != QSize(w_, h_))
        face_ = QImage(w_, h_, QImage::Format_RGB32);
    drawFace(face_);
    update();
}

void ButtonXP::GoToURL()
{
    if (url_.isEmpty())
        return;
    const std::string address = url_.toStdString();
    // The test is case-sensitive: "Mailto:" takes the path below and has to get past refusalOf.
    if (url_.startsWith(QLatin1String("mailto:"))) {
        platform::shellOpen(address, std::string(), nullptr);
        return;
    }
    // The host's navigation opens what a link in a message may open, and nothing else.
    if (links::refusalOf(address))
        return;
    platform::shellOpen(address, links::openingFolder(), nullptr);
}

// The click without a mouse, for the access key and for assistive tools. Click goes out before the
// address is read, so a handler that sets another URL decides what is opened.
void ButtonXP::click()
{
    if (!enabled_)
        return;
    emit Click();
    GoToURL();
}

void ButtonXP::playClickSound()
{
    // Counts requests, including those that then stay silent for want of a file.
    ++soundsRequested_;
    const QString path = soundPath(soundClick_);
    if (soundClick_.isEmpty() || !QFileInfo(path).isFile())
        return; // silence, no error
    // The loaded effect is kept for further clicks and replaced when the resolved path differs, so
    // a file changed under the same path is not read again.
    if (!sound_ || soundLoaded_ != path) {
        sound_ = std::make_unique<QSoundEffect>();
        sound_->setSource(QUrl::fromLocalFile(path));
        soundLoaded_ = path;
    }
    // Without an audio device, or with a file it cannot read, the effect stays silent.
    sound_->play();
}

// ---- Input -------------------------------------------------------------------------------------

void ButtonXP::onOverTimer()
{
    // widgetAt gives the topmost widget of this program at that place, so a window of its own
    // lying over the button also counts as the pointer having left.
    if (QApplication::widgetAt(QCursor::pos()) == this)
        return;
    pointerLeft();
}

void ButtonXP::pointerLeft()
{
    // Stopping the timer makes one departure one MouseOut; the next entry starts it again.
    overTimer_->stop();
    hovering_ = false;
    current_ = picture_;
    // A timer tick brings no modifiers, so the ones from the last press or double click are
    // reported.
    emit MouseOut(lastShift_);
    Refresh();
    // pressed_ stays set, because the mouse button is still down and its release is yet to come;
    // just the look changes.
    if (pressed_) {
        // Held down with the pointer outside, the button looks released until the pointer returns.
        releasedLook_ = true;
        Refresh();
    }
}

void ButtonXP::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int shift = vbShift(e->modifiers());
    // While a mouse button is held, Qt also sends moves from outside the widget, hence the test of
    // the position.
    if (rect().contains(pos) && !hovering_) {
        overTimer_->start();
        // Set before MouseIn and the event processing below, so that a move handled in there is
        // not taken for another entry.
        hovering_ = true;
        releasedLook_ = false;
        if (!pictureHover_.isNull())
            current_ = pictureHover_;
        emit MouseIn(shift);
        Refresh();
        // Handling events here lets the hover look appear before MouseMove goes out. It may also
        // run code that destroys the button, and the guarded pointer tells whether members may
        // still be touched.
        QPointer<ButtonXP> alive(this);
        QCoreApplication::processEvents();
        if (!alive)
            return;
    }
    emit MouseMove(vbButtons(e->buttons()), shift, pos.x(), pos.y());
}

// Keeps button, modifiers and place for the double click, which repeats them. The right button is
// reported but does not press the button down.
void ButtonXP::handlePress(int button, int shift, QPoint pos)
{
    lastButton_ = button;
    lastShift_ = shift;
    lastPos_ = pos;
    if (button != kRightButton) {
        pressed_ = true;
        releasedLook_ = false;
        Refresh();
    }
    emit MouseDown(button, shift, pos.x(), pos.y());
}

// Shared by the mouse and the space bar. The order is sound, Click, address, MouseUp; a release
// outside the button, or of the right mouse button, brings MouseUp alone.
void ButtonXP::handleRelease(int button, int shift, QPoint pos)
{
    pressed_ = false;
    releasedLook_ = false;
    if (button != kRightButton) {
        Refresh();
        if (rect().contains(pos)) {
            playClickSound();
            emit Click();
            GoToURL();
        }
    }
    emit MouseUp(button, shift, pos.x(), pos.y());
}

void ButtonXP::mousePressEvent(QMouseEvent* e)
{
    handlePress(vbButton(e->button()), vbShift(e->modifiers()), e->position().toPoint());
}

void ButtonXP::mouseReleaseEvent(QMouseEvent* e)
{
    handleRelease(vbButton(e->button()), vbShift(e->modifiers()), e->position().toPoint());
}

void ButtonXP::mouseDoubleClickEvent(QMouseEvent*)
{
    // The second press of a quick pair is a press like the first: a double click clicks twice. The
    // release that follows reaches this control (the press holds the pointer for it).
    handlePress(lastButton_, lastShift_, lastPos_);
}

void ButtonXP::keyPressEvent(QKeyEvent* e)
{
    const int code = vbKeyCode(e->key());
    // A release is still waiting. Press and release stamped 0 ms apart are a repeat: the wait is
    // dropped, keyLatch_ is still set, and no new press begins. With 30 ms between them the key
    // really was let go: endSpacePress clicks and clears the latch first, and the code below
    // starts a second press.
    if (code == 32 && spaceRelease_->isActive()) {
        spaceRelease_->stop();
        // The second half of a repeat pair comes with its release's time stamp: the key is still
        // held. A later press is a new one, after the release it follows.
        if (e->timestamp() - spaceReleasedAt_ > kRepeatPairStampMs)
            endSpacePress();
    }
    // keyLatch_ is set while a key is down, so repeats do not start the press anew, though KeyDown
    // still goes out for them.
    if (!keyLatch_ && code == 32) {
        pressed_ = true;
        hovering_ = true;
        releasedLook_ = false;
        Refresh();
    }
    keyLatch_ = true;
    emit KeyDown(code, vbShift(e->modifiers()));
    // Sends the first character alone, and only if its code fits one byte.
    if (!e->text().isEmpty() && e->text()[0].unicode() < 256)
        emit KeyPress(e->text()[0].unicode());
}

void ButtonXP::keyReleaseEvent(QKeyEvent* e)
{
    // A held key repeats as further presses; the desktop's repeat releases are not the key's release.
    if (e->isAutoRepeat())
        return;
    const int code = vbKeyCode(e->key());
    const int shift = vbShift(e->modifiers());
    // The click waits kRepeatPairMs, since this may be half of a repeat pair. The stamp and
    // modifiers are kept for whoever settles it, keyPressEvent or the timer, and keyLatch_ stays
    // set meanwhile.
    if (code == 32) {
        spaceReleasedAt_ = e->timestamp();
        spaceReleaseShift_ = shift;
        spaceRelease_->start();
        return;
    }
    keyLatch_ = false;
    emit KeyUp(code, shift);
}

// Completes a space press as a left-button release. The point (0, 0) lies inside the button, so
// the sound, Click, the address and MouseUp follow as for the mouse, and KeyUp comes last.
void ButtonXP::endSpacePress()
{
    spaceRelease_->stop();
    pressed_ = false;
    hovering_ = false;
    Refresh();
    handleRelease(kLeftButton, spaceReleaseShift_, QPoint(0, 0));
    // Cleared so that the next space counts as a new press.
    keyLatch_ = false;
    emit KeyUp(32, spaceReleaseShift_);
}

void ButtonXP::focusInEvent(QFocusEvent*)
{
    focused_ = true;
    Refresh();
}

void ButtonXP::focusOutEvent(QFocusEvent*)
{
    // A press whose release went elsewhere ends without a click.
    if (spaceRelease_->isActive()) {
        // With the timer stopped, endSpacePress will not run, so the latch has to be cleared here
        // or the next space would not show as a press.
        spaceRelease_->stop();
        keyLatch_ = false;
    }
    focused_ = false;
    pressed_ = false;
    releasedLook_ = false;
    Refresh();
}

bool ButtonXP::event(QEvent* e)
{
    // Where the desktop tells only its own windows where the pointer is, the pointer's last known
    // place may stay on the control after it left the window: the leave notice settles it. (While a
    // mouse button is held, the notice waits for the release; the timer sees the pointer go.)
    if (e->type() == QEvent::Leave && overTimer_->isActive() && !pressed_)
        pointerLeft();
    if (e->type() == QEvent::Shortcut) {
        auto* s = static_cast<QShortcutEvent*>(e);
        // The ID is compared because the widget may receive other shortcuts, which go on to the
        // base class.
        if (s->shortcutId() == shortcutId_ && shortcutId_ != 0) {
            click();
            return true;
        }
    }
    return QWidget::event(e);
}

void ButtonXP::changeEvent(QEvent* e)
{
    // A change of the desktop's palette changes what the system colours are.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        Refresh();
    QWidget::changeEvent(e);
}

void ButtonXP::resizeEvent(QResizeEvent*) { sizeChanged(); }

void ButtonXP::sizeChanged()
{
    // At 96 dpi a pixel is 15 twips, so 150 twips are 10 pixels: a button 6 wide and 24 high
    // becomes 10 by 24.
    const int least = twips::toPixels(150);
    if (width() < 10 || height() < 10) {
        resize(width() < 10 ? least : width(), height() < 10 ? least : height());
    }
    // Read after the resize, which may itself come back here through resizeEvent, so that this
    // pass also ends with the final size.
    w_ = width();
    h_ = height();
    // Four pixels in from each edge. A QRect made from two points includes both, hence the - 1:
    // with a width of 80 it runs from 4 to 75, which is 72 pixels.
    focusRect_ = QRect(QPoint(4, 4), QPoint(w_ - 4 - 1, h_ - 4 - 1));
    if (style_ == 3) {
        // The rectangle without three pixels at each corner: the host shows through them and
        // takes the pointer there.
        QRegion shape(0, 0, w_, h_);
        const QPoint corners[] = {{0, 0},          {1, 0},          {0, 1},          {w_ - 2, 0},
                                  {w_ - 1, 0},     {w_ - 1, 1},     {0, h_ - 1},     {1, h_ - 1},
                                  {0, h_ - 2},     {w_ - 2, h_ - 1}, {w_ - 1, h_ - 1}, {w_ - 1, h_ - 2}};
        for (const QPoint& p : corners)
            shape -= QRegion(p.x(), p.y(), 1, 1);
        // The right and bottom points depend on the size, so the shape is built again at each
        // change of it.
        setMask(shape);
    } else {
        // Coming from style 3, the old shape would otherwise go on cutting the corners.
        clearMask();
    }
    Refresh();
}

void ButtonXP::paintEvent(QPaintEvent*)
{
    // Normally the finished face is just copied; it is drawn here only when there is none yet.
    if (face_.isNull())
        Refresh();
    QPainter p(this);
    p.drawImage(0, 0, face_);
}

} // namespace murmuro

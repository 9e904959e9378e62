// The window's push button on a real host widget, offscreen: its face pixel by pixel, its events
// in their order for mouse, keys and access keys, and its properties with the host's store.
#include "platform/platform.h"
#include "ui/controls/button_xp.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCursor>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace murmuro {
namespace {

std::uint32_t rgbOf(QRgb p) { return static_cast<std::uint32_t>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16)); }
std::uint32_t rgbOf(int r, int g, int b) { return static_cast<std::uint32_t>(r | (g << 8) | (b << 16)); }

class ButtonXPTest : public ::testing::Test {
public: // the cases of a table act on the fixture
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("host"));
        host->setGeometry(100, 100, 240, 120);
        button = new ButtonXP(host.get(), QStringLiteral("cmdSave"));
        // As the window stores its buttons.
        PropertyBag stored;
        stored.WriteProperty(QStringLiteral("Caption"), QStringLiteral("Save"));
        stored.WriteProperty(QStringLiteral("ButtonStyle"), 3);
        stored.WriteProperty(QStringLiteral("OriginalPicSizeW"), 0);
        stored.WriteProperty(QStringLiteral("OriginalPicSizeH"), 0);
        stored.WriteProperty(QStringLiteral("MousePointer"), 99);
        stored.WriteProperty(QStringLiteral("BackColor"), 12632256u);
        button->ReadProperties(stored);
        button->setGeometry(20, 20, 73, 21);
        record(&ButtonXP::Click, "Click");
        record(&ButtonXP::MouseDown, "MouseDown");
        record(&ButtonXP::MouseUp, "MouseUp");
        record(&ButtonXP::MouseIn, "MouseIn");
        record(&ButtonXP::MouseOut, "MouseOut");
        record(&ButtonXP::KeyDown, "KeyDown");
        record(&ButtonXP::KeyUp, "KeyUp");
        platform::hooks().shellOpen = [this](const std::string& address, const std::string&) {
            opened.push_back(address);
            return true;
        };
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        host->setFocusPolicy(Qt::StrongFocus);
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        host->setFocus(); // the button starts unfocused
        parkPointer();
    }
    void TearDown() override
    {
        platform::hooks().shellOpen = {};
        host.reset();
    }

    // Each raise of the event is noted by its name.
    template <typename Signal>
    void record(Signal signal, const char* name)
    {
        QObject::connect(button, signal, [this, name] { events.emplace_back(name); });
    }
    // The pointer on the host, away from the button, and the leaving detection given time to see it.
    void parkPointer()
    {
        QCursor::setPos(host->mapToGlobal(QPoint(200, 100)));
        QTRY_VERIFY(!button->overTimerRunning());
        events.clear();
    }
    // The pointer comes over the button as a desktop reports it: the cursor moves, the control sees a move.
    void pointTo(QPoint local)
    {
        QCursor::setPos(button->mapToGlobal(local));
        QCoreApplication::processEvents();
    }
    void moveWhilePressed(QPoint local)
    {
        QCursor::setPos(button->mapToGlobal(local));
        QTest::mouseMove(button, local); // a button is down: the move goes to the control holding it
    }
    QRgb pixel(int x, int y) const { return button->face().pixel(x, y); }

    std::unique_ptr<QWidget> host;
    ButtonXP* button = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> opened;
};

TEST_F(ButtonXPTest, idleStyle3FaceMatchesThePixelExample)
{
    button->setCaption(QString()); // the face alone
    ASSERT_EQ(button->face().size(), QSize(73, 21));
    EXPECT_EQ(rgbOf(pixel(36, 10)), rgbOf(228, 228, 225));
    for (int x = 2; x <= 70; ++x) {
        EXPECT_EQ(rgbOf(pixel(x, 1)), rgbOf(255, 255, 255)) << x;
        EXPECT_EQ(rgbOf(pixel(x, 19)), rgbOf(192, 192, 180)) << x;
    }
    const std::uint32_t dark = TranslateColor(syscolor::DarkShadow3D);
    for (int x = 2; x <= 70; ++x) {
        EXPECT_EQ(rgbOf(pixel(x, 0)), dark) << x;
        EXPECT_EQ(rgbOf(pixel(x, 20)), dark) << x;
    }
    for (int y = 2; y <= 18; ++y) {
        EXPECT_EQ(rgbOf(pixel(0, y)), dark) << y;
        EXPECT_EQ(rgbOf(pixel(72, y)), dark) << y;
    }
    for (QPoint p : {QPoint(1, 1), QPoint(1, 19), QPoint(71, 1), QPoint(71, 19)})
        EXPECT_EQ(rgbOf(pixel(p.x(), p.y())), dark) << p.x() << "," << p.y();

    // The twelve corner pixels belong to the host; their neighbours to the control.
    const QRegion shape = button->mask();
    const QPoint corners[] = {{0, 0}, {1, 0}, {0, 1}, {71, 0}, {72, 0}, {72, 1},
                              {0, 20}, {1, 20}, {0, 19}, {71, 20}, {72, 20}, {72, 19}};
    for (QPoint p : corners)
        EXPECT_FALSE(shape.contains(p)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(2, 0), QPoint(1, 1), QPoint(70, 0), QPoint(71, 1), QPoint(0, 2), QPoint(71, 19)})
        EXPECT_TRUE(shape.contains(p)) << p.x() << "," << p.y();
    EXPECT_EQ(QApplication::widgetAt(button->mapToGlobal(QPoint(0, 0))), host.get());
    EXPECT_EQ(QApplication::widgetAt(button->mapToGlobal(QPoint(2, 0))), button);

    // What the control shows is that face.
    const QImage shown = button->grab().toImage();
    EXPECT_EQ(rgbOf(shown.pixel(36, 10)), rgbOf(228, 228, 225));
}

struct FaceCase {
    const char* name;
    void (*enter)(ButtonXPTest&);
    QPoint at;
    std::uint32_t expected;
};

// Test listings name a case, not its bytes.
void PrintTo(const FaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ButtonFace : public ButtonXPTest, public ::testing::WithParamInterface<FaceCase> {
public:
    static void focus(ButtonXPTest& t) { t.button->setFocus(); }
    static void hover(ButtonXPTest& t) { t.pointTo({30, 10}); }
    static void hoverWithFocus(ButtonXPTest& t)
    {
        focus(t);
        hover(t);
    }
    static void press(ButtonXPTest& t)
    {
        hover(t);
        QTest::mousePress(t.button, Qt::LeftButton, {}, {30, 10});
    }
    static void disable(ButtonXPTest& t) { t.button->setButtonEnabled(false); }
    void TearDown() override
    {
        QTest::mouseRelease(button, Qt::LeftButton, {}, {200, 200}); // whatever a case pressed
        ButtonXPTest::TearDown();
    }
};

TEST_P(ButtonFace, eachStateDrawsItsOwnFace)
{
    button->setCaption(QString());
    GetParam().enter(*this);
    EXPECT_EQ(rgbOf(pixel(GetParam().at.x(), GetParam().at.y())), GetParam().expected);
}

// The shades the rules give for back colour 192, 192, 192 (f = 240, 240, 240).
INSTANTIATE_TEST_SUITE_P(
    States, ButtonFace,
    ::testing::Values(
        // Focused: the ring's top line ShadeColor(140,170,230; 65), its bottom line (F, -33).
        FaceCase{"focusedTop", ButtonFace::focus, {2, 1}, rgbOf(205, 235, 255)},
        FaceCase{"focusedBottom", ButtonFace::focus, {10, 19}, rgbOf(107, 137, 191)},
        // Hovering: ShadeColor(225,153,71; 90) on top, drawn over the focus ring.
        FaceCase{"hoverTop", ButtonFace::hover, {2, 1}, rgbOf(255, 243, 104)},
        FaceCase{"hoverOverFocus", ButtonFace::hoverWithFocus, {2, 1}, rgbOf(255, 243, 104)},
        // Pressed: f = 208, 208, 200; the top edge line (f, -32), the bottom one (f, 16).
        FaceCase{"pressedTop", ButtonFace::press, {2, 1}, rgbOf(176, 176, 167)},
        FaceCase{"pressedBottom", ButtonFace::press, {10, 19}, rgbOf(224, 224, 216)},
        // Disabled: base 240, 240, 240; face (base, -24), outline (base, -84), inner corners (base, -72).
        FaceCase{"disabledFace", ButtonFace::disable, {2, 1}, rgbOf(216, 216, 210)},
        FaceCase{"disabledOutline", ButtonFace::disable, {10, 0}, rgbOf(156, 156, 135)},
        FaceCase{"disabledCorner", ButtonFace::disable, {1, 1}, rgbOf(168, 168, 150)}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

TEST_F(ButtonXPTest, shadeColorMovesBlueInProportion)
{
    EXPECT_EQ(ShadeColor(rgbOf(192, 192, 192), 48), rgbOf(240, 240, 240));
    EXPECT_EQ(ShadeColor(rgbOf(240, 240, 240), -12), rgbOf(228, 228, 225));
    EXPECT_EQ(ShadeColor(rgbOf(10, 250, 100), 20), rgbOf(30, 255, 110));
    EXPECT_EQ(ShadeColor(rgbOf(10, 5, 100), -20), rgbOf(0, 0, 90)); // 100 * -20 / 192 truncates to -10
}

TEST_F(ButtonXPTest, pressMoveOutReleaseGivesNoClickAndComingBackDoes)
{
    pointTo({30, 10});
    QTest::mousePress(button, Qt::LeftButton, {}, {30, 10});
    moveWhilePressed({200, 60});
    QTRY_VERIFY(!button->overTimerRunning());
    EXPECT_TRUE(button->isPressed());
    // Held down outside, it looks released: the normal face (with the focus ring the press gave it).
    button->setCaption(QString());
    EXPECT_EQ(rgbOf(pixel(2, 1)), rgbOf(205, 235, 255));
    QTest::mouseRelease(button, Qt::LeftButton, {}, {200, 60});
    EXPECT_EQ(events, (std::vector<std::string>{"MouseIn", "MouseDown", "MouseOut", "MouseUp"}));

    parkPointer();
    pointTo({30, 10});
    QTest::mousePress(button, Qt::LeftButton, {}, {30, 10});
    moveWhilePressed({200, 60});
    QTRY_VERIFY(!button->overTimerRunning());
    moveWhilePressed({40, 12});
    QTest::mouseRelease(button, Qt::LeftButton, {}, {40, 12});
    EXPECT_EQ(events, (std::vector<std::string>{"MouseIn", "MouseDown", "MouseOut", "MouseIn", "Click", "MouseUp"}));
}

TEST_F(ButtonXPTest, rightButtonNeitherPressesNorClicks)
{
    pointTo({30, 10});
    QTest::mousePress(button, Qt::RightButton, {}, {30, 10});
    EXPECT_FALSE(button->isPressed());
    QTest::mouseRelease(button, Qt::RightButton, {}, {30, 10});
    EXPECT_EQ(events, (std::vector<std::string>{"MouseIn", "MouseDown", "MouseUp"}));
    EXPECT_EQ(button->clickSoundsRequested(), 0);
}

TEST_F(ButtonXPTest, heldSpaceClicksOnceOnRelease)
{
    button->setURL(QStringLiteral("https://example.org/help"));
    button->setFocus();
    auto send = [this](QEvent::Type type, ulong stamp, bool markedRepeat) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), markedRepeat);
        key.setTimestamp(stamp);
        QApplication::sendEvent(button, &key);
    };
    send(QEvent::KeyPress, 1000, false);
    EXPECT_TRUE(button->isPressed());
    // The desktop's repeat, 660 ms on and every 40 ms after: release/press pairs with one time stamp,
    // some marked as repeats and some not.
    for (int i = 0; i < 6; ++i) {
        const ulong stamp = 1660 + 40 * i;
        const bool marked = i % 2 == 0;
        send(QEvent::KeyRelease, stamp, marked);
        send(QEvent::KeyPress, stamp, marked);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(button->isPressed());
    send(QEvent::KeyRelease, 2100, false);
    QTest::qWait(100); // a release counts once no press of the key follows at once
    EXPECT_EQ(std::count(events.begin(), events.end(), "Click"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "KeyDown"), 7);
    EXPECT_EQ(std::count(events.begin(), events.end(), "KeyUp"), 1);
    EXPECT_EQ(button->clickSoundsRequested(), 1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/help"});
    EXPECT_FALSE(button->isPressed());

    // Two taps in a row are two clicks.
    send(QEvent::KeyPress, 3000, false);
    send(QEvent::KeyRelease, 3080, false);
    QTest::qWait(100);
    send(QEvent::KeyPress, 3200, false);
    send(QEvent::KeyRelease, 3280, false);
    QTest::qWait(100);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Click"), 3);
}

TEST_F(ButtonXPTest, doubleClickClicksTwice)
{
    pointTo({30, 10});
    QTest::mouseClick(button, Qt::LeftButton, {}, {30, 10});
    QTest::mouseDClick(button, Qt::LeftButton, {}, {30, 10});
    QTest::mouseRelease(button, Qt::LeftButton, {}, {30, 10});
    EXPECT_EQ(std::count(events.begin(), events.end(), "Click"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "MouseDown"), 2);
}

TEST_F(ButtonXPTest, accessKeyFollowsTheCaption)
{
    struct Case {
        const char* caption;
        QChar key;
    };
    const Case cases[] = {{"A&&B", QChar()},   {"&Send", QLatin1Char('s')}, {"Save", QChar()},
                          {"&", QChar()},      {"Sen&", QChar()},           {"A&&&b", QLatin1Char('b')},
                          {"A&&&&b", QChar()}, {"S&END", QLatin1Char('e')}, {"&&x&", QChar()}};
    for (const Case& c : cases)
        EXPECT_EQ(ButtonXP::UpdateAccessKey(QString::fromLatin1(c.caption)), c.key) << c.caption;

    button->setCaption(QStringLiteral("&Send"));
    QTest::keyClick(host.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(events, std::vector<std::string>{"Click"});
    EXPECT_EQ(button->clickSoundsRequested(), 0); // no sound for the access key

    events.clear();
    button->setButtonEnabled(false);
    QTest::keyClick(host.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(events.empty());
}

TEST_F(ButtonXPTest, pictureSizeSetsTheDrawnSize)
{
    StdPicture picture{QImage(24, 20, QImage::Format_RGB32), StdPicture::Kind::Bitmap};
    picture.image.fill(Qt::red);
    button->setPictureWidth(48);
    button->setPictureHeight(40);
    button->setPictureSize(0);
    EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), QSize(16, 16));
    button->setPicture(picture);
    button->setPictureSize(2);
    EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), QSize(24, 20));
    button->setPictureSize(7); // changes nothing
    EXPECT_EQ(button->PictureSize(), 2);
    button->setPictureSize(1);
    EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), QSize(32, 32));
    button->setPicture({});
    EXPECT_EQ(button->originalPictureSize(), QSize(32, 32));
}

TEST_F(ButtonXPTest, styleChangesAndTheSizeRule)
{
    button->setButtonStyle(0);
    button->setTransparentBG(true);
    EXPECT_TRUE(button->mask().isEmpty()); // only style 3 cuts its corners
    button->setButtonStyle(3);
    EXPECT_FALSE(button->TransparentBG());
    EXPECT_FALSE(button->mask().isEmpty());

    button->resize(5, 30);
    EXPECT_EQ(button->size(), QSize(10, 30)); // 150 twips
    button->resize(40, 3);
    EXPECT_EQ(button->size(), QSize(40, 10));
    EXPECT_EQ(button->face().size(), QSize(40, 10));
}

TEST_F(ButtonXPTest, otherStylesDrawTheirBorders)
{
    const std::uint32_t shadow = TranslateColor(syscolor::ButtonShadow), light = TranslateColor(syscolor::Highlight3D);
    button->setCaption(QString());
    button->setBackColor(rgbOf(200, 100, 50));
    button->setButtonStyle(0); // raised: light top and left, dark bottom and right
    EXPECT_EQ(rgbOf(pixel(10, 0)), light);
    EXPECT_EQ(rgbOf(pixel(10, 20)), shadow);
    EXPECT_EQ(rgbOf(pixel(72, 10)), shadow);
    EXPECT_EQ(rgbOf(pixel(10, 10)), rgbOf(200, 100, 50));
    button->setButtonStyle(1); // no border until hovered
    EXPECT_EQ(rgbOf(pixel(10, 0)), rgbOf(200, 100, 50));
    button->setButtonStyle(4);
    EXPECT_EQ(rgbOf(pixel(0, 0)), rgbOf(200, 100, 50));
    button->setButtonStyle(2);
    button->setXPShowBorderAlways(true);
    button->setForeColor(rgbOf(1, 2, 3));
    button->Refresh();
    EXPECT_EQ(rgbOf(pixel(0, 0)), rgbOf(1, 2, 3));
    button->setButtonStyle(0);
    button->setBEVEL(3); // four rings, each 8 darker outward on the bottom and right
    EXPECT_EQ(rgbOf(pixel(10, 20)), ShadeColor(ShadeColor(ShadeColor(rgbOf(200, 100, 50), -8), -8), -8));
    EXPECT_EQ(rgbOf(pixel(10, 17)), rgbOf(200, 100, 50));
}

TEST_F(ButtonXPTest, propertiesGoThroughTheHostStore)
{
    PropertyBag saved;
    button->WriteProperties(saved);
    // The window's stored values and nothing else: every other property has its default.
    for (const char* name : {"caption", "BUTTONSTYLE", "OriginalPicSizeW", "OriginalPicSizeH", "MousePointer", "BackColor"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved.ReadProperty(QStringLiteral("backcolor")).toUInt(), 12632256u);

    button->setURL(QStringLiteral("mailto:help@example.org"));
    button->setBEVELDEPTH(3);
    button->setSoundClick(QStringLiteral("beep.wav"));
    EXPECT_TRUE(button->propertiesChanged());
    PropertyBag changed;
    button->WriteProperties(changed);

    ButtonXP copy(host.get(), QStringLiteral("copy"));
    copy.ReadProperties(changed);
    EXPECT_FALSE(copy.propertiesChanged());
    EXPECT_EQ(copy.Caption(), "Save");
    EXPECT_EQ(copy.ButtonStyle(), 3);
    EXPECT_EQ(copy.URL(), "mailto:help@example.org");
    EXPECT_EQ(copy.BEVELDEPTH(), 3);
    EXPECT_EQ(copy.SoundClick(), "beep.wav");
    EXPECT_EQ(copy.originalPictureSize(), QSize(0, 0));
    EXPECT_EQ(copy.SoundOver(), ".\\resources\\over.wav");
    EXPECT_EQ(ButtonXP::Version(), "030102-155");

    // An address that is not a document or a web page is not opened; a mail address goes to the shell.
    copy.GoToURL();
    copy.setURL(QStringLiteral("javascript:alert(1)"));
    copy.GoToURL();
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:help@example.org"});
}

TEST_F(ButtonXPTest, clickSoundIsSilentWithoutFileOrDevice)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "murmuro-button-sound";
    std::filesystem::create_directories(dir);
    // A short, valid sound: without an audio device (as here) it plays nothing and says nothing.
    const std::filesystem::path wav = dir / "click.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const std::uint32_t samples = 800;
        out.write("RIFF", 4); u32(36 + samples * 2); out.write("WAVEfmt ", 8);
        u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
        out.write("data", 4); u32(samples * 2);
        for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 16) * 1000));
    }
    for (const QString& sound : {QString::fromStdString(wav.string()), QStringLiteral("missing\\none.wav"), QString()}) {
        events.clear();
        button->setSoundClick(sound);
        pointTo({30, 10});
        QTest::mouseClick(button, Qt::LeftButton, {}, {30, 10});
        EXPECT_EQ(std::count(events.begin(), events.end(), "Click"), 1) << sound.toStdString();
        parkPointer();
    }
    EXPECT_EQ(button->clickSoundsRequested(), 3);
    std::filesystem::remove_all(dir);
}

TEST_F(ButtonXPTest, screenReadersSeeAButtonNamedByItsCaption)
{
    button->setCaption(QStringLiteral("&Send"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "Send");
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(events, std::vector<std::string>{"Click"});
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
}

TEST_F(ButtonXPTest, leavingDetectionRunsOnlyWhileThePointerMayBeOver)
{
    EXPECT_FALSE(button->overTimerRunning());
    pointTo({30, 10});
    EXPECT_TRUE(button->overTimerRunning());
    EXPECT_TRUE(button->isHovering());
    QCursor::setPos(host->mapToGlobal(QPoint(200, 100)));
    QTRY_VERIFY(!button->overTimerRunning());
    EXPECT_FALSE(button->isHovering());
    EXPECT_EQ(events, (std::vector<std::string>{"MouseIn", "MouseOut"}));

    // A desktop that reports no pointer place outside its windows: the leave notice ends the hover
    // though the last known place is still on the control.
    pointTo({30, 10});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isHovering());
    EXPECT_FALSE(button->overTimerRunning());
    EXPECT_EQ(events, (std::vector<std::string>{"MouseIn", "MouseOut", "MouseIn", "MouseOut"}));
}

} // namespace
} // namespace murmuro

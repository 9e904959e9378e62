// The window's layout when it is resized, on the real window offscreen, and the proportional pass
// itself on controls that refuse some placements.
#include "components/qt/twips.h"
#include "support/inbox_window.h"
#include "ui/mod_resize.h"
#include "ui/window_layout.h"

#include <QHeaderView>
#include <QScreen>
#include <QTest>

#include <array>
#include <functional>
#include <map>

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>

namespace murmuro::testing {
namespace {

class WindowLayoutTest : public InboxWindowTest {
protected:
    const resize::ModResize& records() { return window->findChild<WindowLayout*>()->records(); }
    // Resizes the inner area and lets the window's resize handling run.
    void resizeInner(int widthPx, int heightPx)
    {
        window->resize(widthPx, heightPx);
        QCoreApplication::processEvents();
    }
    // The widget a record is of; nullptr for image lists and the timer, which have none.
    QWidget* widgetOf(const resize::ResizeControlEntry& e)
    {
        for (QWidget* w : window->findChildren<QWidget*>(QString::fromStdString(e.name)))
            if (w->property("index").toInt() == e.index)
                return w;
        return nullptr;
    }
    std::map<std::string, QRect> placesOfAll()
    {
        std::map<std::string, QRect> places;
        for (const auto& e : records().controls())
            if (QWidget* w = widgetOf(e))
                places[e.name + "(" + std::to_string(e.index) + ")"] = w->geometry();
        return places;
    }
    static int outer(int px) { return twips::fromPixels(px); }
};

// Controls the right-hand column's rules place after every pass; all others come from their records.
bool placedBySetControl(const std::string& name)
{
    return name == "HTMLedMsgContents" || name == "lblOptions" || name == "mfgOptions" || name == "HTMLedreplyMsg";
}

TEST_F(WindowLayoutTest, firstShowRecordsEveryControlAtItsPlace)
{
    compose({numberedMessage("1", "2", "Yes@#@No")});
    start();
    ASSERT_EQ(records().forms().size(), 1u);
    EXPECT_EQ(records().forms()[0].name, "frmInboxNew");
    EXPECT_EQ(records().forms()[0].width, 11970);
    EXPECT_EQ(records().forms()[0].height, 7440);
    std::map<std::string, resize::ResizeControlEntry> byName;
    for (const auto& e : records().controls())
        byName[e.name + "(" + std::to_string(e.index) + ")"] = e;
    EXPECT_EQ(records().controls().size(), 31u); // every control, image lists and the timer too
    // Saved and delete are two entries of one control array, each with its own place.
    EXPECT_EQ(byName["cmdSave(0)"].left, 450);
    EXPECT_EQ(byName["cmdSave(1)"].left, 1590);
    // A control left of the window counts as parked and keeps its unparked place.
    EXPECT_EQ(byName["lblHeading1(0)"].left, 74730);
    EXPECT_EQ(window->lblHeading1->x(), twips::toPixels(-270));
    EXPECT_EQ(byName["timerGetMsgs(0)"].width, 0);
    // The lblWait record is inside its frame.
    EXPECT_EQ(byName["lblWait(0)"].left, 300);
}

TEST_F(WindowLayoutTest, growingScalesByWholePercentagesFromTheRecords)
{
    compose({numberedMessage("1", "2", "Yes@#@No")});
    start();
    const auto before = placesOfAll();
    const int w0 = window->width(), h0 = window->height();

    // Half a per cent wider moves nothing.
    resizeInner(w0 + w0 / 200, h0);
    EXPECT_EQ(placesOfAll(), before);

    // Ten per cent wider: left and width of every control are 110 % of their record, truncated;
    // heights and tops stay.
    resizeInner(878, h0); // 13170 twips: 110 % of 11970
    for (const auto& e : records().controls()) {
        if (QWidget* w = widgetOf(e)) {
            const int parked = e.name == "lblHeading1" ? resize::kParkOffset : 0;
            EXPECT_EQ(w->x(), twips::toPixels(110 * e.left / 100 - parked)) << e.name;
            EXPECT_EQ(w->width(), twips::toPixels(110 * e.width / 100)) << e.name;
            if (!placedBySetControl(e.name)) {
                EXPECT_EQ(w->y(), twips::toPixels(e.top)) << e.name;
                EXPECT_EQ(w->height(), twips::toPixels(e.height)) << e.name;
            }
        }
    }
    // The grid's columns follow its width.
    QTableWidget* grid = window->mfgOptions;
    EXPECT_EQ(grid->columnWidth(1), twips::toPixels(1500));
    EXPECT_EQ(grid->columnWidth(0), twips::toPixels(twips::fromPixels(grid->width()) - 2000));

    // Shrinking and growing back gives every control the place it had at that size. (Not the
    // hidden heading left of the window: once a pass has placed it on the window it no longer
    // counts as parked.)
    auto seen = [this] {
        auto places = placesOfAll();
        places.erase("lblHeading1(0)");
        return places;
    };
    const auto grown = seen();
    resizeInner(760, 520);
    EXPECT_NE(seen(), grown);
    resizeInner(878, h0);
    EXPECT_EQ(seen(), grown);
    resizeInner(w0, h0);
    auto restored = before;
    restored.erase("lblHeading1(0)");
    EXPECT_EQ(seen(), restored);
}

class RightHandColumn : public WindowLayoutTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RightHandColumn, isStackedForTheShownMessageAfterAResize)
{
    compose({numberedMessage("1", GetParam(), "Yes@#@No")});
    start();
    resizeInner(900, 600);
    HtmlViewControl* body = window->HTMLedMsgContents;
    if (std::string(GetParam()) == "0") {
        EXPECT_EQ(body->height(), window->tvMessages->height());
        return;
    }
    const int tvTop = twips::top(window->tvMessages), tvHeight = twips::height(window->tvMessages);
    const int band = twips::top(window->Shape1), bandHeight = twips::height(window->Shape1);
    EXPECT_EQ(body->height(), twips::toPixels(band - body->Top() - 50));
    EXPECT_EQ(window->lblOptions->y(), twips::toPixels(band + 50));
    const int gridTop = band + bandHeight + 50;
    EXPECT_EQ(window->mfgOptions->y(), twips::toPixels(gridTop));
    EXPECT_EQ(window->mfgOptions->height(), twips::toPixels(tvTop + tvHeight - gridTop));
    EXPECT_EQ(window->HTMLedreplyMsg->geometry(), window->mfgOptions->geometry());
}

INSTANTIATE_TEST_SUITE_P(ActionTypes, RightHandColumn, ::testing::Values("0", "1", "2", "3"));

TEST_F(WindowLayoutTest, anEmptyListGivesTheBodyTheWholeColumn)
{
    start();
    window->cmdOK->show();
    window->HTMLedreplyMsg->show();
    resizeInner(900, 600);
    EXPECT_FALSE(window->cmdOK->isVisible());
    EXPECT_FALSE(window->HTMLedreplyMsg->isVisible());
    EXPECT_EQ(window->HTMLedMsgContents->height(), window->tvMessages->height());
}

TEST_F(WindowLayoutTest, tooSmallSnapsToTheMinimumAndCentresOnlyWhenBothAre)
{
    compose({numberedMessage("1", "2", "Yes@#@No")});
    start();
    const int frameW = window->frameGeometry().width() - window->width();
    const int frameH = window->frameGeometry().height() - window->height();
    const QPoint placed(40, 30);
    window->move(placed);
    QCoreApplication::processEvents();

    // Narrower only: the width snaps back, the window stays where it is.
    resizeInner(400, 600);
    EXPECT_EQ(outer(window->frameGeometry().width()), WindowLayout::kMinOuterWidth);
    EXPECT_EQ(window->height(), 600);
    EXPECT_EQ(window->frameGeometry().topLeft(), placed);

    // Smaller both ways: exactly the minimum, centred on the screen.
    resizeInner(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->width(), twips::toPixels(WindowLayout::kMinOuterWidth) - frameW);
    EXPECT_EQ(window->height(), twips::toPixels(WindowLayout::kMinOuterHeight) - frameH);
    const QRect screen = window->screen()->geometry();
    const QRect f = window->frameGeometry();
    EXPECT_EQ(f.left(), screen.left() + (screen.width() - f.width()) / 2);
    EXPECT_EQ(f.top(), screen.top() + (screen.height() - f.height()) / 2);
    // The select-all box, scaled below its design size, still draws its whole indicator.
    QCheckBox* box = window->CheckAll;
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    EXPECT_TRUE(box->rect().contains(indicator)) << box->width() << "x" << box->height();
}

TEST_F(WindowLayoutTest, aDenserScreenKeepsTheProportions)
{
    twips::setPerPixelForTesting(10); // 144 dots per inch, not scaled by the toolkit
    compose({numberedMessage("1", "2", "Yes@#@No")});
    start();
    EXPECT_EQ(window->width(), 1197);
    EXPECT_EQ(window->tvMessages->geometry(), QRect(9, 42, 297, 656));
    EXPECT_EQ(records().forms()[0].width, 11970);
    resizeInner(1317, 744); // 110 %
    EXPECT_EQ(window->tvMessages->width(), 327); // 110 % of 2970 twips
    EXPECT_EQ(window->cmdSave[1]->x(), 175);     // 110 % of 1590 twips
    twips::setPerPixelForTesting(0);
}

// ---- The pass itself, on controls of every kind ----------------------------------------------

struct FakeControl : resize::Control {
    FakeControl(std::string name, std::optional<int> index, int L, int T, int W, int H)
        : n(std::move(name)), idx(index), l(L), t(T), w(W), h(H)
    {
    }
    std::string n;
    std::optional<int> idx;
    int l = 0, t = 0, w = 0, h = 0;
    bool takesFour = true, takesThree = true, takesTwo = true;
    int placements = 0;
    std::function<void()> onPlace;
    std::string name() const override { return n; }
    std::optional<int> index() const override { return idx; }
    std::optional<int> left() const override { return takesTwo ? std::optional(l) : std::nullopt; }
    std::optional<int> top() const override { return takesTwo ? std::optional(t) : std::nullopt; }
    std::optional<int> width() const override { return takesTwo ? std::optional(w) : std::nullopt; }
    std::optional<int> height() const override { return takesTwo ? std::optional(h) : std::nullopt; }
    bool place(int L, int T, int W, int H) override
    {
        ++placements;
        if (onPlace)
            onPlace();
        if (!takesFour)
            return false;
        l = L, t = T, w = W, h = H;
        return true;
    }
    bool place(int L, int T, int W) override
    {
        if (!takesThree)
            return false;
        l = L, t = T, w = W;
        return true;
    }
    bool place(int L, int T) override
    {
        if (!takesTwo)
            return false;
        l = L, t = T;
        return true;
    }
};

struct FakeForm : resize::Form {
    int w = 10000, h = 5000, topTwips = 0;
    bool shown = true;
    std::vector<resize::Control*> list;
    std::string name() const override { return "frmFake"; }
    int innerWidth() const override { return w; }
    int innerHeight() const override { return h; }
    int top() const override { return topTwips; }
    bool visible() const override { return shown; }
    void setVisible(bool v) override { shown = v; }
    std::vector<resize::Control*> controls() override { return list; }
};

TEST(ModResize, eachControlTakesWhatPlacementItCan)
{
    FakeControl full{"full", std::nullopt, 1000, 500, 2000, 300};
    FakeControl fixedHeight{"list", std::nullopt, 1000, 500, 2000, 300};
    fixedHeight.takesFour = false;
    FakeControl noPlace{"timer", std::nullopt, 0, 0, 0, 0};
    noPlace.takesFour = noPlace.takesThree = noPlace.takesTwo = false;
    FakeControl parked{"parked", std::nullopt, -270, 100, 500, 100};
    FakeControl arr0{"btn", 0, 450, 10, 100, 10};
    FakeControl arr1{"btn", 1, 1590, 10, 100, 10};
    FakeForm form;
    form.list = {&full, &fixedHeight, &noPlace, &parked, &arr0, &arr1};
    resize::ModResize m;
    m.ResizeForm(form); // records, then places everything at 100 %
    EXPECT_EQ(parked.l, -270);
    EXPECT_EQ(m.controls()[3].left, 74730);

    form.w = 15000; // 150 %
    form.h = 7999;  // 159.98 %: a whole 159
    m.ResizeForm(form);
    EXPECT_EQ((std::array{full.l, full.t, full.w, full.h}), (std::array{1500, 795, 3000, 477}));
    EXPECT_EQ((std::array{fixedHeight.l, fixedHeight.t, fixedHeight.w, fixedHeight.h}),
              (std::array{1500, 795, 3000, 300}));
    EXPECT_EQ(parked.l, 150 * 74730 / 100 - 75000);
    EXPECT_EQ(arr0.l, 675);
    EXPECT_EQ(arr1.l, 2385);
    EXPECT_TRUE(form.shown);

    // Unparked since: the same record now gives its place on the window.
    parked.l = 5;
    m.ResizeForm(form);
    EXPECT_EQ(parked.l, 150 * 74730 / 100);
}

TEST(ModResize, aPassRunsOnceAtATimeAndNotWhenMinimised)
{
    FakeControl c{"c", std::nullopt, 100, 100, 100, 100};
    FakeForm form;
    form.list = {&c};
    resize::ModResize m;
    // A pass started from within a pass (a resize event raised by a placement) returns at once.
    c.onPlace = [&] {
        EXPECT_TRUE(m.busy());
        m.ResizeForm(form);
    };
    m.ResizeForm(form);
    EXPECT_EQ(c.placements, 1);
    c.onPlace = nullptr;
    form.w = 20000;
    form.topTwips = 48000; // where the desktop keeps a minimised window
    m.ResizeForm(form);
    EXPECT_EQ(c.l, 100);
    EXPECT_FALSE(m.busy());

    // A recorded size of 0 gives 0 %.
    FakeForm empty;
    empty.w = 0;
    FakeControl d{"d", std::nullopt, 100, 100, 100, 100};
    empty.list = {&d};
    resize::ModResize m2;
    m2.ResizeForm(empty);
    EXPECT_EQ(d.l, 0);
    EXPECT_EQ(d.w, 0);
    EXPECT_EQ(d.h, 100);
}

} // namespace
} // namespace murmuro::testing

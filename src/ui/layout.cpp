// The window's layout when it is resized, and the right-hand column for the message shown: the
// body above the options band, the response area below it down to the bottom of the tree.
#include "ui/window_layout.h"

#include "app/activity_log.h"
#include "app/vb.h"
#include "components/qt/twips.h"
#include "ui/frm_inbox_new.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>

namespace murmuro {
namespace {

// A control with a window or a place of its own on the window: every placement is taken.
class WidgetControl : public resize::Control {
public:
    WidgetControl(QWidget* widget, std::optional<int> index) : widget_(widget), index_(index) {}
    std::string name() const override { return widget_->objectName().toStdString(); }
    std::optional<int> index() const override { return index_; }
    std::optional<int> left() const override { return twips::fromPixels(widget_->x()); }
    std::optional<int> top() const override { return twips::fromPixels(widget_->y()); }
    std::optional<int> width() const override { return twips::fromPixels(widget_->width()); }
    std::optional<int> height() const override { return twips::fromPixels(widget_->height()); }
    bool place(int left, int top, int width, int height) override
    {
        widget_->setGeometry(twips::toPixels(left), twips::toPixels(top), twips::toPixels(std::max(0, width)),
                             twips::toPixels(std::max(0, height)));
        return true;
    }
    bool place(int left, int top, int width) override
    {
        return place(left, top, width, twips::fromPixels(widget_->height()));
    }
    bool place(int left, int top) override
    {
        widget_->move(twips::toPixels(left), twips::toPixels(top));
        return true;
    }

private:
    QWidget* widget_;
    std::optional<int> index_;
};

// Image lists and the timer belong to the window but have no place: every read and placement fails.
class UnplacedControl : public resize::Control {
public:
    explicit UnplacedControl(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    std::optional<int> index() const override { return std::nullopt; }
    std::optional<int> left() const override { return std::nullopt; }
    std::optional<int> top() const override { return std::nullopt; }
    std::optional<int> width() const override { return std::nullopt; }
    std::optional<int> height() const override { return std::nullopt; }
    bool place(int, int, int, int) override { return false; }
    bool place(int, int, int) override { return false; }
    bool place(int, int) override { return false; }

private:
    std::string name_;
};

class WindowForm : public resize::Form {
public:
    WindowForm(frmInboxNew* window, std::vector<resize::Control*> controls)
        : window_(window), controls_(std::move(controls))
    {
    }
    std::string name() const override { return window_->objectName().toStdString(); }
    int innerWidth() const override { return twips::fromPixels(window_->width()); }
    int innerHeight() const override { return twips::fromPixels(window_->height()); }
    int top() const override { return twips::fromPixels(window_->frameGeometry().top()); }
    bool visible() const override { return window_->isVisible(); }
    void setVisible(bool visible) override
    {
        if (window_->isVisible() != visible)
            window_->setVisible(visible);
    }
    std::vector<resize::Control*> controls() override { return controls_; }

private:
    frmInboxNew* window_;
    std::vector<resize::Control*> controls_;
};

// The window with its frame and title bar. Until the desktop has told how wide its frame is (before
// the window is first mapped, or on a desktop without decorations) the frame is taken to be the
// style's title bar and borders, so that the design size is not counted as below the minimum.
QSize outerSize(const QWidget* w)
{
    const QSize frame = w->frameGeometry().size();
    if (frame != w->size() || w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return frame;
    const QStyle* style = w->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, w);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    return w->size() + QSize(2 * border, title + 2 * border);
}

// Each step on its own: a failure leaves that one value as it was.
template <typename F>
void attempt(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

WindowLayout::WindowLayout(frmInboxNew* w) : QObject(w), window_(w)
{
    auto widget = [this](QWidget* c, std::optional<int> index = std::nullopt) {
        controls_.push_back(std::make_unique<WidgetControl>(c, index));
    };
    auto unplaced = [this](const char* name) { controls_.push_back(std::make_unique<UnplacedControl>(name)); };
    // The window's own order of its controls.
    widget(w->CheckAll);
    unplaced("ImgListMessages_blue");
    widget(w->cmdOK);
    widget(w->cmdSave1);
    unplaced("ImageList_old");
    widget(w->Picture1);
    widget(w->frameOptions);
    unplaced("timerGetMsgs");
    widget(w->lblSubject);
    widget(w->cmdOK_old);
    widget(w->frameBottom);
    widget(w->frameWait);
    widget(w->lblWait);
    widget(w->txtAdjuster);
    unplaced("ImgListMessages");
    widget(w->tvMessages);
    widget(w->HTMLedMsgContents);
    widget(w->mfgOptions);
    widget(w->HTMLedreplyMsg);
    widget(w->cmdSave[0], 0);
    widget(w->cmdSave[1], 1);
    widget(w->Image2);
    widget(w->Label1);
    widget(w->shpMailDetails);
    widget(w->shpHeading1);
    widget(w->lblHeading1);
    widget(w->ImgIcon1);
    widget(w->Image1);
    widget(w->lblOptions);
    widget(w->ShpOtions);
    widget(w->Shape1);
    std::vector<resize::Control*> all;
    for (const auto& c : controls_)
        all.push_back(c.get());
    form_ = std::make_unique<WindowForm>(w, std::move(all));
    w->installEventFilter(this);
}

WindowLayout::~WindowLayout() = default;

bool WindowLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    if (event->type() == QEvent::Resize)
        Form_Resize();
    // The desktop tells the frame's size only once it has framed the window, which moves the window's
    // inside: the smallest size it is told must follow, or a first drag could go below it.
    else if (event->type() == QEvent::Move || event->type() == QEvent::Show)
        tellMinimum();
    return false;
}

void WindowLayout::tellMinimum()
{
    QWidget* w = window_;
    attempt([&] {
        const QSize frame = outerSize(w) - w->size();
        const QSize least(twips::toPixels(kMinOuterWidth) - frame.width(), twips::toPixels(kMinOuterHeight) - frame.height());
        if (w->minimumSize() != least)
            w->setMinimumSize(least);
    });
}

void WindowLayout::Form_Resize()
{
    frmInboxNew* w = window_;
    // The body is placed by the pass and then again by the column's rules: it is laid out once, at
    // the end, for where it ends up.
    struct HeldLayout {
        HtmlViewControl* view;
        explicit HeldLayout(HtmlViewControl* v) : view(v) { view->holdLayout(true); }
        ~HeldLayout() { view->holdLayout(false); }
    } held(w->HTMLedMsgContents);
    const auto outerWidth = [w] { return twips::fromPixels(outerSize(w).width()); };
    const auto outerHeight = [w] { return twips::fromPixels(outerSize(w).height()); };
    // The desktop is told the smallest size too, so that a drag stops there instead of being undone.
    tellMinimum();
    attempt([&] {
        if (outerWidth() <= kMinOuterWidth)
            w->resize(w->width() + twips::toPixels(kMinOuterWidth) - outerSize(w).width(), w->height());
    });
    attempt([&] {
        if (outerHeight() <= kMinOuterHeight)
            w->resize(w->width(), w->height() + twips::toPixels(kMinOuterHeight) - outerSize(w).height());
    });
    attempt([&] { modResize_.ResizeForm(*form_); });
    attempt([&] {
        QTableWidget* grid = w->mfgOptions;
        grid->setColumnWidth(0, twips::toPixels(twips::fromPixels(grid->width()) - 2000));
        grid->setColumnWidth(1, twips::toPixels(1500));
    });
    attempt([&] { w->setControl(); });
    bool atMinimum = false;
    attempt([&] { atMinimum = outerWidth() <= kMinOuterWidth && outerHeight() <= kMinOuterHeight; });
    if (atMinimum) {
        attempt([&] { w->centreOnScreen(); });
        return;
    }
    if (w->tvMessages->topLevelItemCount() == 0) {
        attempt([&] { w->cmdOK->hide(); });
        attempt([&] { w->HTMLedreplyMsg->hide(); });
        attempt([&] { w->HTMLedMsgContents->ZOrder(0); });
        attempt([&] { w->HTMLedMsgContents->setHeightTwips(twips::height(w->tvMessages)); });
    }
}

void frmInboxNew::Form_Resize()
{
    if (layout_)
        layout_->Form_Resize();
}

void frmInboxNew::setControl()
{
    std::string code;
    if (lngSelectedMsg >= 0 && static_cast<std::size_t>(lngSelectedMsg) < arrMessages.size())
        code = std::string(trimSpaces(arrMessages[static_cast<std::size_t>(lngSelectedMsg)].UserActionID));
    fncWriteLog("MSG : ");
    if (code == "0") {
        HTMLedMsgContents->setHeightTwips(twips::height(tvMessages));
        // The grid or reply box of the message shown before still lies on the lower half: the body
        // comes in front of both, and both are hidden, so that neither the keyboard nor a screen
        // reader reaches a control no one can see.
        HTMLedMsgContents->ZOrder(0);
        mfgOptions->hide();
        HTMLedreplyMsg->hide();
        return;
    }
    const int band = twips::top(Shape1);
    attempt([&] { HTMLedMsgContents->setHeightTwips(band - HTMLedMsgContents->Top() - 50); });
    attempt([&] { twips::setTop(lblOptions, band + 50); });
    const int gridTop = band + twips::height(Shape1) + 50;
    attempt([&] { twips::setTop(mfgOptions, gridTop); });
    const int gridHeight = twips::top(tvMessages) + twips::height(tvMessages) - gridTop;
    attempt([&] { twips::setHeight(mfgOptions, gridHeight); });
    attempt([&] { twips::setTop(HTMLedreplyMsg, gridTop); });
    attempt([&] { twips::setHeight(HTMLedreplyMsg, gridHeight); });
}

} // namespace murmuro

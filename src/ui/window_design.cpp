// The window's controls at their design places, sizes, texts, fonts and colours (twips).
#include "ui/frm_inbox_new.h"

#include "components/qt/twips.h"
#include "ui/controls/keyboard_item_view.h"
#include "ui/pictures.h"
#include "ui/text_measure.h"

#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>

#include <algorithm>
#include <optional>

namespace murmuro {
namespace {

// The desktop style's check box, its indicator no larger than the control: the select-all box is
// placed in proportion to the window, and at the smallest window it is a pixel or two smaller than
// the style's indicator, which would be cut off at its right and bottom edges.
class FittedIndicatorStyle : public QProxyStyle {
public:
    explicit FittedIndicatorStyle(QObject* owner) { setParent(owner); }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        if ((metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) && widget)
            return std::max(1, std::min({base, widget->width(), widget->height()}));
        return base;
    }
};

} // namespace

namespace {

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

template <typename W>
W* place(W* w, const char* name, double left, double top, double width, double height, bool shown = true)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(twips::rect(left, top, width, height));
    w->setVisible(shown);
    return w;
}

void colours(QWidget* w, std::optional<QColor> back, std::optional<QColor> fore = std::nullopt)
{
    QPalette p = w->palette();
    if (back) {
        p.setColor(QPalette::Window, *back);
        p.setColor(QPalette::Base, *back);
        p.setColor(QPalette::Button, *back);
        w->setAutoFillBackground(true);
    }
    if (fore) {
        p.setColor(QPalette::WindowText, *fore);
        p.setColor(QPalette::Text, *fore);
        p.setColor(QPalette::ButtonText, *fore);
    }
    w->setPalette(p);
}

// The window's own push buttons, loaded from what the window stores for them.
ButtonXP* pushButton(QWidget* parent, const char* name, const char* caption, double l, double t, double w,
                     double h, bool shown)
{
    auto* b = place(new ButtonXP(parent, QString::fromLatin1(name)), name, l, t, w, h, shown);
    PropertyBag stored;
    stored.WriteProperty(QStringLiteral("Caption"), QString::fromLatin1(caption));
    stored.WriteProperty(QStringLiteral("ButtonStyle"), 3);
    stored.WriteProperty(QStringLiteral("OriginalPicSizeW"), 0);
    stored.WriteProperty(QStringLiteral("OriginalPicSizeH"), 0);
    stored.WriteProperty(QStringLiteral("Font"), designFont("MS Sans Serif", 8.25));
    stored.WriteProperty(QStringLiteral("MousePointer"), 99);
    stored.WriteProperty(QStringLiteral("BackColor"), 12632256u); // RGB 192, 192, 192
    b->ReadProperties(stored);
    return b;
}

} // namespace

ShapeWidget::ShapeWidget(QWidget* parent, QColor fill, QColor border) : QWidget(parent), fill_(fill), border_(border) {}

void ShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fill_);
    p.setPen(border_);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmInboxNew::buildDesign()
{
    setObjectName(QStringLiteral("frmInboxNew"));
    setWindowTitle(QStringLiteral("Murmuro - Inbox"));
    resize(twips::toPixels(11970), twips::toPixels(7440));
    setWindowIcon(pictures::windowIcon());

    // Filled rectangles lie beneath everything else, as shapes do.
    ShpOtions = place(new ShapeWidget(this, rgb(228, 228, 228), rgb(183, 177, 172)), "ShpOtions", 90, 60, 2970, 330);
    shpMailDetails =
        place(new ShapeWidget(this, rgb(228, 228, 228), rgb(183, 177, 172)), "shpMailDetails", 3100, 60, 8745, 330);
    shpHeading1 =
        place(new ShapeWidget(this, rgb(224, 224, 224), rgb(128, 128, 128)), "shpHeading1", 315, 8340, 2895, 360, false);
    Shape1 = place(new ShapeWidget(this, rgb(228, 228, 228), rgb(183, 177, 172)), "Shape1", 3100, 4110, 8745, 330);

    CheckAll = place(new QCheckBox(this), "CheckAll", 150, 120, 195, 225);
    // Its box is drawn as the tree draws its check boxes (the window's own palette: a grey base
    // made the box look disabled); the band beneath shows around it.
    CheckAll->setAutoFillBackground(false);
    // However small the window is made, the box is drawn whole, within the control.
    CheckAll->setStyle(new FittedIndicatorStyle(CheckAll));

    cmdOK = pushButton(this, "cmdOK", "Send", 6630, 7020, 1395, 315, false);
    cmdSave1 = place(new QPushButton(this), "cmdSave1", 630, 6360, 1215, 300, false);
    cmdSave1->setFont(designFont("MS Sans Serif", 8.25, true));
    colours(cmdSave1, Qt::white);

    Picture1 = place(new QFrame(this), "Picture1", 3075, 60, 30, 7305, false);
    colours(Picture1, palette().color(QPalette::WindowText));
    frameOptions = place(new QFrame(this), "frameOptions", 4950, 7530, 3240, 1170);
    frameOptions->setFrameShape(QFrame::NoFrame);

    timerGetMsgs = new QTimer(this);
    timerGetMsgs->setObjectName(QStringLiteral("timerGetMsgs"));
    timerGetMsgs->setInterval(100); // disabled: never started

    lblSubject = place(new QPlainTextEdit(this), "lblSubject", 3195, 120, 8490, 225);
    lblSubject->setReadOnly(true);
    lblSubject->setFrameShape(QFrame::NoFrame);
    lblSubject->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblSubject->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblSubject->document()->setDocumentMargin(0);
    lblSubject->setFont(designFont("Tahoma", 9));
    lblSubject->setPlainText(QStringLiteral("Click on the Messages on left panel to read the message contents"));
    colours(lblSubject, rgb(228, 228, 228), rgb(47, 48, 48));

    cmdOK_old = place(new QPushButton(this), "cmdOK_old", 5145, 6345, 1275, 330, false);
    cmdOK_old->setFont(designFont("MS Sans Serif", 8.25, true));
    colours(cmdOK_old, Qt::white);

    frameBottom = place(new QFrame(this), "frameBottom", 1935, 7755, 9165, 495);
    frameBottom->setFrameShape(QFrame::NoFrame);

    frameWait = place(new QFrame(this), "frameWait", 4095, 5190, 7275, 675, false);
    frameWait->setFrameShape(QFrame::Box);
    colours(frameWait, Qt::white);
    lblWait = place(new QLabel(QStringLiteral("Please wait while the data is being posted to the data center....."),
                               frameWait),
                    "lblWait", 300, 270, 6600, 315);
    lblWait->setFont(designFont("Microsoft Sans Serif", 9.75, true));
    colours(lblWait, Qt::white, rgb(0, 0, 255));

    txtAdjuster = place(new QPlainTextEdit(this), "txtAdjuster", 5130, 4785, 2565, 345, false);
    txtAdjuster->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    colours(txtAdjuster, palette().color(QPalette::Button));

    ImgListMessages = {QIcon(), pictures::closedEnvelope(), pictures::openedEnvelope(), pictures::savedEnvelope()};

    tvMessages = place(new KeyboardItemView<QTreeWidget>(this), "tvMessages", 90, 420, 2970, 6555);
    tvMessages->setHeaderHidden(true);
    tvMessages->setRootIsDecorated(false);
    tvMessages->setColumnCount(1);
    // Every row is one line of subject beside a 16-pixel picture: the rows are measured once, not
    // shaped one by one whenever the list is laid out (ten thousand messages, at every change).
    tvMessages->setUniformRowHeights(true);

    HTMLedMsgContents = place(new HtmlViewControl(this), "HTMLedMsgContents", 3100, 420, 8745, 3645);

    mfgOptions = place(new KeyboardItemView<QTableWidget>(this), "mfgOptions", 3100, 4470, 8745, 2505, false);
    // Making a cell current (every fill does, cell by cell) must not scroll: the list opens at its top.
    mfgOptions->setAutoScroll(false);
    mfgOptions->setColumnCount(2);
    mfgOptions->horizontalHeader()->hide();
    mfgOptions->verticalHeader()->hide();

    HTMLedreplyMsg = place(new QPlainTextEdit(this), "HTMLedreplyMsg", 3100, 4500, 8745, 2475, false);
    colours(HTMLedreplyMsg, Qt::white);

    cmdSave[0] = pushButton(this, "cmdSave", "Save", 450, 7020, 1095, 315, true);
    cmdSave[0]->setProperty("index", 0);
    cmdSave[1] = pushButton(this, "cmdSave", "Delete", 1590, 7020, 1095, 315, true);
    cmdSave[1]->setProperty("index", 1);

    Image2 = place(new QLabel(this), "Image2", 390, 120, 300, 240);
    Image2->setScaledContents(true);
    Image2->setPixmap(pictures::inboxPicture());

    Label1 = place(new QLabel(QStringLiteral("Inbox"), this), "Label1", 750, 90, 1440, 315);
    Label1->setFont(designFont("Tahoma", 9.75));
    colours(Label1, std::nullopt, rgb(47, 48, 48));

    lblHeading1 = place(new QLabel(QStringLiteral("Murmuro - Inbox"), this), "lblHeading1", -270, 8475, 5205, 195, false);
    lblHeading1->setFont(designFont("Microsoft Sans Serif", 9.75, true));

    ImgIcon1 = place(new QLabel(this), "ImgIcon1", 4620, 7080, 240, 240, false);
    Image1 = place(new QLabel(this), "Image1", 3510, 60, 75, 7350, false);
    Image1->setFrameShape(QFrame::Box);

    lblOptions = place(new QLabel(QStringLiteral("Choose"), this), "lblOptions", 3195, 4155, 8535, 255);
    lblOptions->setFont(designFont("Tahoma", 9));
    colours(lblOptions, std::nullopt, rgb(47, 48, 48));

    // Labels, images and shapes are drawn on the window itself, beneath every control that has a
    // window of its own (text boxes, the tree, the HTML view, the grid, buttons); shapes lowest.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Image2, lblOptions, lblHeading1, ImgIcon1, Image1})
        w->lower();
    for (ShapeWidget* s : {ShpOtions, shpMailDetails, shpHeading1, Shape1})
        s->lower();
}

} // namespace murmuro

#include "mainwin/mainwindow.h"

#include "mainwin/batchtab.h"
#include "mainwin/buttonicons.h"
#include "mainwin/commandroute.h"
#include "mainwin/historytab.h"
#include "mainwin/menus.h"
#include "mainwin/notifyinglabel.h"
#include "mainwin/pageediting.h"
#include "mainwin/popupmenus.h"
#include "mainwin/printing.h"
#include "mainwin/typing.h"
#include "mainwin/typingfmt.h"
#include "library/fmtdown.h"
#include "page/backpic.h"
#include "page/fieldvalue.h"
#include "page/fmtinit.h"
#include "page/pagegrid.h"
#include "page/pageview.h"
#include "page/pageviewlayout.h"
#include "page/piccontent.h"
#include "page/propdialogs.h"
#include "page/registry.h"
#include "page/zoompage.h"
#include "print/batchnav.h"
#include "store/model/context.h"
#include "store/db/db.h"
#include "store/model/defaults.h"
#include "store/view/fmtcmd.h"
#include "store/model/fmtstore.h"
#include "store/view/grid.h"
#include "store/db/params.h"
#include "store/db/paths.h"
#include "store/db/reporter.h"
#include "store/ui/uihelpers.h"
#include "store/core/vb.h"
#include "values/fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace mainwin {

namespace {

// Design sizes of the first tab's top band, twips (its places: page::FlowBand).
constexpr int kBandHeight = 720;
// Design sizes in twips: kHsHeight is the height of the HS bar, kFramWidth the width of the zoom
// frame, kComSize the side of each of the two print buttons, kComGap the space between those
// buttons, and kFrm0Width the least width of the option frame.
constexpr int kHsHeight = 255;
constexpr int kFramWidth = 1530;
constexpr int kComSize = 540;
constexpr int kComGap = 30;
constexpr int kFrm0Width = 4920;
// The page frame keeps at least this height (twips): a tab page too short for it and the band
// scrolls.
constexpr int kMinPageFrameHeight = 1500;

// The caption and tooltip of one option check box; its position in kOptions is the option's index
// in AppContext::O2.
struct OptionBox
{
    const char16_t *caption;
    const char16_t *tip;
};

// The order matters: O2_Click redraws the grid for boxes 0 and 4 and locks editing for box 2, and
// box 2 is drawn in red.
const OptionBox kOptions[5] = {
    {u"显示标尺(1厘米/大格；2毫米/小格)", u"显示标尺网格，方便您根据打印偏差移动输入框。"},
    {u"纵向打印", u"将单据纵向放入打印机打印时，请选择此项。"},
    {u"锁定格式", u"选择此项后，格式被锁定，无法进行修改。"},
    {u"卡纸器两边向中间收缩", u"对于卡纸器两边向中间同时收缩的打印机，请选择此项。"},
    {u"显示底图", u"显示单据的背景图片。"},
};

// Turns the UTF-16 literals used for captions and tips into QString.
QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Sets both WindowText and ButtonText, so the same call turns both a label's text and a check
// box's caption red.
void makeRed(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
    pal.setColor(QPalette::ButtonText, QColor(0xFF, 0, 0));
    w->setPalette(pal);
}

// Plain text format, so format names and values that contain markup characters are shown exactly
// as written.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Rounds to the nearest pixel rather than truncating, e.g. 255 twips at 12 twips per pixel is
// 21.25 and gives 21, and 540 twips at 15 gives 36.
int pxOf(int tw, int tpp)
{
    return int(std::lround(double(tw) / tpp));
}

// Each of x, y, width and height is rounded on its own, so a right or bottom edge can land one
// pixel off from rounding that edge directly.
QRect pxRect(const QRect &tw, int tpp)
{
    return QRect(pxOf(tw.x(), tpp), pxOf(tw.y(), tpp), pxOf(tw.width(), tpp),
                 pxOf(tw.height(), tpp));
}

// The tab control in a window of this outer size, twips.
QRect sstRectFor(int outerW, int outerH)
{
    // The tab control starts at the design's sstTop, is 80 twips narrower than the window and 1000
    // twips shorter, leaving room for LBL below it; a 12000 x 9000 window gives an 11920 x 8000
    // control.
    const page::MainLayoutDesign d;
    return QRect(0, d.sstTop, outerW - 80, outerH - 1000);
}

} // namespace

// Delegates with default hooks.
MainWindow::MainWindow(store::AppContext *ctx, QWidget *parent)
    : MainWindow(MainWindowHooks(), ctx, parent)
{
}

// With a null ctx the window creates and owns its own context, and m_ctx points at it; otherwise
// the caller's context is used and not owned. The route lambda lets a command run when no Typing
// exists yet or when FinishEdit accepts leaving the field for the widget `keep`.
MainWindow::MainWindow(MainWindowHooks hooks, store::AppContext *ctx, QWidget *parent)
    : QMainWindow(parent), m_ownCtx(ctx ? nullptr : std::make_unique<store::AppContext>()),
      m_ctx(ctx ? ctx : m_ownCtx.get()),
      // A command first finishes the typing in the field being edited.
      m_route(new CommandRoute(
          [this](const QWidget *keep) { return !m_typing || m_typing->FinishEdit(keep); }, this)),
      m_tpp(page::ScreenTpp())
{
    // When the route goes idle, a close that was put off while a command ran is carried out now.
    connect(m_route, &CommandRoute::idle, this, &MainWindow::closeIfPending);
    setObjectName(QStringLiteral("MF"));
    // Loading: the Temp folder, the caption, the line-break symbol, the field counters, the
    // pop-up menus, the layout; the format used last opens once the window shows.
    store::MakeAppSubDir(QStringLiteral("Temp"));
    // The caption's [EDITION] placeholder is replaced by the program version.
    setWindowTitle(
        str(kMainCaption)
            .replace(QStringLiteral("[EDITION]"), QString::fromLatin1(store::kProgramVersion)));
    // The string that stands for a line break in field values, read from settings with "//" as the
    // default; restoreFieldValues passes it on to SetCtlValue.
    m_ctx->SetCrlfChr(store::GetRegStr(QStringLiteral("KVRTM"), QStringLiteral("Para"),
                                       QStringLiteral("CrlfChr"), QStringLiteral("//")));

    // Made before the tabs and before Menus, because O2_Click enables and disables this menu when
    // the lock option changes.
    m_mCtlSame = menuBar()->addMenu(QStringLiteral("内容框设置(&C)"));
    m_mCtlSame->setObjectName(QStringLiteral("mCtlSame"));

    // buildTabs must come first: PG() reads the page frame made in buildPrintTab, and MSF(3)
    // supplies the context's field grid.
    buildTabs();
    m_fields = std::make_unique<page::FieldRegistry>(*m_ctx, PG());
    m_ctx->SetFieldGrid(&m_msf[3]->Model());
    m_ctx->SetFields(m_fields.get());
    page::InstallPicCtlContent(*m_ctx);
    values::registerFontSubstitutes();
    // The paint layer checks m_fields because the destructor resets the registry before the page
    // widget, a child of this window, is destroyed.
    PG()->addPaintLayer([this](QPainter &p) {
        if (m_fields)
            m_fields->PaintLines(p);
    });
    // connectContext sets the check boxes, which can call O2_Click; m_fields already exists at
    // this point, and O2_Click checks that m_menus is not yet set.
    connectContext();
    m_fields->ResetCtlCount();

    // The parts, each after those it needs.
    m_dialogs = new page::PropertyDialogs(*m_fields, *this, this);
    // Each hook is moved into the single part that uses it; hooks is not read afterwards.
    m_menus = std::make_unique<PopupMenus>(this, *m_dialogs, std::move(hooks.statExportFile));
    m_typing = new Typing(*this);
    m_fmtCmds = new MainFormatCommands(*this, std::move(hooks.chooseFormat));
    m_printing = new Printing(*this, *m_typing, std::move(hooks.print));
    m_historyTab = new HistoryTab(*this, *m_printing);
    m_batchTab = new BatchTab(*this);
    m_pageEditing = new PageEditing(*this, *m_typing, *m_dialogs);
    m_menuBar = new Menus(*this, *m_fmtCmds);

    // The window is placed and sized before it is first shown.
    LayoutMainForm();
}

// The context's pointers are cleared only while they still point at this window's registry and
// grid, so a shared context is left with no pointers to objects about to be destroyed, and
// pointers set by someone else are not touched.
MainWindow::~MainWindow()
{
    if (m_ctx->Fields() == m_fields.get())
        m_ctx->SetFields(nullptr);
    if (m_ctx->FieldGrid() == &m_msf[3]->Model())
        m_ctx->SetFieldGrid(nullptr);
    m_fields.reset();
}

// Each indexed accessor returns nullptr for an index out of its range instead of reading past its
// array.
QWidget *MainWindow::PIC(int i) const
{
    return i >= 0 && i < 3 ? m_pic[size_t(i)] : nullptr;
}
page::PageView *MainWindow::PG() const
{
    return m_pfrm->page();
}
QCheckBox *MainWindow::O2(int i) const
{
    return i >= 0 && i < 5 ? m_o2[size_t(i)] : nullptr;
}
QToolButton *MainWindow::Zm(int i) const
{
    return i >= 0 && i < 3 ? m_zm[size_t(i)] : nullptr;
}
// Button indexes are sparse (0–2, 10–12, 20–26, 36), so COM looks them up in a map; an index with
// no button gives nullptr.
QToolButton *MainWindow::COM(int i) const
{
    const auto it = m_com.find(i);
    return it == m_com.end() ? nullptr : it->second;
}
NotifyingLabel *MainWindow::LFMT(int i) const
{
    return i >= 0 && i < 2 ? m_lfmt[size_t(i)] : nullptr;
}
NotifyingLabel *MainWindow::R_Num(int i) const
{
    return i >= 0 && i < 2 ? m_rnum[size_t(i)] : nullptr;
}
// MSF counts from 1: slots 1 to 3 are filled and MSF(0) returns nullptr.
store::FlexGrid *MainWindow::MSF(int i) const
{
    return i >= 1 && i <= 3 ? m_msf[size_t(i)] : nullptr;
}
QGroupBox *MainWindow::FRM(int i) const
{
    return i >= 0 && i < 2 ? m_frm[size_t(i)] : nullptr;
}
// How many times the page view has painted, read from its draw counter.
int MainWindow::pageRedraws() const
{
    return PG()->drawCount();
}

// Creates a command button named COM(n) and records it under n; a click goes through Com_Click to
// the action that setCommand stored for n. A second button made with the same index replaces the
// first in the map.
QToolButton *MainWindow::makeButton(int index, QWidget *parent, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("COM(%1)").arg(index));
    b->setAutoRaise(false);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    // An empty tip leaves the button with no tooltip, as button 26 does.
    m_com[index] = b;
    connect(b, &QToolButton::clicked, this, [this, index] { Com_Click(index); });
    return b;
}

// Creates the central widget, the three tab pages and the hidden helper widgets, then fills each
// page.
void MainWindow::buildTabs()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MFClient"));
    setCentralWidget(central);
    m_sst = new QTabWidget(central);
    m_sst->setObjectName(QStringLiteral("SST"));
    const char16_t *tabs[3] = {u" 单 据 打 印", u" 批 量 数 据", u" 历 史 记 录"};
    // Only the first page is wrapped in a scroll area; the other two are added to the tab control
    // directly.
    for (int i = 0; i < 3; ++i) {
        m_pic[size_t(i)] = new QWidget;
        m_pic[size_t(i)]->setObjectName(QStringLiteral("PIC(%1)").arg(i));
        if (i > 0) {
            m_sst->addTab(m_pic[size_t(i)], str(tabs[i]));
            continue;
        }
        // The first tab's page, in a window too short for the band above the page and some of
        // the page, scrolls up and down; it takes no keys of its own.
        m_printPage = new QScrollArea;
        m_printPage->setObjectName(QStringLiteral("PIC(0).Scroll"));
        m_printPage->setFrameShape(QFrame::NoFrame);
        m_printPage->setFocusPolicy(Qt::NoFocus);
        m_printPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Not resizable: fitPrintPage sizes PIC(0) itself, sometimes taller than the viewport, and
        // that extra height is what makes the page scroll.
        m_printPage->setWidgetResizable(false);
        m_printPage->setWidget(m_pic[0]);
        // A viewport resize reaches eventFilter, which refits PIC(0) to the new viewport.
        m_printPage->viewport()->installEventFilter(this);
        m_sst->addTab(m_printPage, str(tabs[i]));
    }
    m_lbl = plainLabel(QString(), central);
    m_lbl->setObjectName(QStringLiteral("LBL"));

    // Directly in the tab control: the hidden field grid and the measuring label.
    m_msf[3] = new store::FlexGrid(m_sst);
    m_msf[3]->setObjectName(QStringLiteral("MSF(3)"));
    m_msf[3]->hide();
    m_ll4 = plainLabel(QStringLiteral("测试"), m_sst);
    m_ll4->setObjectName(QStringLiteral("LL4"));
    m_ll4->hide();

    // Each page is filled after every page exists and after LBL, MSF(3) and LL4 have been made.
    buildPrintTab(m_pic[0]);
    buildBatchTab(m_pic[1]);
    buildHistoryTab(m_pic[2]);
    m_sst->setCurrentIndex(0);
}

// Creates the print tab's widgets; their positions are set later by layoutBand and layoutPrintTab,
// not here.
void MainWindow::buildPrintTab(QWidget *pic)
{
    const int tpp = m_tpp;
    // Zoom buttons.
    m_fram = new QGroupBox(pic);
    m_fram->setObjectName(QStringLiteral("Fram"));
    // The zoom frame is 1530 x 660 twips, which is 102 x 44 pixels at 15 twips per pixel.
    m_fram->resize(pxRect(QRect(0, 0, kFramWidth, kBandHeight - 60), tpp).size());
    const ButtonPicture zoomPics[3] = {ButtonPicture::ZoomIn, ButtonPicture::ZoomOut,
                                       ButtonPicture::FitWidth};
    const char16_t *zoomTips[3] = {u"放大", u"缩小", u"适合宽度"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton(m_fram);
        b->setObjectName(QStringLiteral("Zm(%1)").arg(i));
        b->setIcon(ButtonIcon(zoomPics[i]));
        b->setIconSize(QSize(22, 22));
        b->setToolTip(str(zoomTips[i]));
        // Each button's side is the smaller of the frame height less 8 and a third of the width
        // less 10: for 102 x 44 that is min(36, 30) = 30, so the buttons sit at x 4, 35 and 66 and
        // y 7.
        const int side = qMin(m_fram->height() - 8, (m_fram->width() - 10) / 3);
        b->setGeometry(4 + i * (side + 1), (m_fram->height() - side) / 2, side, side);
        connect(b, &QToolButton::clicked, this, [this, i] { Zm_Click(i); });
        m_zm[size_t(i)] = b;
    }

    // Print buttons.
    auto *print = makeButton(0, pic, QStringLiteral("打印当前显示的单据。"));
    print->setIcon(ButtonIcon(ButtonPicture::Print, 28));
    print->setIconSize(QSize(28, 28));
    // 540 twips is 36 pixels at 15 twips per pixel; the batch button copies this size.
    print->resize(pxOf(kComSize, tpp), pxOf(kComSize, tpp));
    auto *batch =
        makeButton(1, pic, QStringLiteral("按照当前单据的格式设置，批量打印所有导入的单据内容。"));
    batch->setIcon(ButtonIcon(ButtonPicture::PrintBatch, 28));
    batch->setIconSize(QSize(28, 28));
    batch->resize(print->size());

    // The option boxes.
    m_frm[0] = new QGroupBox(pic);
    m_frm[0]->setObjectName(QStringLiteral("FRM(0)"));
    auto *og = new QGridLayout(m_frm[0]);
    og->setContentsMargins(6, 2, 4, 2);
    og->setHorizontalSpacing(10);
    og->setVerticalSpacing(0);
    // One check box per kOptions entry, named O2(i) so its index matches AppContext::O2.
    for (int i = 0; i < 5; ++i) {
        auto *c = new QCheckBox(str(kOptions[i].caption), m_frm[0]);
        c->setObjectName(QStringLiteral("O2(%1)").arg(i));
        c->setToolTip(str(kOptions[i].tip));
        m_o2[size_t(i)] = c;
    }
    // Box 2 is drawn red.
    makeRed(m_o2[2]);
    // Box 0 spans two columns of row 0, and boxes 2 to 4 share row 1.
    og->addWidget(m_o2[0], 0, 0, 1, 2);
    og->addWidget(m_o2[1], 0, 2);
    og->addWidget(m_o2[2], 1, 0);
    og->addWidget(m_o2[3], 1, 1);
    og->addWidget(m_o2[4], 1, 2);

    // Slip size, margins, format name and the batch counter.
    m_frm[1] = new QGroupBox(pic);
    m_frm[1]->setObjectName(QStringLiteral("FRM(1)"));
    // The size and margin rows beside the names, or above them in a narrow window.
    auto *fl = new QBoxLayout(QBoxLayout::LeftToRight, m_frm[1]);
    m_frm1Box = fl;
    fl->setContentsMargins(6, 1, 4, 1);
    fl->setSpacing(10);
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Each of the two frames is one row: its caption, the two values and its button.
    auto sizeRow = [&](int index, const QString &title, QLabel *x, QLabel *y, int button,
                       const QString &buttonTip, ButtonPicture pic2) {
        auto *g = new QFrame(m_frm[1]);
        g->setObjectName(QStringLiteral("Frame2(%1)").arg(index));
        g->setAccessibleName(title);
        auto *gl = new QHBoxLayout(g);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->setSpacing(2);
        auto *cap = plainLabel(title, g);
        cap->setObjectName(QStringLiteral("Frame2(%1).Caption").arg(index));
        // The caption is kept at least as wide as the longer caption text, so the value labels of
        // both rows line up.
        cap->setMinimumWidth(cap->fontMetrics().horizontalAdvance(QStringLiteral("单据尺寸")) + 8);
        gl->addWidget(cap);
        gl->addWidget(plainLabel(QStringLiteral("横向(毫米)："), g));
        gl->addWidget(x);
        gl->addWidget(plainLabel(QStringLiteral("纵向(毫米)："), g));
        gl->addWidget(y);
        // The value labels are made without a parent and end up owned by the row frame.
        x->setParent(g);
        y->setParent(g);
        auto *b = makeButton(button, g, buttonTip);
        b->setIcon(ButtonIcon(pic2, 16));
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(22, 21);
        gl->addWidget(b);
        m_frame2[size_t(index)] = g;
        rows->addWidget(g);
    };
    // The starting texts are overwritten by connectContext's showSize and showMargins as soon as
    // the context is connected.
    m_wid = plainLabel(QStringLiteral("180"), nullptr);
    m_wid->setObjectName(QStringLiteral("Wid"));
    m_wid->setToolTip(QStringLiteral("当前单据的宽度（点击可修改）。"));
    m_hie = plainLabel(QStringLiteral("50"), nullptr);
    m_hie->setObjectName(QStringLiteral("Hie"));
    m_hie->setToolTip(QStringLiteral("当前单据的高度（点击可修改）。"));
    m_mx = plainLabel(QStringLiteral("    "), nullptr);
    m_mx->setObjectName(QStringLiteral("M_X"));
    m_mx->setToolTip(QStringLiteral("当前单据打印的横向页边距。"));
    m_my = plainLabel(QStringLiteral("    "), nullptr);
    m_my->setObjectName(QStringLiteral("M_Y"));
    m_my->setToolTip(QStringLiteral("当前单据打印时的纵向页边距。"));
    for (QLabel *l : {m_wid, m_hie, m_mx, m_my}) {
        makeRed(l);
        l->setMinimumWidth(30);
    }
    // The size row is added first, so it sits above the margin row; its button is COM(2), and the
    // margin row's button is COM(36).
    sizeRow(1, QStringLiteral("单据尺寸"), m_wid, m_hie, 2, QString(), ButtonPicture::EditSize);
    sizeRow(0, QStringLiteral("页边距"), m_mx, m_my, 36,
            QStringLiteral("重新设置横向和纵向页边距。"), ButtonPicture::EditMargins);
    fl->addLayout(rows);
    m_frm1Rows = rows;

    auto *names = new QGridLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setHorizontalSpacing(2);
    names->setVerticalSpacing(0);
    // LFMT(0) shows the format name, and connectContext ties its caption to the context in both
    // directions; LFMT(1) is its caption.
    m_lfmt[1] = new NotifyingLabel(QStringLiteral("格式名："), m_frm[1]);
    m_lfmt[1]->setObjectName(QStringLiteral("LFMT(1)"));
    m_lfmt[0] = new NotifyingLabel(QStringLiteral("上次退出时格式"), m_frm[1]);
    m_lfmt[0]->setObjectName(QStringLiteral("LFMT(0)"));
    m_lfmt[0]->setToolTip(QStringLiteral("当前显示的单据格式名称（双击可选择其他格式）。"));
    m_lfmt[0]->setTextFormat(Qt::PlainText);
    makeRed(m_lfmt[0]);
    names->addWidget(m_lfmt[1], 0, 0);
    names->addWidget(m_lfmt[0], 0, 1, 1, 4);
    auto *count = plainLabel(QStringLiteral("单据数："), m_frm[1]);
    count->setObjectName(QStringLiteral("Label1(0)"));
    m_rnum[1] = new NotifyingLabel(QStringLiteral("1"), m_frm[1]);
    m_rnum[1]->setObjectName(QStringLiteral("R_Num(1)"));
    m_rnum[1]->setToolTip(QStringLiteral("当前显示单据在的序号。"));
    auto *slash = plainLabel(QStringLiteral("/"), m_frm[1]);
    slash->setObjectName(QStringLiteral("L_K(1)"));
    m_rnum[0] = new NotifyingLabel(QStringLiteral("1"), m_frm[1]);
    m_rnum[0]->setObjectName(QStringLiteral("R_Num(0)"));
    m_rnum[0]->setToolTip(QStringLiteral("批量导入的单据数量。"));
    makeRed(m_rnum[0]);
    makeRed(m_rnum[1]);
    names->addWidget(count, 1, 0);
    names->addWidget(m_rnum[1], 1, 1);
    names->addWidget(slash, 1, 2);
    names->addWidget(m_rnum[0], 1, 3);
    // Column 4 takes the spare width, so the counter stays packed at the left.
    names->setColumnStretch(4, 1);
    fl->addLayout(names, 1);
    m_frm1Names = names;
    // Either label opens the format chooser on double-click; LFMT_DblClick ignores which one was
    // clicked.
    for (int i = 0; i < 2; ++i)
        connect(m_lfmt[size_t(i)], &NotifyingLabel::doubleClicked, this,
                [this, i] { LFMT_DblClick(i); });

    // The batch records bar, the page frame and the page's bars.
    m_hs = new QScrollBar(Qt::Horizontal, pic);
    m_hs->setObjectName(QStringLiteral("HS"));
    m_pfrm = new page::PageFrame(pic);
    m_vs = new QScrollBar(Qt::Vertical, pic);
    m_vs->setObjectName(QStringLiteral("VS"));
    m_phs = new QScrollBar(Qt::Horizontal, pic);
    m_phs->setObjectName(QStringLiteral("PHS"));
    for (QScrollBar *b : {m_vs, m_phs, m_hs}) {
        b->setRange(0, 0);
        b->setEnabled(false);
    }
    m_pfrm->setScrollBars(m_vs, m_phs);
    // VS stays above the page frame in stacking order; layoutPrintTab raises it again after each
    // layout.
    m_vs->raise();

    // On the page: the font measuring label, the history drop-down and its timer.
    m_ptest = plainLabel(QStringLiteral("字号测试"), PG());
    m_ptest->setObjectName(QStringLiteral("PTest"));
    m_ptest->hide();
    m_comb = new QComboBox(PG());
    m_comb->setObjectName(QStringLiteral("COMB"));
    m_comb->hide();
    // A single-shot timer that is created but not started here.
    m_autoFind = new QTimer(this);
    m_autoFind->setObjectName(QStringLiteral("AutoFind"));
    m_autoFind->setSingleShot(true);

    // The print tab is a plain page of Qt's tab widget: its resizes are seen only as events; so
    // is a new size of the frame's texts (another format's name, the batch count).
    pic->installEventFilter(this);
    m_frm[1]->installEventFilter(this);
}

// The batch page: buttons 10 to 12 in a row above MSF(1), which takes the remaining height.
void MainWindow::buildBatchTab(QWidget *pic)
{
    auto *v = new QVBoxLayout(pic);
    v->setContentsMargins(4, 4, 4, 4);
    auto *row = new QHBoxLayout;
    const struct
    {
        int index;
        const char16_t *tip;
        ButtonPicture pic;
    } buttons[] = {
        {10, u"从XLS或CSV格式表格导入要批量打印的数据。", ButtonPicture::Import},
        {11, u"删除已导入的批量打印数据。", ButtonPicture::DeleteRows},
        {12, u"清除所有已经导入的批量数据。", ButtonPicture::ClearAll},
    };
    for (const auto &b : buttons) {
        auto *btn = makeButton(b.index, pic, str(b.tip));
        btn->setIcon(ButtonIcon(b.pic, 24));
        btn->setIconSize(QSize(24, 24));
        row->addWidget(btn);
    }
    row->addStretch(1);
    v->addLayout(row);
    m_msf[1] = new store::FlexGrid(pic);
    m_msf[1]->setObjectName(QStringLiteral("MSF(1)"));
    // The batch records: field indexes (hidden) and captions above, record numbers at the left.
    m_msf[1]->SetFixedRows(2);
    m_msf[1]->SetFixedCols(1);
    m_msf[1]->SetRowHeight(0, 0);
    v->addWidget(m_msf[1], 1);
}

// The history page: the keyword box and the find button (24), the show-all button (25), buttons 20
// to 23 and 26, and MSF(2) below.
void MainWindow::buildHistoryTab(QWidget *pic)
{
    auto *v = new QVBoxLayout(pic);
    v->setContentsMargins(4, 4, 4, 4);
    auto *row = new QHBoxLayout;
    auto *kw = plainLabel(QStringLiteral("关键词："), pic);
    kw->setObjectName(QStringLiteral("Label3(0)"));
    row->addWidget(kw);
    m_kword = new QLineEdit(pic);
    m_kword->setObjectName(QStringLiteral("KWord"));
    m_kword->setMaximumWidth(220);
    row->addWidget(m_kword);
    auto *find = makeButton(24, pic, QStringLiteral("根据左侧输入的关键词查找相关历史记录。"));
    find->setIcon(ButtonIcon(ButtonPicture::Search, 24));
    find->setIconSize(QSize(24, 24));
    row->addWidget(find);
    auto *all = makeButton(25, pic, QString());
    all->setText(QStringLiteral("显示全部"));
    all->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Show-all starts disabled.
    all->setEnabled(false);
    row->addWidget(all);
    row->addStretch(1);
    const struct
    {
        int index;
        const char16_t *tip;
        ButtonPicture pic;
    } buttons[] = {
        {20, u"再次打印选中的历史打印记录内容。", ButtonPicture::Reprint},
        {21, u"删除选中的历史打印记录。", ButtonPicture::DeleteRows},
        {22, u"清空所有历史打印记录。", ButtonPicture::ClearAll},
        {23, u"将历史打印记录导出成XLS或CSV格式表格文件。", ButtonPicture::Export},
        {26, u"", ButtonPicture::Statistics},
    };
    for (const auto &b : buttons) {
        auto *btn = makeButton(b.index, pic, str(b.tip));
        btn->setIcon(ButtonIcon(b.pic, 24));
        btn->setIconSize(QSize(24, 24));
        row->addWidget(btn);
    }
    v->addLayout(row);
    m_msf[2] = new store::FlexGrid(pic);
    m_msf[2]->setObjectName(QStringLiteral("MSF(2)"));
    v->addWidget(m_msf[2], 1);
}

// Ties the option boxes, the format name, the size and the margins to the context in both
// directions, then shows the context's current values.
void MainWindow::connectContext()
{
    store::AppContext *ctx = m_ctx;
    for (int i = 0; i < 5; ++i) {
        // Checked maps to 1, partly checked to 2 and unchecked to 0, the same values the context
        // stores.
        connect(m_o2[size_t(i)], &QCheckBox::stateChanged, this, [this, i](int state) {
            const int value = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
            auto apply = [this, i, value] {
                m_ctx->SetO2(i, value);
                O2_Click(i);
            };
            // A box set from the options (a format that opens) is no command of the user's.
            if (m_ctx->O2(i) == value) {
                apply();
                return;
            }
            // A refused command, e.g. while a field will not let the user leave it, puts the box
            // back to the context's value; signals are blocked so restoring it does not start
            // another command.
            if (!m_route->Run(apply)) {
                const QSignalBlocker blocker(m_o2[size_t(i)]);
                m_o2[size_t(i)]->setCheckState(m_ctx->O2(i) == 1   ? Qt::Checked
                                               : m_ctx->O2(i) == 2 ? Qt::PartiallyChecked
                                                                   : Qt::Unchecked);
            }
        });
    }
    // Setting the box fires stateChanged, which then finds the value already in the context and
    // applies O2_Click directly.
    connect(ctx, &store::AppContext::o2Changed, this, [this](int i, int value) {
        if (QCheckBox *c = O2(i))
            c->setCheckState(value == 1   ? Qt::Checked
                             : value == 2 ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
    });
    // At start-up only 1 is shown as checked; any other value leaves the box unchecked. The boxes
    // start unchecked, so a stored 0 fires no signal.
    for (int i = 0; i < 5; ++i)
        m_o2[size_t(i)]->setCheckState(ctx->O2(i) == 1 ? Qt::Checked : Qt::Unchecked);

    // Context to label: a new format name becomes LFMT(0)'s caption. Label to context: a caption
    // change writes the name back and shows that format's background.
    connect(ctx, &store::AppContext::formatNameChanged, this,
            [this](const QString &name) { m_lfmt[0]->setCaption(name); });
    connect(m_lfmt[0], &NotifyingLabel::captionChanged, this, [this](const QString &name) {
        m_ctx->SetFormatName(name);
        LFMT_Change(0);
    });
    // An empty margin is shown as four spaces, so the label keeps its width.
    auto showSize = [this] {
        m_wid->setText(m_ctx->Wid());
        m_hie->setText(m_ctx->Hie());
    };
    auto showMargins = [this] {
        m_mx->setText(m_ctx->MarginX().isEmpty() ? QStringLiteral("    ") : m_ctx->MarginX());
        m_my->setText(m_ctx->MarginY().isEmpty() ? QStringLiteral("    ") : m_ctx->MarginY());
    };
    connect(ctx, &store::AppContext::pageSizeChanged, this, showSize);
    connect(ctx, &store::AppContext::marginsChanged, this, showMargins);
    showSize();
    showMargins();
    // A name already in the context is shown at once rather than waiting for the next change.
    if (!ctx->FormatName().isEmpty())
        m_lfmt[0]->setCaption(ctx->FormatName());
}

// Acts on an option after the context holds its new value.
void MainWindow::O2_Click(int index)
{
    switch (index) {
    case 0:
    case 4:
        // The grid is drawn for the page width parsed from the Wid text, with O2(0) passed as is
        // and the background shown only when O2(4) is 1.
        page::DrawPageGrid(*PG(), m_fields.get(), store::Val(m_ctx->Wid()), m_ctx->O2(0),
                           m_ctx->O2(4) == 1);
        break;
    case 2: {
        // A value of 1 in O2(2) disables the field-settings menus and the size and margin buttons
        // (COM 2 and 36); any other value enables them.
        const bool enabled = m_ctx->O2(2) != 1;
        if (m_menus)
            m_menus->mCtlSet()->setEnabled(enabled);
        m_mCtlSame->setEnabled(enabled);
        m_mCtlSame->menuAction()->setEnabled(enabled);
        for (int b : {2, 36})
            if (QToolButton *btn = COM(b))
                btn->setEnabled(enabled);
        break;
    }
    default:
        break; // 1 and 3 are read when printing
    }
}

// Only LFMT(0) has an effect: its caption names the format whose background is shown, and it also
// becomes the label's tooltip.
void MainWindow::LFMT_Change(int index)
{
    if (index != 0)
        return;
    const QString name = m_lfmt[0]->caption();
    page::ShowBackPic(name, *PG());
    store::SetPlainToolTip(m_lfmt[0], name);
}

// An empty name with force false opens the chooser through the route.
void MainWindow::LFMT_DblClick(int)
{
    m_route->Run([this] { OpenFmt(QString(), false); });
}

// Zooming runs as a routed command, so the field being typed in is finished first.
void MainWindow::Zm_Click(int index)
{
    m_route->Run([this, index] { page::ZoomButton(*this, index); });
}

// An index with no action, or an empty one, does nothing beyond hiding COMB.
void MainWindow::Com_Click(int index)
{
    m_route->Run([this, index] {
        m_comb->hide();
        const auto it = m_commands.find(index);
        if (it != m_commands.end() && it->second)
            it->second();
    });
}

// A later call for the same index replaces the earlier action.
void MainWindow::setCommand(int index, std::function<void()> action)
{
    m_commands[index] = std::move(action);
}

// With no primary screen the window is left where it is. Otherwise the layout is computed in twips
// from the screen size and its work area, taken relative to the screen's origin.
void MainWindow::LayoutMainForm()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect g = s->geometry();
    // The work area, translated to the screen's own coordinates, as computeMainLayout expects.
    const QRect work = s->availableGeometry().translated(-g.topLeft());
    const page::MainLayout l = page::computeMainLayout(g.size(), work, m_tpp);
    // The window, frame and title bar included, takes the screen less the taskbar strip; centred
    // in the work area it lands at its top-left corner.
    const QSize outer(pxOf(l.main.width(), m_tpp), pxOf(l.main.height(), m_tpp));
    const QRect wa = s->availableGeometry();
    QRect target(QPoint(0, 0), outer);
    // First centred across the screen and placed at its top; with a work area it is centred there
    // instead, e.g. a 1920 x 1040 window in a 1920 x 1040 work area at 0,0 lands at 0,0.
    target.moveTopLeft(g.topLeft() + QPoint(qMax(0, (g.width() - outer.width()) / 2), 0));
    if (!work.isEmpty())
        target.moveTopLeft(QPoint(wa.x() + (wa.width() - outer.width()) / 2,
                                  wa.y() + (wa.height() - outer.height()) / 2));
    page::PlaceFrame(this, target);
    m_sst->setCurrentIndex(0);
    layoutWindowContents();
}

// Sizes the tab control and LBL from the window's current outer size.
void MainWindow::layoutWindowContents()
{
    // The window's outer size (with the window frame once it has one).
    const QSize outerPx = isVisible() ? frameGeometry().size() : size();
    // Before the window has shown it has no frame, so its plain size is used instead.
    const int outerW = outerPx.width() * m_tpp;
    const int outerH = outerPx.height() * m_tpp;
    const QRect sst = sstRectFor(outerW, outerH);
    m_sst->setGeometry(pxRect(sst, m_tpp));
    // LBL sits 20 twips below the tab control, inset 20 twips on each side, and takes the height
    // it needs for its text.
    m_lbl->setGeometry(pxOf(20, m_tpp), pxOf(sst.y() + sst.height() + 20, m_tpp),
                       pxOf(sst.width() - 40, m_tpp), m_lbl->sizeHint().height());
}

// The page's vertical bar width and horizontal bar height are the style's scroll bar extent in
// twips, e.g. 17 pixels at 15 twips per pixel gives 255.
page::MainLayoutDesign MainWindow::printTabDesign() const
{
    page::MainLayoutDesign d;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent) * m_tpp;
    d.vsWidth = extent;
    d.phsHeight = extent;
    return d;
}

// The width the page frame would have in a window laid out over the whole screen, whatever size
// the window has now.
double MainWindow::screenFrameWidth(const page::MainLayoutDesign &d) const
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // With no screen, the frame's present width is used.
    if (!s)
        return m_pfrm->twWidth();
    const QRect g = s->geometry();
    const page::MainLayout screen = page::computeMainLayout(
        g.size(), s->availableGeometry().translated(-g.topLeft()), m_tpp, d);
    // The tab control of that window in whole pixels, as the window's own is placed, and its
    // page narrower by the tab control's frame (known once the tab control is laid out).
    const int sstPx = pxOf(sstRectFor(screen.main.width(), screen.main.height()).width(), m_tpp);
    // The tab control's frame is measured only once the control is shown; before that it counts as
    // 0.
    const int tabFramePx =
        m_sst->isVisible() ? qMax(0, m_sst->width() - m_printPage->width()) : 0;
    // This is the print page's width in twips in that full-screen window, with the same band
    // design d.
    const int picW = (sstPx - tabFramePx) * m_tpp;
    page::MainLayout l;
    page::computeTabPageLayout(l, picW, 0, picW, d);
    return l.pfrm.width();
}

// Two shapes for FRM(1) in twips, margins included: index 0 has the size and margin rows beside
// the names, index 1 has them above. Rows of 300 x 40 and names of 200 x 40 pixels, a gap of 10,
// margins of 20 x 4 and 15 twips per pixel give 7950 x 720 and 4800 x 1410.
std::vector<QSize> MainWindow::frm1Shapes() const
{
    // Least sizes of the two rows beside the names and of the rows above them.
    const QSize rows = m_frm1Rows->minimumSize();
    const QSize names = m_frm1Names->minimumSize();
    const int gap = m_frm1Box->spacing();
    const QMargins m = m_frm1Box->contentsMargins() + m_frm[1]->contentsMargins();
    const QSize frame(m.left() + m.right(), m.top() + m.bottom());
    const QSize wide(rows.width() + gap + names.width(), qMax(rows.height(), names.height()));
    const QSize narrow(qMax(rows.width(), names.width()), rows.height() + gap + names.height());
    std::vector<QSize> shapes;
    // Each shape is raised to at least the band height.
    for (const QSize &px : {wide, narrow})
        shapes.push_back(((px + frame) * m_tpp).expandedTo(QSize(0, kBandHeight)));
    return shapes;
}

// Places the band's four blocks (zoom frame, print buttons, options, FRM(1)) with FlowBand for the
// given page width and returns the band's height in twips.
int MainWindow::layoutBand(int picW)
{
    // Each block at least as large as its texts need, so that none is cut or drawn over another.
    const QSize frm0 =
        (m_frm[0]->minimumSizeHint() * m_tpp).expandedTo(QSize(kFrm0Width, kBandHeight));
    // The options block is as large as its check boxes need, and never smaller than kFrm0Width by
    // kBandHeight.
    const std::vector<page::BandBlock> blocks = {
        {{QSize(kFramWidth, kBandHeight - 60)}},
        {{QSize(2 * kComSize + kComGap, kComSize)}},
        {{frm0}},
        {frm1Shapes(), true},
    };
    const page::BandPlacement band = page::FlowBand(picW, blocks);
    m_fram->move(pxRect(band.rects[0], m_tpp).topLeft());
    const QPoint com = pxRect(band.rects[1], m_tpp).topLeft();
    m_com[0]->move(com);
    // The batch button sits kComSize + kComGap = 570 twips right of the print button, 38 pixels at
    // 15 twips per pixel.
    m_com[1]->move(com + QPoint(pxOf(kComSize + kComGap, m_tpp), 0));
    m_frm[0]->setGeometry(pxRect(band.rects[2], m_tpp));
    // When FlowBand picks shape 1 for FRM(1), the rows go above the names.
    const auto direction = band.shapes[3] == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The direction is set only when it changes, because a change re-lays out FRM(1), and its
    // LayoutRequest comes back here through eventFilter.
    if (m_frm1Box->direction() != direction)
        m_frm1Box->setDirection(direction);
    m_frm[1]->setGeometry(pxRect(band.rects[3], m_tpp));
    return band.height;
}

// Sizes PIC(0) inside the scroll area.
void MainWindow::fitPrintPage()
{
    // As wide as the tab page shows, and as tall, or taller where the band and the least page
    // frame need it.
    const QSize shown = m_printPage->viewport()->size();
    page::MainLayoutDesign d = printTabDesign();
    d.bandHeight = layoutBand(shown.width() * m_tpp);
    // The least height the band, the least page frame and the horizontal bar need: a 600-pixel
    // viewport with a need of 700 makes PIC(0) 700 pixels tall, so the page scrolls by 100.
    const int need = pxOf(d.pageTop() + kMinPageFrameHeight + d.phsHeight, m_tpp);
    // That resize of PIC(0) also reaches eventFilter, which lays out the print tab again.
    m_pic[0]->resize(shown.width(), qMax(shown.height(), need));
}

// Lays out the band, the page frame and the three bars for PIC(0)'s present size, then keeps the
// page fitted or rescaled.
void MainWindow::layoutPrintTab()
{
    QWidget *pic = m_pic[0];
    page::MainLayoutDesign d = printTabDesign();
    const int picW = pic->width() * m_tpp;
    const int picH = pic->height() * m_tpp;
    d.bandHeight = layoutBand(picW);
    page::MainLayout l;
    page::computeTabPageLayout(l, picW, picH, picW, d);

    const double oldFrameW = m_pfrm->twWidth();
    const double oldFrameH = m_pfrm->twHeight();
    // The page counts as fitted when its width equals the frame width it had before this layout.
    const bool wasFitted = oldFrameW > 0 && PG()->twWidth() == oldFrameW;
    const double oldLayoutW = m_pfrm->layoutTwWidth();
    m_pfrm->setTwipGeometry(l.pfrm.x(), l.pfrm.y(), l.pfrm.width(), l.pfrm.height());
    // The zoom, the printer's font fitting and the sizes written back into the rows rest on the
    // frame of the window laid out over the screen, whatever size the window has now.
    m_pfrm->setLayoutTwWidth(screenFrameWidth(d));
    // The bars take the rectangles computed for them; HS gets the full width and kHsHeight.
    m_phs->setGeometry(pxRect(l.phs, m_tpp));
    m_vs->setGeometry(pxRect(l.vs, m_tpp));
    m_hs->setGeometry(pxRect(QRect(0, l.hs.y(), l.hs.width(), kHsHeight), m_tpp));
    m_vs->raise();
    // Before the first format has loaded there is no page to refit.
    if (!m_loaded)
        return;
    // A page that filled the frame's width keeps filling it when the frame changes, zoomed
    // below or above 1; on another screen its fields are made again at the new zoom. Any other
    // page keeps its size, its bars set for the frame it has now.
    bool rebuilt = false;
    // E.g. a fitted 9000-twip page in a frame that grows to 10000 twips is zoomed by
    // FitWidthStep(9000, 10000); ZoomPage reports whether it remade the fields.
    if (wasFitted && l.pfrm.width() != oldFrameW)
        rebuilt = page::ZoomPage(*this, page::FitWidthStep(PG()->twWidth(), l.pfrm.width()));
    else if (PG()->twWidth() > 0 && (l.pfrm.width() != oldFrameW || l.pfrm.height() != oldFrameH))
        m_pfrm->applyPlacement(
            page::PlanFrameResize(m_pfrm->placement(), m_pfrm->twWidth(), m_pfrm->twHeight()));
    // When the full-screen frame width changed and the page was not remade, it is rescaled to the
    // new width.
    if (!rebuilt && m_pfrm->layoutTwWidth() != oldLayoutW)
        page::RescalePage(*this);
}

// Lays out the print tab again on resizes and layout requests; the event is always passed on and
// never consumed.
bool MainWindow::eventFilter(QObject *watched, QEvent *e)
{
    // A viewport resize or a new size of FRM(1)'s texts changes both PIC(0)'s size and the band.
    if ((watched == m_printPage->viewport() && e->type() == QEvent::Resize) ||
        (watched == m_frm[1] && e->type() == QEvent::LayoutRequest)) {
        fitPrintPage();
        layoutPrintTab();
    } else if (watched == m_pic[0] && e->type() == QEvent::Resize) {
        // A resize of PIC(0) alone, including one made by fitPrintPage, only needs a new layout.
        layoutPrintTab();
    }
    return QMainWindow::eventFilter(watched, e);
}

// Keeps the tab control and LBL sized to the window.
void MainWindow::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    layoutWindowContents();
}

// The first show queues the load; later shows, or shows after the load or the unload, do nothing.
void MainWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_loaded || m_unloaded)
        return;
    layoutWindowContents();
    // This flag tells closeEvent that a load is queued and must finish before the window closes.
    m_loadScheduled = true;
    // A zero-length timer runs the load after the show has been handled, once the window has its
    // frame and size.
    QTimer::singleShot(0, this, [this] { formLoadAfterShow(); });
}

// Opens the format used last; a second call, or one after the unload, returns at once.
void MainWindow::formLoadAfterShow()
{
    if (m_loaded || m_unloaded)
        return;
    // The print tab is laid out first, so the page frame has its size when the format opens.
    layoutPrintTab();
    // The caption set from this name also writes the name into the context.
    const QString name = store::LoadFmtState(*m_ctx);
    m_lfmt[0]->setCaption(name);
    OpenFmt(name, true);
    // Set only after OpenFmt has returned, so a close during the load keeps waiting.
    m_loaded = true;
    emit loadFinished();
    // A close that arrived during the load is carried out now.
    if (m_closePending)
        close();
}

// Called when the route goes idle or the catalogue's request ends.
void MainWindow::closeIfPending()
{
    // The close goes ahead only if one is waiting and the load has finished or was never queued.
    if (m_closePending && (m_loaded || !m_loadScheduled))
        close();
}

// store::OpenFmt takes the name by non-const reference, so it gets a copy; any change it makes to
// the name is not passed back.
void MainWindow::OpenFmt(const QString &name, bool force)
{
    QString chosen = name;
    store::OpenFmt(*m_fmtCmds, chosen, force);
}

// Stores the five option values, each followed by the separator, as one settings string; returns
// whether the save succeeded.
bool MainWindow::SaveSoftSet()
{
    QString s;
    for (int i = 0; i < 5; ++i)
        s += QString::number(m_ctx->O2(i)) + QString::fromUtf16(store::kStateSeparator);
    return store::SaveRegStr(QStringLiteral("KVRTM"), QStringLiteral("Validate"),
                             QStringLiteral("DefaultSoftSet"), s);
}

void MainWindow::formUnload()
{
    // Runs once: a later close or a second call does nothing.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // What the user leaves behind is saved; a save that fails is said, not lost unnoticed.
    QStringList failed;
    const QString name = m_ctx->FormatName();
    // The current page's record is saved only when a format is named and a field registry is
    // attached.
    if (!name.isEmpty() && m_ctx->Fields() && !store::SaveDefaultRecord(*m_ctx, name))
        failed << QStringLiteral("当前单据的内容");
    if (!SaveSoftSet())
        failed << QStringLiteral("选项设置");
    if (!store::SaveFmtState(*m_ctx, QString()))
        failed << QStringLiteral("当前格式和选项");
    // All failures go into one error message, followed by the database's last error when there is
    // one.
    if (!failed.isEmpty()) {
        const QString why = store::Db::Main().LastError();
        store::ReportMessage(QStringLiteral("退出时无法保存") + failed.join(QStringLiteral("、")) +
                                 QStringLiteral("！") + (why.isEmpty() ? QString() : u'\n' + why),
                             store::MsgKind::Error);
    }
    // The pop-up menus are released before unloaded is emitted.
    m_menus.reset();
    emit unloaded();
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // A close that comes while the page is still being loaded waits for the load: saving a
    // half-loaded page would overwrite the format's stored values with a part of them.
    if (m_loadScheduled && !m_loaded && !m_unloaded) {
        m_closePending = true;
        e->ignore();
        return;
    }
    // So does a close that comes while a command runs (a termination request while a print
    // waits for its pages) or the catalogue, a window of ours, waits for its server: the window,
    // and what the command holds of it, stay until the command has returned.
    library::FmtDown *catalogue = library::FmtDown::Open();
    // UniqueConnection keeps repeated close attempts from adding the same connection twice; the
    // queued call runs after the catalogue's signal has been handled.
    if ((m_route->Running() || (catalogue && catalogue->Busy())) && !m_unloaded) {
        m_closePending = true;
        if (catalogue)
            connect(catalogue, &library::FmtDown::requestEnded, this, &MainWindow::closeIfPending,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        e->ignore();
        return;
    }
    // What is being typed is kept as leaving the field keeps it; a field that refuses to be left
    // keeps the window open.
    if (!m_unloaded && !m_route->FinishEdit()) {
        // A field that refuses to be left keeps the window open, and nothing is saved.
        e->ignore();
        return;
    }
    // Reached only when no load or command is pending and the typing has been finished.
    formUnload();
    e->accept();
    // Closing the main window ends the program, whatever other windows are still open.
    QCoreApplication::quit();
}

page::PageFrame &MainWindow::pageFrame()
{
    return *m_pfrm;
}
store::AppContext &MainWindow::context()
{
    return *m_ctx;
}
// nullptr until the batch grid has been built.
store::FlexGridModel *MainWindow::batchGrid()
{
    return m_msf[1] ? &m_msf[1]->Model() : nullptr;
}

// Does nothing before the Printing part exists.
void MainWindow::resetBatchNav(store::FlexGridModel &grid)
{
    if (m_printing)
        m_printing->batchNav().InitBatchNav(grid);
}

void MainWindow::showBatchGrid()
{
    if (m_msf[1])
        m_msf[1]->setVisible(true);
}

void MainWindow::closeFieldDialogs()
{
    if (m_dialogs)
        m_dialogs->CloseAll();
}

void MainWindow::reloadFields()
{
    if (m_fields)
        m_fields->ReloadFields(false);
}

// Collects the value of each field of kinds 0 to 2, keyed by field index; gaps in an index range
// are skipped.
page::FieldValues MainWindow::saveFieldValues()
{
    page::FieldValues v;
    if (!m_fields)
        return v;
    // Each kind's fields are read from its first to its last index.
    for (int kind = 0; kind <= 2; ++kind)
        for (int i = m_fields->FirstCtlIdx(kind); i <= m_fields->LastCtlIdx(kind); ++i)
            if (const page::PageField *f = m_fields->GetCtlByIdx(i))
                v[i] = page::GetCtlValue(f);
    return v;
}

// Puts saved values back by field index; indexes with no field now are skipped.
void MainWindow::restoreFieldValues(const page::FieldValues &values)
{
    if (!m_fields)
        return;
    for (const auto &[index, value] : values) {
        page::PageField *f = m_fields->GetCtlByIdx(index);
        if (!f)
            continue;
        // An empty picture value leaves the field's content as it is.
        if (f->Kind() == page::FieldKind::Picture) {
            // Every content comes back, barcodes included (the original kept only pictures
            // whose file exists, and lost the barcodes).
            if (!value.isEmpty())
                page::SetPicCtlContent(static_cast<page::PictureField &>(*f), value);
        } else {
            // Text values are set using the context's line-break string.
            page::SetCtlValue(f, value, m_ctx->CrlfChr(), false);
        }
    }
}

// Creates and shows a main window that deletes itself when closed; the caller gets a pointer but
// does not own the window.
QWidget *ShowMainWindow()
{
    auto *w = new MainWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

} // namespace mainwin

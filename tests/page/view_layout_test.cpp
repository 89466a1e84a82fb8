#include "page/pageviewlayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace page;

TEST(MainLayout, ScreenWithBottomTaskbar)
{
    const QSize screen(1024, 768);
    const QRect work(0, 0, 1024, 738); // 30 px taskbar at the bottom
    EXPECT_EQ(TaskbarHeightTw(768, work, 15), 450);
    MainLayoutDesign d;
    d.phsHeight = 255;
    const MainLayout l = computeMainLayout(screen, work, 15, d);
    EXPECT_EQ(l.main, QRect(0, 0, 15360, 11070));
    EXPECT_EQ(l.sst.size(), QSize(15280, 10070));
    EXPECT_EQ(l.pic, QRect(0, 330, 15280, 9740));
    EXPECT_EQ(l.pfrm.top(), 1020);
    EXPECT_EQ(l.pfrm.width(), 15280 - d.vsWidth);
    EXPECT_EQ(l.pfrm.height(), 9740 - 1020 - 255);
    EXPECT_EQ(l.phs.top(), 9740 - 255 - 15);
    EXPECT_EQ(l.phs.width(), l.pfrm.width());
    EXPECT_EQ(l.vs.left(), 15000);
    EXPECT_EQ(l.vs.top(), 1020);
    EXPECT_EQ(l.vs.height(), 9740 - 1020 - 20);
    EXPECT_EQ(l.hs.width(), 15250);
    EXPECT_EQ(l.lbl.left(), 20);
    EXPECT_EQ(l.lbl.width(), 15240);
    EXPECT_EQ(l.lbl.top(), 10070 + 20);
    EXPECT_EQ(l.frm1.width(), 15280 - d.frm1Left - 30);
    // The window fills the work area: centring leaves it at the top-left corner.
    EXPECT_EQ(CenterFormPos(screen, work, 15, 15360, 11070), QPoint(0, 0));
    EXPECT_EQ(CenterFormPos(screen, work, 15, 6000, 3000).x(), 4680);
    EXPECT_EQ(CenterFormPos(screen, work, 15, 6000, 3000).y(), (11520 - 3000 - 450) / 2);
}

TEST(MainLayout, TaskbarOnOtherEdges)
{
    // Left, top and right panels leave the screen's bottom to the work area.
    for (const QRect &work : {QRect(40, 0, 984, 768), QRect(0, 27, 1024, 741),
                              QRect(0, 0, 990, 768)}) {
        EXPECT_EQ(TaskbarHeightTw(768, work, 15), 0);
        EXPECT_EQ(computeMainLayout(QSize(1024, 768), work, 15).main.height(), 11520);
    }
    // A top panel: the dialog is centred below it, not over it.
    EXPECT_EQ(CenterFormPos(QSize(1024, 768), QRect(0, 27, 1024, 741), 15, 6000, 3000).y(),
              27 * 15 + (741 * 15 - 3000) / 2);
}

TEST(MainLayout, UnknownWorkAreaIsNoTaskbar)
{
    EXPECT_EQ(TaskbarHeightTw(768, QRect(), 15), 0);
    EXPECT_EQ(computeMainLayout(QSize(1024, 768), QRect(), 15).main.height(), 11520);
}

namespace {

// The band's blocks as the main window has them: zoom buttons, print buttons, options, and the
// frame with slip size, margins and format name (rows beside the names, or above them).
std::vector<BandBlock> MainBand()
{
    return {{{QSize(1530, 660)}},
            {{QSize(1110, 540)}},
            {{QSize(4920, 930)}},
            {{QSize(6900, 720), QSize(4500, 1425)}, true}};
}

} // namespace

TEST(MainLayout, BandInOneRowWhereItFits)
{
    const BandPlacement b = FlowBand(23970, MainBand());
    EXPECT_EQ(b.rects[0], QRect(60, 135, 1530, 660));
    EXPECT_EQ(b.rects[1], QRect(1650, 195, 1110, 540));
    EXPECT_EQ(b.rects[2], QRect(2820, 0, 4920, 930));
    EXPECT_EQ(b.rects[3], QRect(7800, 105, 23970 - 30 - 7800, 720));
    EXPECT_EQ(b.shapes[3], 0);
    EXPECT_EQ(b.height, 930);
    MainLayoutDesign d;
    d.bandHeight = b.height;
    MainLayout l;
    computeTabPageLayout(l, 23970, 14000, 23970, d);
    EXPECT_EQ(l.hs.top(), 960);
    EXPECT_EQ(l.pfrm.top(), 1230);
    EXPECT_EQ(l.vs.top(), 1230);
}

TEST(MainLayout, BandWrapsInANarrowTabPage)
{
    // 800 pixels: the frame goes under the options, in its wide shape.
    BandPlacement b = FlowBand(11850, MainBand());
    EXPECT_EQ(b.rects[2].topLeft(), QPoint(2820, 0));
    EXPECT_EQ(b.rects[3], QRect(60, 960, 11850 - 90, 720));
    EXPECT_EQ(b.shapes[3], 0);
    EXPECT_EQ(b.height, 960 + 720);
    // 420 pixels: the options under the buttons, the frame under them in its narrow shape.
    b = FlowBand(6150, MainBand());
    EXPECT_EQ(b.rects[2].topLeft(), QPoint(60, 690));
    EXPECT_EQ(b.rects[3], QRect(60, 690 + 930 + 30, 6150 - 90, 1425));
    EXPECT_EQ(b.shapes[3], 1);
    EXPECT_EQ(b.height, 690 + 930 + 30 + 1425);
    // Narrower than any shape: alone in its row, in its narrowest.
    b = FlowBand(3000, MainBand());
    EXPECT_EQ(b.rects[3].x(), 60);
    EXPECT_EQ(b.rects[3].width(), 4500);
    EXPECT_EQ(b.shapes[3], 1);
}

// The band's rule on random blocks and widths: blocks never overlap, lie within the width unless
// alone in a row where none of their shapes fits, take the first shape that fits where they
// stand, and start a row only when none fits at the end of the row before.
TEST(MainLayout, BandRuleOnRandomBlocks)
{
    std::mt19937 rng(58);
    std::uniform_int_distribution<int> len(200, 9000);
    for (int run = 0; run < 2000; ++run) {
        std::vector<BandBlock> blocks(size_t(1 + rng() % 6));
        for (BandBlock &b : blocks) {
            b.shapes.resize(size_t(rng() % 3));
            for (QSize &s : b.shapes)
                s = QSize(len(rng), len(rng) / 4);
            b.fill = rng() % 4 == 0;
        }
        const int width = len(rng) * 2;
        const BandPlacement p = FlowBand(width, blocks);
        ASSERT_EQ(p.rects.size(), blocks.size());
        int rowEnd = 0; // where the row before the current block ends (x of the next block)
        int rowTop = -1;
        int bottom = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const BandBlock &b = blocks[i];
            const QRect r = p.rects[i];
            if (b.shapes.empty()) {
                EXPECT_TRUE(r.isNull());
                continue;
            }
            const int shape = p.shapes[i];
            ASSERT_GE(shape, 0);
            const QSize s = b.shapes[size_t(shape)];
            EXPECT_EQ(r.height(), s.height());
            EXPECT_TRUE(b.fill ? r.width() >= s.width() : r.width() == s.width());
            const auto firstFitting = [&](int room) {
                for (size_t k = 0; k < b.shapes.size(); ++k)
                    if (b.shapes[k].width() <= room)
                        return int(k);
                return -1;
            };
            const bool newRow = r.x() == 60 && rowTop >= 0;
            if (newRow)
                EXPECT_EQ(firstFitting(width - 30 - rowEnd), -1) << run;
            const int fits = firstFitting(width - 30 - r.x());
            if (fits >= 0)
                EXPECT_EQ(shape, fits) << run;
            else
                EXPECT_EQ(r.x(), 60) << run;
            if (fits >= 0)
                EXPECT_LE(r.right(), width - 31) << run;
            rowEnd = r.right() + 1 + 60;
            rowTop = r.y();
            bottom = std::max(bottom, r.bottom() + 1);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(p.rects[j])) << run;
        }
        EXPECT_EQ(p.height, bottom) << run;
    }
}

#pragma once
// Placement of the main window over the screen's work area and of the page frame, its scroll
// bars and the frames around it, in twips; and centring of windows above the taskbar.

#include <QRect>

#include <vector>

class QWidget;

namespace page {

// Design sizes the layout reads from controls it does not place itself (twips).
struct MainLayoutDesign
{
    int sstTop = 0;     // tab control's top in the window
    int vsWidth = 240;  // page scroll bars' thickness
    int phsHeight = 240;
    // The band at the top of the first tab page (zoom and print buttons, options, the frame
    // with slip size, margins and format name): one row of 720 twips when the tab page is wide
    // enough, more rows when not. The batch records bar lies under it, then the page frame and
    // its vertical bar.
    int bandHeight = 720;
    int frm1Left = 7800; // frame with slip size, margins and format name
    int hsTop() const { return bandHeight + 30; }
    int pageTop() const { return bandHeight + 300; }
};

// A block of the band: the shapes it can take (least sizes, twips, the preferred first), and
// whether it fills the rest of its row.
struct BandBlock
{
    std::vector<QSize> shapes;
    bool fill = false;
};

struct BandPlacement
{
    std::vector<QRect> rects; // per block, twips in the tab page (empty for a block without shape)
    std::vector<int> shapes;  // the shape each block took
    int height = 0;           // of the band
};

// The band's blocks left to right from 60 twips on, 60 apart, each in the first of its shapes
// that fits beside the blocks before it, 30 twips short of width. A block that fits in none
// starts a new row 30 below the tallest block of the row, in the first shape that fits there
// (its narrowest when none does). A filling block takes the rest of its row. Blocks are centred
// on their row's height. Wide enough, the blocks take the places of the one-row design.
BandPlacement FlowBand(int width, const std::vector<BandBlock> &blocks);

struct MainLayout
{
    QRect main; // the window, outer size
    QRect sst;  // tab control, in the window's client area
    QRect pic;  // every tab page (PIC(0) and the others), in the tab control
    QRect pfrm; // page frame, in the tab page
    QRect hs;   // batch records bar (only its width is set here)
    QRect phs;
    QRect vs;
    QRect lbl;  // label under the tab control (only Left, Width and Top)
    QRect frm1; // only its width (and Left from the design)
};

// Height in twips of the screen strip below the work area; 0 for a taskbar on another edge, and
// also when the work area is unknown (empty).
int TaskbarHeightTw(int screenHeightPx, const QRect &workAreaPx, int tpp);

// The layout for a screen of screenPx pixels with the given work area, tpp twips per pixel.
MainLayout computeMainLayout(const QSize &screenPx, const QRect &workAreaPx, int tpp,
                             const MainLayoutDesign &design = {});

// The tab page's own controls for a tab page of picW x picH twips (part of computeMainLayout,
// also used when the window is resized).
void computeTabPageLayout(MainLayout &l, int picW, int picH, int sstW,
                          const MainLayoutDesign &design);

// Top-left corner (twips) that centres a w x h window in the space above the taskbar.
QPoint CenterFormPos(const QSize &screenPx, const QRect &workAreaPx, int tpp, int w, int h);

// Twips per pixel of the primary screen (15 at 96 dpi).
int ScreenTpp();
int GetTaskbarHeight();
// Moves a window to the centre of the primary screen's work area: its outer frame, title bar
// included, is what is centred, again once the window manager has framed the window.
void CenterForm(QWidget *w);
// Lays a window's outer frame (title bar and borders included) over frame, in screen pixels. The
// frame's size is known only once the window manager has framed the shown window: until then
// the inner area takes the rectangle, and the window is fitted again as soon as it is framed.
void PlaceFrame(QWidget *w, const QRect &frame);

} // namespace page

/*
 * Plans the page's size, position and scroll bars in twips, without touching widgets. barFor turns
 * a page extent and its current offset into a bar, ScrollOffset turns a bar value back into an
 * offset, and PlaceByBars applies both bars. The fit, zoom and frame-resize plans end by placing
 * the page through its bars, so the page's offset lands on a bar step.
 */
#include "page/zoom.h"

#include "store/core/vb.h"

#include <algorithm>
#include <cmath>

namespace page {

namespace {

double wholeTwips(double v) { return store::RoundEven(v); }

// A page that fits its frame gets a disabled bar at 0. Otherwise the share already scrolled is
// mapped onto the bar's range: page 3000, frame 2000, offset -600 gives overflow 1000, max 5 and
// value 3.
BarState barFor(double pageExtent, double frameExtent, double shownFrom)
{
    BarState b;
    if (!(pageExtent > frameExtent))
        return b;
    b.enabled = true;
    b.max = ScrollMaxFor(pageExtent, frameExtent);
    const double overflow = pageExtent - frameExtent;
    const double v = store::RoundEven(std::abs(shownFrom) / overflow * b.max);
    b.value = int(std::clamp(v, 0.0, double(b.max)));
    return b;
}

} // namespace

// The step that makes the page exactly as wide as the frame: a page of 4000 in a frame of 3000
// gives -0.25, and 4000 × 0.75 = 3000. A page of no width gives 0.
double FitWidthStep(double pageW, double frameW)
{
    if (!(pageW > 0))
        return 0;
    return -(pageW - frameW) / pageW;
}

int ScrollMaxFor(double pageExtent, double frameExtent)
{
    if (!(pageExtent > frameExtent) || !(pageExtent > 0))
        return 0;
    return 5 * int(store::RoundEven((pageExtent - frameExtent) / pageExtent + 0.999));
}

double ScrollOffset(double pageExtent, double frameExtent, int value, int max)
{
    if (!(pageExtent > frameExtent) || max <= 0)
        return 0;
    const int v = std::clamp(value, 0, max);
    // Value 3 of max 5 with an overflow of 1000 gives -600; values outside 0..max are clamped
    // first.
    return wholeTwips(-(pageExtent - frameExtent) * v / max);
}

PagePlacement PlaceByBars(PagePlacement p, double frameW, double frameH)
{
    p.top = p.vs.enabled ? ScrollOffset(p.height, frameH, p.vs.value, p.vs.max) : 0;
    p.left = p.phs.enabled ? ScrollOffset(p.width, frameW, p.phs.value, p.phs.max) : 0;
    return p;
}

// The bars are rebuilt from the current offsets, then the page is placed on their steps.
PagePlacement PlanFrameResize(const PagePlacement &cur, double frameW, double frameH)
{
    PagePlacement p = cur;
    p.vs = barFor(p.height, frameH, p.top);
    p.phs = barFor(p.width, frameW, p.left);
    return PlaceByBars(p, frameW, frameH);
}

std::optional<PagePlacement> PlanFitPage(double frameW, double frameH, double widthMM,
                                         double heightMM)
{
    if (!(widthMM > 0) || !(heightMM > 0) || !std::isfinite(widthMM) ||
        !std::isfinite(heightMM) || !(frameW > 0))
        return std::nullopt;
    const double ratio = widthMM / heightMM;
    PagePlacement p;
    p.width = wholeTwips(frameW);
    // Frame 6000 with a 210 × 297 mm slip gives a height of 8486.
    p.height = wholeTwips(p.width / ratio);
    // Rejects a slip so tall for its width that the page would be under 1 twip high.
    if (!(p.height >= 1))
        return std::nullopt;
    p.vs.enabled = p.height > frameH;
    p.vs.max = p.vs.enabled ? ScrollMaxFor(p.height, frameH) : 0;
    return p;
}

std::optional<PagePlacement> PlanZoomPage(const PagePlacement &cur, double frameW, double frameH,
                                          double zoom, double ratio)
{
    // The zoom must make 1 + zoom positive; -1 or less would give a page with no width.
    if (!(cur.width > 0) || !(cur.height > 0) || !(frameW > 0) || !std::isfinite(zoom) ||
        !(1 + zoom > 0))
        return std::nullopt;
    const double minW = wholeTwips(frameW * kMinPageZoom);
    const double maxW = wholeTwips(frameW * kMaxPageZoom);
    double w = wholeTwips(cur.width * (1 + zoom));
    // Frame 4000 allows widths 1000 to 32000: a width of 30000 zoomed by 0.1 is cut to 32000, and
    // a further click in from 32000 gives nothing.
    if (zoom > 0 && cur.width >= maxW)
        return std::nullopt;
    if (zoom < 0 && cur.width <= minW)
        return std::nullopt;
    w = std::clamp(w, minW, maxW);
    if (w == cur.width)
        return std::nullopt;
    // With no slip ratio, the page keeps its current proportions.
    const double shape = ratio > 0 ? ratio : cur.width / cur.height;
    const double h = std::max(1.0, wholeTwips(w / shape));

    // Offsets carry over as shares of the old size: a top of -600 on a height of 3000 becomes -0.2
    // of the new height before the bars round it to a step.
    const double topRatio = cur.top / cur.height;
    const double leftRatio = cur.left / cur.width;
    PagePlacement p;
    p.width = w;
    p.height = h;
    p.vs = barFor(h, frameH, topRatio * h);
    p.phs = barFor(w, frameW, leftRatio * w);
    return PlaceByBars(p, frameW, frameH);
}

} // namespace page

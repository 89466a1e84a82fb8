/*
 * Applies the zoom plans to the page frame. FitPagePic places the page and redraws without
 * rebuilding its fields. ZoomPage and RescalePage go through rebuildPage, which hides the page,
 * saves the field values, applies the placement, publishes the widths, reloads the fields, calls
 * O2_Click(0) and then O2_Click(4), restores the values and shows the page again. publishWidths
 * runs after placement and before reloadFields.
 */
#include "page/zoompage.h"

#include "page/pageview.h"
#include "page/pageviewhost.h"
#include "page/zoom.h"
#include "store/model/context.h"

#include <functional>

namespace page {

namespace {

void publishWidths(PageHost &host)
{
    PageFrame &f = host.pageFrame();
    host.context().SetPageWidths(f.page()->twWidth(), f.layoutTwWidth());
}

// The page hidden while its fields are made again at its scale (after place, when given), their
// values kept, and redrawn.
void rebuildPage(PageHost &host, const std::function<void()> &place)
{
    PageFrame &f = host.pageFrame();
    PageView *pg = f.page();
    pg->setVisible(false);
    const FieldValues values = host.saveFieldValues();
    if (place)
        place();
    publishWidths(host);
    host.reloadFields();
    host.O2_Click(0);
    host.O2_Click(4);
    host.restoreFieldValues(values);
    pg->setVisible(true);
}

} // namespace

bool FitPagePic(PageHost &host, double widthMM, double heightMM)
{
    PageFrame &f = host.pageFrame();
    const auto plan = PlanFitPage(f.twWidth(), f.twHeight(), widthMM, heightMM);
    if (!plan)
        return false;
    // The slip's ratio is kept so that later zooms keep the slip's shape.
    f.setSlipRatio(widthMM / heightMM);
    f.applyPlacement(*plan);
    publishWidths(host);
    host.O2_Click(0);
    host.O2_Click(4);
    return true;
}

bool ZoomPage(PageHost &host, double zoom)
{
    PageFrame &f = host.pageFrame();
    const auto plan = PlanZoomPage(f.placement(), f.twWidth(), f.twHeight(), zoom, f.slipRatio());
    if (!plan)
        return false;
    rebuildPage(host, [&] { f.applyPlacement(*plan); });
    return true;
}

void RescalePage(PageHost &host)
{
    // A page with no width yet is left alone.
    if (!(host.pageFrame().page()->twWidth() > 0))
        return;
    rebuildPage(host, {});
}

bool ZoomButton(PageHost &host, int index)
{
    PageFrame &f = host.pageFrame();
    switch (index) {
    case 0:
        return ZoomPage(host, kZoomInStep);
    case 1:
        return ZoomPage(host, kZoomOutStep);
    case 2:
        // The fit-width step is still held to the zoom bounds by PlanZoomPage.
        return ZoomPage(host, FitWidthStep(f.page()->twWidth(), f.twWidth()));
    default:
        return false;
    }
}

} // namespace page

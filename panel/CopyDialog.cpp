// The COPY VCO + VCF + VCA dialog.
// (First cut: the button; the dialog itself comes next.)
#include "panel/CopyDialog.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawCopyDialog(juce::Graphics& g)
{
    drawTopBarButton(g, topBarPopupButton(layout.width, copyButtonOffset), "COPY",
                     copyDialog.open ? 0xff5a91dc : topBarIdle, 11.0f);
}

bool FrontPanel::clickCopyDialog(juce::Point<int> p)
{
    return topBarPopupButton(layout.width, copyButtonOffset).contains(p);
}

} // namespace talvane::panel

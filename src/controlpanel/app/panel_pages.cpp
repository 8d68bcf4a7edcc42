/*
 * Creates the setting page's three sub-pages, each placed over the rectangle of that page's
 * sub-page area placeholder.
 */
#include "controlpanel/app/panel_pages.h"

#include "controlpanel/app/panel_ids.h"

namespace controlpanel::app {

void CSettingDlg::CreatePages() {
    const RECT area = PlaceholderRect(*this, kSubPageAreaControl);
    CreatePage(modePage, area);
    CreatePage(optionPage, area);
    CreatePage(soundPage, area);
}

}  // namespace controlpanel::app

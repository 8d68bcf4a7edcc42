#include "controlpanel/app/panel_pages.h"

namespace controlpanel::app {

void CSettingDlg::CreatePages() {
    const RECT area = PlaceholderRect(*this, 1020);
    CreatePage(modePage, area);
    CreatePage(optionPage, area);
    CreatePage(soundPage, area);
}

}  // namespace controlpanel::app

// The document windows' menus: the context submenus that the score window
// and the scanned-image window install with their bars, and the bar
// changes of their activation. Main thread only.
#ifndef TALLOWMERE_UI_WINDOWMENUS_H
#define TALLOWMERE_UI_WINDOWMENUS_H

#include <cstdint>

#include "platform/Menu.h"

// The bars: the start-up state, the score window's, the scanned-image
// window's.
constexpr int16_t kStartBar = 166, kScoreBar = 167, kScannedBar = 168;

// The submenus, null while not installed.
extern MenuRef createKeysigMenu, createKeysigMajMenu, createKeysigMinMenu, createBarrestMenu,
    createBarlineMenu, createTextMenu, createLineMenu, outputPlayEspressivoMenu,
    outputPlaySwingMenu, fileSendToMenu, zoomMenu, crossstaffMenu;

// 167: the score window's twelve submenus; 168: the scanned-image
// window's zoom menu; any other id nothing.
void GetSubMenus(int16_t menuId);
void DeleteSubMenus(int16_t menuId);

// The recent-file counters of the three file menus.
extern int32_t nInitRecentItems, nOutputRecentItems, nScannedRecentItems;

// The start-up menus again (a document window was deactivated in favour
// of something that is not a modal dialog): bar 166, its counter 0, the
// commands that need a document off, the toolbar item ticked.
void InstallStartMenus();

#endif

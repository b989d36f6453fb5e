// The menu model shown by the display: every change of the installed bar
// or of one of its menus goes to the display's bar, and what the user does
// there comes back as the application's menu and command events. Main
// thread only.
#ifndef TALLOWMERE_UI_MENUBARVIEW_H
#define TALLOWMERE_UI_MENUBARVIEW_H

#include <cstdint>

#include "host/MenuBar.h"
#include "platform/Menu.h"

// Follows the menu model from now on (the display's bar shows the bar
// installed) and turns the display's answers into events: opening a menu
// sends 'menu' 4 and 9, closing it 'menu' 5, choosing an item 'cmds' 1.
void InstallMenuBarView();
// The display's description of menu `id` as the model holds it.
host::MenuView MenuViewOf(const Menu& menu);
// Shows `menu` (with its submenus) at the global point (left, top), with
// item `popUpItem` under the pointer, and waits: (menu id << 16) | item of
// the item chosen, 0 when dismissed (headless at once).
int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem);

#endif

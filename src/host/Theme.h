// The display's theme drawing: frames, separators, edit and list frames,
// focus rings and list headers drawn into a port the way the desktop's
// theme draws its own.
//
// The display layer installs a drawer; headless there is none and the
// callers draw their own plain forms.
#ifndef TALLOWMERE_HOST_THEME_H
#define TALLOWMERE_HOST_THEME_H

#include <functional>

#include "host/Port.h"

namespace host {

enum class ThemePart {
  PrimaryGroup,    // a group box
  SecondaryGroup,  // a group box inside another
  Separator,       // a line across the top of the rectangle
  DialogFrame,     // the frame of a modeless dialog around the rectangle
  EditTextFrame,   // the frame of an edit item
  FocusRing,       // the keyboard focus ring around the rectangle
  ListBoxFrame,    // the frame of a list
  ListHeader,      // the header band of a list view
};

using ThemeDrawer = std::function<bool(Port& port, ThemePart part, const PortRect& r, bool active)>;
void SetThemeDrawer(ThemeDrawer drawer);

// Draws `part` in `r` (right and bottom exclusive) into the port with the
// display's theme, inactive parts dimmed. False, with nothing drawn, when no
// theme is installed.
bool DrawThemePart(Port& port, ThemePart part, const PortRect& r, bool active);

}  // namespace host

#endif

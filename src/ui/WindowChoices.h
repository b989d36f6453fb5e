// The user's choices that the document windows read, declared once with
// their stored keys and their defaults, for the preferences store to load
// and save. The globals themselves live with the code that reads them
// most; the three new here belong to the windows. Main thread only.
#ifndef TALLOWMERE_UI_WINDOWCHOICES_H
#define TALLOWMERE_UI_WINDOWCHOICES_H

#include <cstdint>
#include <vector>

// Whether the keypad palette and the detail window are shown, and whether
// the floating windows are translucent.
extern bool ViewPalette, ViewFullDetail, TranslucentWindows;

enum class ChoiceKind {
  YesNo,   // stored "True" / "False"; `target` is a bool
  Int32,   // stored as a number; `target` an int32_t
  UInt32,  // stored as a number; `target` a uint32_t
  Byte,    // stored as a number; `target` a uint8_t
};
struct WindowChoice {
  const char16_t* key;  // the store's key, exactly
  ChoiceKind kind;
  int32_t defaultValue;  // 1 / 0 for yes/no
  void* target;
};
// In the order the store reads them. "Use Q4 Keypad" defaults as
// SetWindowChoiceDefaults says, not as its row.
const std::vector<WindowChoice>& WindowChoices();
// Sets every window choice to its default; the keypad layout follows the
// partner guitar program when it is installed and the partner notation
// program is not.
void SetWindowChoiceDefaults(bool q4Installed, bool cantavelInstalled);
// Sets a choice's global from a stored value (yes/no: non-zero is on).
void SetWindowChoice(const WindowChoice& choice, int32_t value);
int32_t WindowChoiceValue(const WindowChoice& choice);

#endif

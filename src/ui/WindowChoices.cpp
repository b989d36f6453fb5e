/*
 * Ties each named window choice to the variable it sets, along with its kind and default. The
 * table points straight at globals, so a value stored through SetWindowChoice is in the variable
 * at once and WindowChoiceValue reads back its present state. Both functions cast the untyped
 * pointer by the entry's kind, so the kind must match the type of the variable pointed at.
 */
#include "ui/WindowChoices.h"

#include "platform/WindowLayer.h"
#include "rendering/EditorState.h"
#include "rendering/PageImageAA.h"
#include "rendering/ScoreRenderer.h"

bool ViewPalette = true, ViewFullDetail = true, TranslucentWindows = true;

const std::vector<WindowChoice>& WindowChoices() {
  static const std::vector<WindowChoice> choices = {
      {u"Detail width", ChoiceKind::UInt32, 132, &detailToolWin.width},
      {u"Detail height", ChoiceKind::UInt32, 194, &detailToolWin.height},
      {u"Show bad timing", ChoiceKind::YesNo, 1, &DrawBeatCount},
      {u"Show attachment", ChoiceKind::YesNo, 1, &DrawAttachment},
      {u"Show voice numbers", ChoiceKind::YesNo, 1, &ShowChannels},
      {u"Shade unhighlighted music", ChoiceKind::YesNo, 1, &ShadeUnhighlightedObjects},
      {u"Translucent Windows", ChoiceKind::YesNo, 1, &TranslucentWindows},
      {u"View toolbar", ChoiceKind::YesNo, 1, &ViewToolbar},
      {u"View palette", ChoiceKind::YesNo, 1, &ViewPalette},
      {u"View full detail", ChoiceKind::YesNo, 1, &ViewFullDetail},
      {u"Detail x-offset", ChoiceKind::Int32, -16, &detailToolWin.xoffset},
      {u"Detail y-offset", ChoiceKind::Int32, 0, &detailToolWin.yoffset},
      {u"Palette x-offset", ChoiceKind::Int32, -16, &paletteToolWin.xoffset},
      {u"Palette y-offset", ChoiceKind::Int32, -16, &paletteToolWin.yoffset},
      {u"Detail anchor", ChoiceKind::Byte, 1, &detailToolWin.corner},
      {u"Palette anchor", ChoiceKind::Byte, 3, &paletteToolWin.corner},
      {u"Use Q4 Keypad", ChoiceKind::YesNo, 0, &UseQ4KeyPad},
  };
  return choices;
}

// The value is narrowed to the target's type: a nonzero value becomes true for a YesNo, and a Byte
// keeps the low eight bits, so 257 is stored as 1.
void SetWindowChoice(const WindowChoice& c, int32_t value) {
  switch (c.kind) {
    case ChoiceKind::YesNo: *static_cast<bool*>(c.target) = value != 0; break;
    case ChoiceKind::Int32: *static_cast<int32_t*>(c.target) = value; break;
    case ChoiceKind::UInt32: *static_cast<uint32_t*>(c.target) = uint32_t(value); break;
    case ChoiceKind::Byte: *static_cast<uint8_t*>(c.target) = uint8_t(value); break;
  }
}

int32_t WindowChoiceValue(const WindowChoice& c) {
  switch (c.kind) {
    case ChoiceKind::YesNo: return *static_cast<bool*>(c.target) ? 1 : 0;
    case ChoiceKind::Int32: return *static_cast<int32_t*>(c.target);
    case ChoiceKind::UInt32: return int32_t(*static_cast<uint32_t*>(c.target));
    case ChoiceKind::Byte: return *static_cast<uint8_t*>(c.target);
  }
  return 0;
}

void SetWindowChoiceDefaults(bool q4Installed, bool cantavelInstalled) {
  for (const WindowChoice& c : WindowChoices()) SetWindowChoice(c, c.defaultValue);
  // Has to follow the loop, which has just put the table's default of 0 here. The result is true
  // only when q4Installed is true and cantavelInstalled is false.
  UseQ4KeyPad = q4Installed && !cantavelInstalled;
}

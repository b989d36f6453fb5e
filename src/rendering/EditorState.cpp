/*
 * Defines the editor state at its start-up values, and the item tests, which read an item's kind
 * from the low three bits of its first byte. ResetEditorState sets the start-up values again one
 * by one, so a changed initial value has to be changed there too. It ends with SetUnitFactors,
 * which works from the current StaveSize.
 */
#include "rendering/EditorState.h"

#include <algorithm>
#include <cstring>

#include "document/PageStoreLinks.h"
#include "platform/Hourglass.h"

int editrectn = -1;
int selrectn = -1;
int16_t editmultn[kMaxMultiSelect] = {};
int16_t nedmults = 0;
uint8_t selectedNote[kSelectedNoteFlags] = {};
int currStave = -1;
bool placeobject = false;
int crectx1 = 0, crecty1 = 0, crectx2 = 0, crecty2 = 0;
int overinst = -1;
int32_t Dragmx2 = 0, Dragmy2 = 0;

bool ShowChannels = false;
bool DrawAttachment = false;
bool DrawBeatCount = false;
int g_PerformanceCurrentSection = 0;
int g_PerformanceStartStave[kPerformanceSections] = {};
int g_PerformanceEndStave[kPerformanceSections] = {};
int Pnbeats = 4;
int Pbeattype = 5;

double mm0_5topix = 3.0;

namespace {
constexpr int kOrdinaryStaveSize = 40;  // 8 mm in 0.2 mm
}

void SetUnitFactors() {
  const int size = StaveSize > 0 ? StaveSize : kOrdinaryStaveSize;
  // With screen_delta[1] at 1 and a size of 40 this gives 0.6, and five times that is the 3.0
  // mm0_5topix starts with.
  mm0_1topix = screen_delta[1] * 24.0 / size;
  mm0_5topix = 5 * mm0_1topix;
}

bool objectVisible(const uint8_t* p, int available) {
  const uint8_t b0 = p[0];
  // A second byte out of reach reads as 0, so kinds 1, 3 and 5 then count as visible.
  const uint8_t b1 = available > 1 ? p[1] : 0;
  switch (b0 & 7) {
    case 0:
    case 2:
      return (b0 & 0x80) == 0;
    case 1:
      return (b1 & 0x08) == 0;
    case 3:
      return (b1 & 0x88) == 0;
    case 5:
      return (b0 & 0x08) != 0 || (b1 & 0x20) == 0;
    default:
      return true;
  }
}

bool objectDeleted(const uint8_t* p, int available) {
  const uint8_t b0 = p[0];
  if ((b0 & 7) == 3) return available > 1 && (p[1] & 0x80) != 0;
  // 0x7E is kind 6 with 15 in bits 3 to 6, hence deleted.
  if ((b0 & 7) == 6) return ((b0 >> 3) & 15) == 15;
  return false;
}

bool allNotesSelected(const uint8_t* p) {
  // 0x1C is a chord of 3 notes, so flags 0 to 2 must be set. Five bits hold at most 31, which
  // stays inside the 32 flags.
  const int n = (p[0] & 7) == 4 ? (p[0] >> 3) : 31;
  for (int i = 0; i < n; ++i)
    if (!selectedNote[i]) return false;
  return true;
}

void ResetEditorState() {
  editrectn = selrectn = -1;
  nedmults = 0;
  std::memset(editmultn, 0, sizeof editmultn);
  std::memset(selectedNote, 0, sizeof selectedNote);
  currStave = -1;
  placeobject = false;
  crectx1 = crecty1 = crectx2 = crecty2 = 0;
  overinst = -1;
  Dragmx2 = Dragmy2 = 0;
  ShowChannels = DrawAttachment = DrawBeatCount = ShadeUnhighlightedObjects = false;
  g_PerformanceMode = false;
  g_PerformanceCurrentSection = 0;
  std::fill(std::begin(g_PerformanceStartStave), std::end(g_PerformanceStartStave), 0);
  std::fill(std::begin(g_PerformanceEndStave), std::end(g_PerformanceEndStave), 0);
  HLightCol = 56;
  Pnbeats = 4;
  Pbeattype = 5;
  WinSizeX = 800;
  SetUnitFactors();
}

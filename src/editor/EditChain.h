// What an edit asks of the rest of the program once the streams changed:
// the bar's order and same-time flags, the anchors of slurs, ties and
// texts, and what the windows show. The bar and anchor work is not done
// here yet: those calls keep the streams as they are. The window calls go
// through g_EditorWindows (editor/Editor.h).
#ifndef TALLOWMERE_EDITOR_EDITCHAIN_H
#define TALLOWMERE_EDITOR_EDITCHAIN_H

#include <cstdint>
#include <vector>

// Puts the notes and rests of the edited bar in time order; for now the
// stream is left as it is.
void updateNoteRestOrderingInBar(const uint8_t* unused);
// Same-time flags of the edited bar; for now left as they are.
void updateSameTimeFlagsInBar();
// Anchors of the slurs, ties and texts of slot s drawn as drawn stave ds;
// for now left as they are.
void recalcSlursTiesText(int s, int ds);

// The page list's edited mark of score page `page` is cleared (the pane's
// Viewpages_UpdateEditedFlag, through g_EditorWindows.updateEditedFlag).
void EditorUpdateEditedFlag(int page);
// The calls made without a page list to answer them, oldest first.
std::vector<int>& EditedFlagCalls();

// The window requests: the score window's image and scan strip, the scan
// strip drawn again whole, a key command of the score window, and the
// whole score window redrawn.
void EditorUpdateOutImage();
void EditorRedrawScanStrip();
void EditorKeyCommand(int key);
void EditorRedrawWholeScore();

constexpr int kKeyCursorLeft = 396;
constexpr int kKeyCursorRight = 397;
constexpr int kKeyCommand = 55;  // the Command key, as the keyboard numbers it

#endif

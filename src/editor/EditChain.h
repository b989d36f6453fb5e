// What an edit asks of the rest of the program once the streams changed:
// the bar's order and same-time flags, the anchors of slurs, ties and
// texts, and what the windows show. The window calls go through
// g_EditorWindows (editor/Editor.h). Main thread only.
#ifndef TALLOWMERE_EDITOR_EDITCHAIN_H
#define TALLOWMERE_EDITOR_EDITCHAIN_H

#include <cstdint>
#include <vector>

// In every time slot of the bar of editrectn, chords move in front of the
// rests they sound with (editor/BarOrder.cpp). The held indices
// (editrectn, selrectn, editmultn and *tracked when given) follow the
// moves. True when anything moved; nothing when editrectn < 0.
bool updateNoteRestOrderingInBar(int* tracked);
// Recomputes the same-time flags of the chords and single rests of the bar
// of editrectn from their page-image rectangles. Nothing when editrectn < 0.
void updateSameTimeFlagsInBar();
// Both of the above and the anchors, for every bar of the shown page that
// holds a chord; then the page data is stored. True when any order
// changed; false at once for a page without drawn objects. Runs once for
// every page a read copies into the score, never from the drawing.
bool updateSameTimeFlagsInPage();
// The same; without `recompute` only the order is put right and the page
// data stored, the flags and anchors kept as they are.
bool updateSameTimeFlagsInPage(bool recompute);
// Re-anchors the slurs, pedal marks, ornaments and texts of drawn stave ds
// of stave stream s to the nearest fitting chord or rest by their
// rectangles, rewriting their place in the stream, their voice, slur spans
// and text offsets, then the slur and tie lengths (editor/Anchors.cpp).
// Nothing when s or ds is negative. The held indices follow every move.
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

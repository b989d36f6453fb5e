/*
 * Hands the window requests of an edit to their hooks in g_EditorWindows. Without a hook they do
 * nothing, except that an edited-mark page is recorded; the whole-score redraw goes straight to
 * the renderer.
 */
#include "editor/EditChain.h"

#include "editor/Editor.h"
#include "rendering/ScoreRenderer.h"

std::vector<int>& EditedFlagCalls() {
  static std::vector<int> calls;
  return calls;
}

void EditorUpdateEditedFlag(int page) {
  if (g_EditorWindows.updateEditedFlag) g_EditorWindows.updateEditedFlag(page);
  else EditedFlagCalls().push_back(page);
}

void EditorUpdateOutImage() {
  if (g_EditorWindows.updateOutImage) g_EditorWindows.updateOutImage();
}

void EditorRedrawScanStrip() {
  if (g_EditorWindows.redrawScanStrip) g_EditorWindows.redrawScanStrip();
}

void EditorKeyCommand(int key) {
  if (g_EditorWindows.keyCommand) g_EditorWindows.keyCommand(key);
}

void EditorRedrawWholeScore() { Renderer_ForceWholeRedraw(outputWin); }

// The score window without a screen, for the subcommands that draw, edit or
// play a score document: the page drawing and the editor set up as the
// program sets them up at start-up, a page shown with its page data, and the
// score window and its companions made as the program makes them.
#ifndef TALLOWMERE_TOOLS_TALLOWMERE_TOOL_TOOLSCOREWINDOW_H
#define TALLOWMERE_TOOLS_TALLOWMERE_TOOL_TOOLSCOREWINDOW_H

namespace tool {

// The graphics, the start-up font handles, the music font (without it the
// symbols are left out and the rest is drawn), the page drawing pass and the
// open document's units.
void SetUpPageDrawing();

// SetUpPageDrawing, then the editor behind the score window with its side
// of the undo ring, the caret's colour, and the window's zoom at 1.
void SetUpScoreEditor();

// Page `page` (from 1) becomes the shown page with its page data, as the
// score window shows it: a page without a scan of its own has no rectangles
// or staves. It is not laid out.
void ShowPage(int page);

// The score window and its companions (the detail window, the keypad, the
// tool bar), made as the program makes them; once, until CloseScoreWindows.
void MakeScoreWindows();
// Every window made goes, so that the tool ends with none.
void CloseScoreWindows();
struct ScoreWindowsGo {
  ScoreWindowsGo() = default;
  ScoreWindowsGo(const ScoreWindowsGo&) = delete;
  ScoreWindowsGo& operator=(const ScoreWindowsGo&) = delete;
  ~ScoreWindowsGo() { CloseScoreWindows(); }
};

}  // namespace tool

#endif

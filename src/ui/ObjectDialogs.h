// The object dialogs of the score window: the clef and symbol pickers, the
// key and time signatures, tuplets, multi-bar rests, fingerings, texts,
// chord diagrams and the transpose dialog; and the instrument chooser and
// set-up dialogs. Each is modeless, made from its description and handled
// by DialogEvent (ui/Dialogs.h).
//
// The dialogs reach the editor through one hook table: the editor sits
// beside this layer, so the program (and the tool) set the hooks at
// start-up. A null hook does nothing. Every editor call a dialog makes is
// also recorded, oldest first, as text ("CreateKeysig(7)").
//
// The editor opens the text, fingering and chord-diagram dialogs by its own
// openers (editor/ItemDialogs.h), which reach the Show* functions here
// through their hook.
//
// Main thread only.
#ifndef TALLOWMERE_UI_OBJECTDIALOGS_H
#define TALLOWMERE_UI_OBJECTDIALOGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/Dialog.h"
#include "host/Events.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "reading/PageRecords.h"  // guitarframe

struct ObjectDialogEditor {
  void (*CreateClef)(int choice) = nullptr;
  void (*CreateSymbol)(int code) = nullptr;
  void (*CreateKeysig)(int code) = nullptr;
  void (*CreateTimesig)(int beats, int code, bool common, bool hidden) = nullptr;
  void (*CreateTuplet)(int n, int m, bool bracket) = nullptr;
  void (*CreateRest)(int bars) = nullptr;
  void (*applyTupletFormat)(bool bracket) = nullptr;
  // The edit block (one item in the stream format), null when none.
  uint8_t* (*editBlock)() = nullptr;
  // Whether the editor is placing a new object.
  bool (*placing)() = nullptr;
  // Applies the edit block over the item it came from (an amend) and notes
  // its new length.
  void (*applyEditBlock)() = nullptr;
  // The slot of the selected object, 0 when nothing is selected.
  int (*selectedSlot)() = nullptr;
  // Clef and key edits keep the sounding pitch (the editor's choice).
  bool (*maintainPitches)() = nullptr;
  void (*redrawScore)() = nullptr;
};
extern ObjectDialogEditor g_ObjectDialogEditor;
std::vector<std::string>& ObjectDialogCalls();

// ---- Clef and symbol pickers ----
void OpenClefDlg();
void OpenSymbolDlg();
int ClefDlgProc(host::Window* target, host::Event& event);
int SymbolDlgProc(host::Window* target, host::Event& event);
// The list definitions of the two lists (their cells are drawn).
constexpr int kClefListDefinition = 147;
constexpr int kSymbolListDefinition = 183;
// The symbol list's rows: the music font's name and the creating code.
struct PickedSymbol {
  const char* name;
  int code;
};
extern const PickedSymbol kPickedSymbols[9];
// Installs the cell drawers of both lists (done by the openers as well).
void InstallPickerCellDrawers();

// ---- Key and time signatures ----
void OpenKeysigDlg();
void OpenTimesigDlg();
int KeysigDlgProc(host::Window* target, host::Event& event);
int TimesigDlgProc(host::Window* target, host::Event& event);
// The key code for n accidentals (0-7): 7 - n flats, 7 + n sharps.
int KeysigCode(int n, bool sharps);
// The denominator code of a power of two 1-128 (7 - log2 d), -1 otherwise.
int TimesigDenominatorCode(int denominator);

// ---- Tuplets, multi-bar rests, fingerings ----
void OpenTupletDlg();
void OpenMultirestDlg();
void ShowFingeringDlg();
int TupletDlgProc(host::Window* target, host::Event& event);
int MultirestDlgProc(host::Window* target, host::Event& event);
int FingeringDlgProc(host::Window* target, host::Event& event);
// "n" or "n:m": n the number before ':', m after it (0 without ':').
void ParseTupletText(const char16_t* text, int* n, int* m);
// Finger i (0-4) of a fingering item of format `version`: 4 bits each, two
// a byte after the header (3 bytes from version 3, else 2), the even ones
// in the low bits.
int getFingerForNote(const uint8_t* item, int i, int version);
void setFingerForNote(uint8_t* item, int i, int finger, int version);

// ---- Texts ----
void ShowTextEditDlg();
int TextEditDlgProc(host::Window* target, host::Event& event);
bool RelativeText(int kind);
// The pop-up position (entry - 1) of a kind; 7, 8, 9 for 9, 10, 12.
int TextStyleItem(int kind);
// The kind of pop-up position `position` (0-5) in a family.
int TextComboItem(bool relative, int position);
// What a text of a kind means for playback, in at most 256 units.
bool getMIDIEffect(bool relative, int kind, const char16_t* text, std::u16string* out);
// The words of a text item without the style prefix, and its flags.
std::u16string TextItemWords(const uint8_t* item, int version, bool* bold, bool* italic, bool* underline);
// Writes kind, style prefix and words (cut to 160 units with the prefix)
// into the text item (room for the longest text) for format `version`.
void WriteTextItem(uint8_t* item, int version, int kind, bool bold, bool italic, bool underline,
                   const std::u16string& words);

// ---- Chord diagrams ----
void ShowChordDiagramDlg();
int ChordDiagramDlgProc(host::Window* target, host::Event& event);
// The fret spacing of a diagram `width` pixels wide.
double ChordFretHeight(int width);
// A click at (x, y) from the diagram's top-left, `width` wide: one string's
// value changes. False when the click misses the strings or rows.
bool ChordDiagramClick(guitarframe* frame, int width, int x, int y);
// The grid being edited while the dialog is open.
guitarframe& ChordDialogFrame();

// ---- Transpose ----
void OpenTransposeDlg();
int TransposeDlgProc(host::Window* target, host::Event& event);

// ---- Instruments ----
void OpenInstDlg();
void OpenInstSetupDlg();
int InstDlgProc(host::Window* target, host::Event& event);
int InstSetupDlgProc(host::Window* target, host::Event& event);
// The stave worked on, 0-based (stave currInst + 1); the set-up dialog opens
// on openedFromButton - 1 when that is above 0 (then cleared).
extern int currInst;
extern int instSetupOpenedFromStave;
extern int instGroup;
// Names stave currInst + 1 (or adds it when it is the next): an undo step,
// a re-spelling under maintained pitches, the name, the new stave's
// attributes. False when nothing was applied (a 13th music stave).
bool processInstDlgAction(const char16_t* name);
// Moves the name of row `from` before row `before` (rows from 0), each
// renamed stave re-spelled for its instrument under maintained pitches,
// in one undo step. False when nothing moved.
bool MoveInst(DialogRef dialog, host::Control* list, int from, int before);
// Removes empty music stave s (1 to count - 1): false for any other.
bool deleteStave(int s);
// The name a list shows for slot s: its instrument or "Instrument s".
std::u16string StaveListName(int s);

#endif

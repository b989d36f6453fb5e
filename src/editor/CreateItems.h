// Making new items: every creating operation writes a template item into
// the template buffer of its kind (editor/EditBlock.h) and then replaces
// the selected item with it (a quick edit), attaches it to the selected
// chord or rest, or starts placing mode so that the next click places it
// (editor/CutBuffer.h). The attaching operations store the new item beside
// the chord or rest in editrectn and open the item's dialog unless the cut
// buffer is being pasted.
//
// Texts are framed as the open document is: a one-byte length and 8-bit
// characters before format version 3, a two-byte length and UTF-16 (low
// byte first) from it. A text longer than its length field holds is cut
// to fit. Main thread only.
#ifndef TALLOWMERE_EDITOR_CREATEITEMS_H
#define TALLOWMERE_EDITOR_CREATEITEMS_H

#include <cstdint>

// The palette's switches the creators clear: the next click adjusts an
// item rather than placing one, and the keypad creates items.
extern bool CavAdjust;
extern bool CavCreate;
// A quick edit is requested: the next executeObjectEdit replaces the
// selected item without testing it.
extern bool g_QuickEdit;

// Screen units per 0.1 mm and per 0.5 mm of the score, from the stave
// size; the attaching operations set them before they place anything.
void SetCreationScale();

// The default texts of the creators (string resources).
constexpr int kDefaultDynamic = 396;
constexpr int kDefaultTechnique = 397;
constexpr int kDefaultTempo = 398;
constexpr int kDefaultLyric = 399;
constexpr int kDefaultRehearsal = 400;
constexpr int kDefaultStaff = 401;
constexpr int kDefaultTitle = 1229;
constexpr int kDefaultSubtitle = 1230;
constexpr int kDefaultComposer = 1231;
constexpr int kDefaultLyricist = 1232;
constexpr int kDefaultCopyright = 1233;

// The creators. Each builds its template and makes it the edit block; an
// argument it has no item for changes nothing.
void CreateTimesig(int beats, int code, bool common, bool hidden);
// Choices 0-16 (treble, alto, tenor, ...); any other keeps the template.
void CreateClef(int choice);
// Choices 0, 1, 2, 4, 5, 6; 3 does nothing, others keep the template.
void CreateBarline(int choice);
// A multi-bar rest of 1-1,023 bars in the keypad's voice.
void CreateRest(int bars);
// Key codes 0-14: 7 - code flats up to 7, 7 none, code - 7 sharps from 8.
void CreateKeysig(int code);
void CreateMinKeysig(int code);
void CreateMajKeysig(int code);
void CreateFingering();
// 208, 209 pedal marks; 211-215 ornaments; 224 "To Coda"; 225 "D.S. al
// coda"; other codes do nothing.
void CreateSymbol(int code);
void CreateChordSymbol();
void CreateChordDiagram();
// 0 dynamic, 1 technique, 2 tempo, 3 lyric, 4 staff text, 256 rehearsal
// mark.
void CreateStaffText(int type);
// 0 crescendo, 1 diminuendo, 2 slur above, 3 slur below, 4 first ending.
void CreateLine(int type);
// 5 title, 6 subtitle, 7 composer, 8 lyricist, 9 copyright: always placed.
void CreateSystemText(int type);

// Replaces the selected item by the edit block when the two are
// compatible (or a quick edit was requested), else starts placing mode.
void executeObjectEdit();

// The attaching operations: `item` is the template (a text or group item,
// possibly the cut buffer); `note` the selected chord or rest's bytes.
// Nothing happens when editrectn < 0 or the template is not of the kinds
// each takes.
void AddStaffTextToNote(const uint8_t* item);
void AddFingeringToNote(const uint8_t* item);
void AddChordDiagramToNote(const uint8_t* item);
void AddSymbolToNote(const uint8_t* item, const uint8_t* note);
void AddLineToNote(const uint8_t* item);
void AddSlurToNote(const uint8_t* item, const uint8_t* note);
// Stores the page text `item` at the point (x, y) in screen units of the
// page; only with nothing selected.
void AddSystemTextToPage(const uint8_t* item, int x, int y);

namespace create {

// The length of the item at `item` by the item grammar, at most
// `capacity`; 0 when it does not fit.
int OwnLength(const uint8_t* item, int capacity);
// The item of drawn object n in its stream, null when none.
uint8_t* DrawnItem(int n);
// The page-image rectangle of drawn object n (zero when the page has none).
void DrawnRect(int n, int* x1, int* x2, int* y1, int* y2);
// The written duration of a chord or single rest in 1/128 of a whole note
// (with its dots); -1 for any other item.
int WrittenDuration(const uint8_t* item);
// The voice of a chord, rest or group; -1 for other items.
int VoiceOf(const uint8_t* item);

}  // namespace create

#endif

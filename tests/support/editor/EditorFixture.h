// The editor's fixture documents and a fixture that opens one in memory,
// laid out as the score window would show it (a layout-only pass), with
// ways to select objects and to dump what the editor sees.
//
//   "two-voices"  one page of two systems of four staves: two five-line
//                 staves (treble and bass), a six-string tablature and an
//                 invisible stave; clefs, keys, times, bars in two voices
//                 with same-time flags (chords and a rest), a beamed group
//                 under a slur, a tie, a cross-stave chord, a tuplet, a
//                 multi-bar rest, staff texts, a lyric, a dynamic, a
//                 fingering and a hairpin; page texts in slot 0. Its page
//                 data carries the staves of the page (the invisible one
//                 is not on the scan) and one rectangle per drawn object,
//                 at 300 dpi.
//   "two-voices-v2" the same score in the framing of format version 2
//                 (one-byte text lengths, 8-bit texts); built in memory
//                 only, it has no committed copy.
//   "full"        a page of 4,096 drawn objects (twelve systems of one
//                 stave filled with chords and barlines, and a title), no
//                 page data.
//
// BuildEditDocument puts the score into the manuscript store with its slot
// attributes, page links and geometry; the page data is in memory only
// (openScan) until WriteEditDocument stores it with the document.
#ifndef TALLOWMERE_TESTS_SUPPORT_EDITOR_EDITORFIXTURE_H
#define TALLOWMERE_TESTS_SUPPORT_EDITOR_EDITORFIXTURE_H

#include <string>
#include <vector>

namespace testsupport {

// The fixture documents' names (those with a committed copy).
const std::vector<std::string>& EditDocumentNames();
// Builds the named document; false for a name it does not know.
bool BuildEditDocument(const std::string& name);
// The page data of page 1 of the document last built (empty: none).
const std::vector<uint8_t>& EditDocumentPageData();
// Writes the document last built, with its page data, to `path` through the
// program's document writer. The page store (ZodedUruraPath) must be set.
bool WriteEditDocument(const std::string& path);

class EditorFixture {
 public:
  // Resets the drawing and the editor, builds `name` and lays page 1 out.
  explicit EditorFixture(const std::string& name);

  // Selects drawn object n (and those notes of it, when it is a chord), as
  // a click does, and loads the edit block; false (nothing selected) when
  // n is not a drawn object of the page.
  bool Select(int n, const std::vector<int>& notes = {});
  // The caret on drawn stave `dstave` at document x.
  void Caret(int dstave, int x);

  // Slot k's stream as hex, two digits a byte.
  static std::string StreamHex(int slot);
  // The drawn-object table as CSV: index,x1,x2,y1,y2,stave,offset,dstave.
  static std::string DrawnCsv();
  // "edit=E sel=S multi=[...] notes=[...]".
  static std::string SelectionText();
  // The first drawn object whose item is of `kind` (byte 0 bits 0-2) and,
  // when `firstByte` >= 0, starts with that byte, from `from` on; -1 none.
  static int FindObject(int kind, int firstByte = -1, int from = 0);
  // The item of drawn object n.
  static const uint8_t* Item(int n);
};

}  // namespace testsupport

#endif

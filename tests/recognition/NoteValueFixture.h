// Small stave groups and heads for the note value passes: level five-line
// staves of spacing 10 (rows 100-140 for the first, each next 200 rows
// lower; SlightShift 2 at 300 dpi) and heads 12 wide and 10 high placed by
// their position (16 the middle line, one step half a space).
#ifndef TALLOWMERE_TESTS_RECOGNITION_NOTEVALUEFIXTURE_H
#define TALLOWMERE_TESTS_RECOGNITION_NOTEVALUEFIXTURE_H

#include <cstring>
#include <vector>

#include "document/PageRecord.h"
#include "reading/PageRecords.h"
#include "../reading/Bitmap.h"

struct NoteValueFixture {
  std::vector<stave> staves;
  std::vector<note> notes = std::vector<note>(kNoteCapacity);
  std::vector<symbol> symbols = std::vector<symbol>(kSymbolCapacity);
  int count = 0, nSymbols = 0;

  explicit NoteValueFixture(int nStaves = 1) {
    readScan.dpi = 300;
    for (int s = 0; s < nStaves; ++s) {
      stave st = readingtest::LevelStave(0, 2000, 100 + 200 * s, 10, 1);
      st.ingroup = int16_t(s + 1);
      staves.push_back(st);
    }
  }
  int nStaves() const { return int(staves.size()); }

  // Top row of a head at `pos` on stave s.
  static int Top(int pos, int s = 0) { return 100 + 200 * s + 20 - (pos - 16) * 5 - 5; }

  // Adds a head; answers its index.
  int Head(int x1, int pos, int type = 5, int s = 0) {
    note& n = notes[count];
    std::memset(&n, 0, sizeof n);
    n.x1 = int16_t(x1);
    n.x2 = int16_t(x1 + 12);
    n.pos = int16_t(pos);
    n.y1 = int16_t(Top(pos, s));
    n.y2 = int16_t(n.y1 + 10);
    n.type = type;
    n.stave = int16_t(s);
    n.gap = 10;
    n.certainty = 95;
    return count++;
  }
  // Stem k of head i: length in spaces, offset byte, unbroken steps + 1.
  void Stem(int i, int k, int len, int offset = 2, int run = -1) {
    notes[i].tailLen[k] = int16_t(len);
    notes[i].tailX[k][0] = uint8_t(offset);
    notes[i].tailX[k][1] = uint8_t(run < 0 ? len + 1 : run);
  }
  int Symbol(int code, int x1, int x2, int topPos, int bottomPos, int s = 0) {
    symbols[nSymbols] = readingtest::SymbolRecord(code, x1, x2, s, topPos, bottomPos, 0, 10);
    return nSymbols++;
  }
};

#endif

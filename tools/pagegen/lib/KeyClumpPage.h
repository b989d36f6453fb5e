// Pages of key signatures and two-voice clumps whose every object is known.
//
// A stave page (StavePage.h) of five-line staves, each opening with a
// treble, bass or alto clef and a key signature of 0 to 7 sharps or flats
// at the places the clef asks for, followed by clumps of two voices: the
// upper voice's heads left of one stem line, its stem going up; the lower
// voice's heads right of it, its stem going down, the lower voice's top
// head at the upper voice's bottom position or one below, so that the two
// stems draw one straight line through the clump. Either voice may carry a
// second head a third away. Glyphs come from Emmentaler. The truth lists
// the staves, the clefs and key signatures as symbols (type codes of the
// engine: 80-82, 500 + sharps, 510 + flats), every key with its count
// (sharps positive, flats negative), and the heads and stems with their
// voice (0 upper, 1 lower) and clump, in page pixels (right and bottom
// excluded).
#ifndef TALLOWMERE_TOOLS_PAGEGEN_KEYCLUMPPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_KEYCLUMPPAGE_H

#include <string>
#include <vector>

#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct KeyClumpPageOptions {
  uint64_t seed = 1;
  int dpi = 300;
  double spacing = 0;  // px; 0: 20 px at 300 dpi, in proportion
  int staves = 8;
  int thickness = 0;   // px; 0: about 8 % of the spacing, at least 1
  int width = 0;       // px; 0: 40 spacings
  int opticalSize = 20;
  double chords = 0.3;  // share of voices with a second head a third away
};

std::string CheckKeyClumpOptions(const KeyClumpPageOptions& o);

struct KeyClumpBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct KeyClumpKey {
  int stave = 0, clef = 80, key = 0;  // key: sharps > 0, flats < 0
  KeyClumpBox clefbox, box;           // box: empty for key 0
};
struct KeyClumpHead {
  int stave = 0, p = 0, row = 0, type = 0, voice = 0, clump = 0;
  KeyClumpBox box;
};
struct KeyClumpStem {
  int voice = 0, clump = 0;
  KeyClumpBox box;
};

struct KeyClumpPage {
  StavePage page;
  std::vector<KeyClumpKey> keys;
  std::vector<KeyClumpHead> heads;
  std::vector<KeyClumpStem> stems;
  int clumps = 0;
};

bool MakeKeyClumpPage(GlyphSource& glyphs, const KeyClumpPageOptions& o, KeyClumpPage* out, std::string* error);
std::string KeyClumpTruthJson(const KeyClumpPage& p);

// The pitch positions of a key signature's accidentals after a clef (80
// treble, 81 bass, 82 alto), first to last; 0 to 7 of them.
std::vector<int> KeyPlaces(int clef, int key);

}  // namespace pagegen

#endif

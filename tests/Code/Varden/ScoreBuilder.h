// Small score models for the output preparation's tests: pages of systems
// of staves of bars, each bar closed by a Single barline of actual length
// 1/1 at column 1000, staves 192 units apart (system top 0) and linked to
// the same stave of the next system. Chords are crotchets with a voice and
// a time unless asked otherwise.
#ifndef TALLOWMERE_TESTS_CODE_VARDEN_SCOREBUILDER_H
#define TALLOWMERE_TESTS_CODE_VARDEN_SCOREBUILDER_H

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

// Builds a score model in place: Make lays out pages, systems, staves and bars, the Add functions
// put marks into them by index, and Free hands everything to mscrptio_tidyup. Make must come
// first, and Free must be called explicitly, since there is no destructor. Slurs, lyrics and
// dynamics live in arrays reallocated at each addition, so a reference returned earlier into the
// same array is stale after the next one. Chord and Rest only make values and leave the score
// alone.
struct ScoreBuilder {
  MScriptScore score{};

  // systems[p][y] = stave count of system y of page p.
  void Make(const std::vector<std::vector<int>>& systems, int bars) {
    mscrptio_filldefaultscore(&score);
    heapmem_zalloc(&score.pages, int(systems.size() * sizeof(MScriptPage)));
    score.nofpages = int(systems.size());
    for (size_t p = 0; p < systems.size(); ++p) {
      MScriptPage& page = score.pages[p];
      page.width = 2000;
      page.height = 3000;
      page.spacing = 20 * 1024;
      const int n = int(systems[p].size());
      // A page without systems keeps the null array that its zeroed allocation gave it.
      if (n > 0) heapmem_zalloc(&page.systems, n * int(sizeof(MScriptSystem)));
      page.nofsystems = n;
      for (int y = 0; y < n; ++y) {
        MScriptSystem& sys = page.systems[y];
        mscrptio_filldefaultsystem(&sys);
        sys.left = 100;
        sys.width = 1800;
        // Tops 800 apart leave room for four staves (192 * 3 + 64 = 640); a fifth would reach past
        // the next system's top.
        sys.top = 200 + 800 * y;
        const int staves = systems[p][size_t(y)];
        if (staves > 0) heapmem_zalloc(&sys.staves, staves * int(sizeof(MScriptStave)));
        sys.nofstaves = staves;
        for (int k = 0; k < staves; ++k) {
          MScriptStave& st = sys.staves[k];
          mscrptio_filldefaultstave(&st);
          // The link ignores how many staves the next system has. With {2, 1}, stave 1 points at a
          // stave that exists only once rationalising has invented it.
          st.stavelink = k;
          st.top = sys.top + 192 * k;
          st.left = sys.left;
          st.width = sys.width;
          heapmem_zalloc(&st.bars, bars * int(sizeof(MScriptBar)));
          st.nofbars = st.barroom = bars;
          for (int b = 0; b < bars; ++b) {
            mscrptio_filldefaultbar(&st.bars[b]);
            MScriptBarItem line;
            // The barline's type is not set below, so this zeroing decides it.
            std::memset(&line, 0, sizeof line);
            line.kind = MSCRIPT_BARLINE;
            // Columns run on along the stave: bar 0 closes at 1000, bar 1 at 2000.
            line.barline.leftlinex = 1000 * (b + 1);
            line.barline.timeslice = makeniffrat(1, 1);
            mscrutil_insertsymbol(&st.bars[b], &line);
          }
        }
        // Two staves give 256. Without the test for none, an empty system would get a height of
        // -128.
        sys.height = staves > 0 ? 192 * (staves - 1) + 64 : 0;
      }
    }
  }
  MScriptSystem& Sys(int p, int y) { return score.pages[p].systems[y]; }
  MScriptStave& Stave(int p, int y, int k) { return Sys(p, y).staves[k]; }
  MScriptBar& Bar(int p, int y, int k, int b) { return Stave(p, y, k).bars[b]; }

  // A stem-up crotchet whose comparison column is `column` (flagposn 10
  // units right of it), notes at `ps`, starting at `time`, voice 0.
  static MScriptChord Chord(int column, int time, std::initializer_list<int> ps = {0}) {
    MScriptChord c;
    mscrptio_filldefaultchord(&c);
    c.flagposn = {-24, column + 10};
    c.stemup = 1;
    c.time = time;
    c.basicduration = makeniffrat(1, 4);
    c.tuplettransform = makeniffrat(1, 1);
    c.voiceID = 0;
    c.timeindex = 0;
    // Notes are counted up from zero, so an empty list gives a chord without notes; a longer one
    // must fit the chord's notes array.
    c.nofnotes = 0;
    for (int p : ps) {
      c.notes[c.nofnotes].p = p;
      c.notes[c.nofnotes].shape = Solid;
      ++c.nofnotes;
    }
    return c;
  }
  // A rest is a chord whose single note, the default one at position 0, has a rest's shape.
  static MScriptChord Rest(int column, int time) {
    MScriptChord c = Chord(column, time);
    c.notes[0].shape = CrotchetRest;
    return c;
  }
  // Inserts an unbeamed chord; answers its item index.
  int Add(int p, int y, int k, int b, const MScriptChord& c) {
    MScriptBar& bar = Bar(p, y, k, b);
    mscrutil_insertchord(&bar, &c);
    // The insertion gives no index, so the chord is looked up by its flag position. Chords made by
    // Chord share the row -24, which leaves the column to tell them apart: with two at the same
    // column, the first one's index is returned.
    for (int i = 0; i < bar.nofitems; ++i)
      if (bar.items[i].kind == MSCRIPT_CHORD && std::memcmp(&bar.items[i].chord.flagposn, &c.flagposn,
                                                               sizeof c.flagposn) == 0)
        return i;
    return -1;
  }
  MScriptSlurEtc& AddSlur(int p, int y, geometry_point left, geometry_point right, int radius) {
    MScriptSystem& sys = Sys(p, y);
    MScriptSlurEtc* grown = nullptr;
    heapmem_zalloc(&grown, (sys.nofslurs + 1) * int(sizeof(MScriptSlurEtc)));
    if (sys.nofslurs > 0) std::memcpy(grown, sys.slurs, size_t(sys.nofslurs) * sizeof(MScriptSlurEtc));
    heapmem_free(&sys.slurs);
    sys.slurs = grown;
    MScriptSlurEtc& s = sys.slurs[sys.nofslurs];
    mscrptio_filldefaultsluretc(&s);
    s.leftpt = left;
    s.rightpt = right;
    s.radius = radius;
    // The new slur was taken at the old count, so the count rises only here, and the room is kept
    // equal to it.
    sys.slurroom = ++sys.nofslurs;
    return s;
  }
  // Grows an array by one and answers the new element, which is all zero until the caller fills
  // it. Elements are moved by memcpy, so T must be a plain struct.
  template <class T>
  static T& Append(T** array, int32_t* count) {
    T* grown = nullptr;
    heapmem_zalloc(&grown, (*count + 1) * int(sizeof(T)));
    if (*count > 0) std::memcpy(grown, *array, size_t(*count) * sizeof(T));
    heapmem_free(array);
    *array = grown;
    return (*array)[(*count)++];
  }
  MScriptLyricLine& AddLyricLine(int p, int y, int k) {
    MScriptStave& st = Stave(p, y, k);
    MScriptLyricLine& l = Append(&st.lyriclines, &st.noflyriclines);
    mscrptio_filldefaultlyricline(&l);
    return l;
  }
  static MScriptLyricElement& AddSyllable(MScriptLyricLine& line, const char* text, int midc) {
    MScriptLyricElement& e = Append(&line.elements, &line.nofelements);
    // The element was zeroed and the last byte is never written, so a text too long for the field
    // is cut but still terminated.
    std::strncpy(e.text$, text, sizeof e.text$ - 1);
    e.midc = e.c0 = e.c1 = midc;
    // -1 marks a syllable not yet attached to a chord.
    e.bar = e.item = -1;
    return e;
  }
  MScriptDynamic& AddDynamic(int p, int y, int k, int type, int r, int c, int c0 = 0, int c1 = 0) {
    MScriptStave& st = Stave(p, y, k);
    MScriptDynamic& d = Append(&st.dynamics, &st.nofdynamics);
    mscrptio_filldefaultdynamic(&d);
    d.type = (unsigned char)type;
    d.r = r;
    d.c = c;
    d.c0 = c0;
    d.c1 = c1;
    return d;
  }
  // Tests whose loop ends with Free reach it again in TearDown, so it has to accept a score
  // already freed.
  void Free() { mscrptio_tidyup(&score); }
};

#endif

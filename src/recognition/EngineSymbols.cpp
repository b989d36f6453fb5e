/*
 * Turns the engine's reading of page 0 into the page's own symbol records. Varden_FindBigSymbols
 * walks a stave bar by bar and hands each bar to the adders, one for each class of symbol. An
 * adder asks the engine for its objects, has Varden_SetUpBigSymbol clear and fill the record at
 * *count, then writes the code and advances *count; a code written before the set-up would be
 * wiped. Two stave numbers run side by side: the place in the system, for the mscript calls, and
 * the page stave, for the findstav calls.
 */
#include "recognition/EngineSymbols.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Varden.h"
#include "recognition/NoteList.h"
#include "recognition/SymbolList.h"

bool g_UseVardenForPercussionStaves = true;
// On while the application has no key-signature finder of its own: the
// engine's keys are the only ones the page gets.
bool g_UseVardenKeysigs = true;
bool g_UseVardenAccidentals = true;
bool g_UseVardenStems = true;

namespace {

constexpr int kEnginePage = 0;

int Clamp15(int v) { return std::max(0, std::min(15, v)); }

// Row of line i of page stave s at column x, lines beyond the stave
// continued at the stave's spacing.
int LineRow(int s, int i, int x, int lines, int gap) {
  if (i < 0) return findstav_lineposn(s, 0, x) + i * gap;
  if (i > lines - 1) return findstav_lineposn(s, lines - 1, x) + (i - lines + 1) * gap;
  return findstav_lineposn(s, i, x);
}

int Certainty(int cost) { return vardencost_to_tallowmerepercentagecertainty(cost); }

}  // namespace

// Positions go two to a line from 0 in the middle, so 4 and -4 are the outer lines. A C clef at a
// position not listed, an odd one included, gets the middle line's code 5.
int EngineClefCode(int shape, int position) {
  switch (shape) {
    case Treble: case TrebleUp8: case TrebleDown8: return 2;
    case Bass: case BassUp8: case BassDown8: return position == 0 ? 7 : 8;  // 7: on the middle line
    case Alto:
      // A C clef by the line it sits on; on the top line it reads as an F
      // clef on the middle line.
      switch (position) {
        case 4: return 3;
        case 2: return 4;
        case -2: return 6;
        case -4: return 7;
        default: return 5;
      }
    default: return 0;
  }
}

int EngineClefShift(int shape) {
  switch (shape) {
    case TrebleDown8: case BassDown8: return 1;
    case TrebleUp8: case BassUp8: return 2;
    default: return 0;
  }
}

// The codes run down as the shapes run up: BreveRest gives 77 - BreveRest, and each later shape
// one less.
int EngineRestCode(int shape) {
  if (shape >= BreveRest && shape <= HDSQuaverRest) return 77 - shape;
  return 0;
}

int EngineBarlineCode(int type) { return type == ThinThick ? kSymFinalBarline : kSymBarline; }

// The adders pass their absStave as `engineStave`, because the findstav calls below count staves
// over the page and not within a system.
void Varden_SetUpBigSymbol(symbol* symbols, int count, const MusicObjectIndex* moi, int staveNumber,
                           int engineStave) {
  symbol& r = symbols[count];
  std::memset(&r, 0, sizeof r);
  const int gap = fxdpttoint(findstav_spacingforstave(engineStave));
  r.gap = int16_t(gap);
  if (moi != nullptr) {
    r.certainty = int16_t(Certainty(mscript_getcostfrommoi(moi->type, moi->index)));
    // The scale is turned round and capped: certainty 100 gives -5, 92 gives 3, and 90 or less
    // gives 5.
    r.dubiousness = int16_t(std::min(5, 95 - r.certainty));
    const geometry_box box = mscript_getbboxfrommoi(moi->type, moi->index);
    // An object the engine has no box for keeps the cleared box.
    if (box.left == INT_MIN || box.left > box.right || box.top > box.bottom) moi = nullptr;
  }
  if (moi != nullptr) {
    const geometry_box box = mscript_getbboxfrommoi(moi->type, moi->index);
    r.x1 = int16_t(box.left);
    r.x2 = int16_t(box.right);
    const int lines = findstav_noflines(engineStave);
    // Positions count two to a line, the top line of five at 4 and the bottom one at 12. The base
    // moves smaller staves towards the middle: a single line lands on 8, two lines on 6 and 8.
    const int base = lines == 1 ? 4 : lines == 2 ? 2 : 0;
    r.topPos = int16_t(Clamp15(base));
    for (int i = -1; i <= 6 && LineRow(engineStave, i, r.x1, lines, gap) <= box.top + 2; ++i)
      r.topPos = int16_t(Clamp15(base + 4 + 2 * i));
    r.bottomPos = 15;
    for (int i = 5; i >= -2 && LineRow(engineStave, i, r.x1, lines, gap) >= box.bottom - 2; --i)
      r.bottomPos = int16_t(Clamp15(base + 4 + 2 * i));
  }
  r.stave = int16_t(staveNumber);
  r.ownBonus = kEngineBonus;
  r.refY = int16_t(findstav_lineposn(engineStave, 0, r.x1));
}

void Varden_AddClefsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                      int staveNumber, int absStave) {
  int n = 0;
  const MScriptClef* clefs = mscript_getclefsinbar(kEnginePage, system, engineStave, bar, &n);
  // A shape of 255 ends the bar's list, even when n promises more clefs.
  for (int i = 0; i < n && *count < kSymbolLimit && clefs[i].shape != 255; ++i) {
    Varden_SetUpBigSymbol(symbols, *count, &clefs[i].symbol, staveNumber, absStave);
    symbols[*count].code = int16_t(EngineClefCode(clefs[i].shape, clefs[i].pitchposn));
    symbols[*count].value = int16_t(EngineClefShift(clefs[i].shape));
    ++*count;
  }
}

void Varden_AddKeysigsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                        int staveNumber, int absStave, bool keepNone) {
  int n = 0;
  const MScriptKeySig* keys = mscript_getkeysigsinbar(kEnginePage, system, engineStave, bar, &n);
  for (int i = 0; i < n && *count < kSymbolLimit; ++i) {
    if (keys[i].key == 0 && !keepNone) continue;
    Varden_SetUpBigSymbol(symbols, *count, &keys[i].symbol, staveNumber, absStave);
    symbol& r = symbols[*count];
    // The sign gives the kind and the size the count: -3 becomes three flats. A key of 0 kept by
    // `keepNone` becomes a sharp record of value 0, which Varden_FindBigSymbols reads as no key in
    // force.
    r.code = keys[i].key < 0 ? kSymKeyFlat : kSymKeySharp;
    r.value = keys[i].key < 0 ? -keys[i].key : keys[i].key;
    ++*count;
  }
}

void Varden_AddTimesigsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                         int staveNumber, int absStave) {
  int found = 0;
  const MScriptTimeSig t = mscript_gettimesiginbar(kEnginePage, system, engineStave, bar, &found);
  if (!found || *count >= kSymbolLimit) return;
  auto add = [&](int code, int top, int bottom) {
    // The set-up must come first, since it also writes topPos and bottomPos, which are then
    // replaced by the half of the stave asked for. The records of one signature share the same
    // box, so their order in the array is what tells the digits' order.
    Varden_SetUpBigSymbol(symbols, *count, &t.symbol, staveNumber, absStave);
    symbol& r = symbols[*count];
    r.code = int16_t(code);
    r.topPos = int16_t(top);
    r.bottomPos = int16_t(bottom);
    ++*count;
  };
  if (t.showasalpha && t.top == 4 && t.bottom == 4) return add(kSymCommonTime, 4, 8);
  if (t.showasalpha && t.top == 2 && t.bottom == 2) return add(kSymAllaBreve, 4, 8);
  // One record a digit, most significant first; only the first checks the
  // capacity, the array's spare records take the rest.
  auto digits = [&](int v, int top, int bottom) {
    char text[12];
    int k = 0;
    // Digits come out lowest first and are read back from the end: 12 is stored as 2, 1 and added
    // as 1, 2. Testing after the first pass lets a value of 0 still give one digit.
    do {
      text[k++] = char('0' + (v % 10));
      v /= 10;
    } while (v > 0 && k < 11);
    while (k > 0 && *count < kSymbolCapacity) add(kSymTimeDigit0 + (text[--k] - '0'), top, bottom);
  };
  digits(std::max(0, t.top), 4, 8);
  digits(std::max(0, t.bottom), 8, 12);
}

void Varden_AddRestsInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                      int staveNumber, int absStave) {
  int n = 0;
  const MScriptChord* chords = mscript_getchordsinbar(kEnginePage, system, engineStave, bar, &n);
  for (int c = 0; c < n; ++c)
    for (int k = 0; k < chords[c].nofnotes && *count < kSymbolLimit; ++k) {
      const MScriptNote& slot = chords[c].notes[k];
      // A chord's slots hold noteheads as well as rests; the shape range picks out the rests.
      if (slot.shape < BreveRest || slot.shape > MultiBarRest) continue;
      Varden_SetUpBigSymbol(symbols, *count, &slot.notehead, staveNumber, absStave);
      symbols[*count].code = int16_t(EngineRestCode(slot.shape));
      symbols[*count].value = int16_t(std::min(3, std::max(0, int(chords[c].naugdots))));
      ++*count;
    }
}

void Varden_AddBarlinesInBarToBigSymbols(int system, int engineStave, int bar, symbol* symbols, int* count,
                                         int staveNumber, int absStave) {
  int found = 0;
  const MScriptBarline b = mscript_getbarlineatendofbar(kEnginePage, system, engineStave, bar, &found);
  if (!found || b.invented || *count >= kSymbolLimit) return;
  // The barline's edges come from the engine's barline itself, so no object is passed, and the
  // certainty, box and positions that the set-up would have filled are written here. The
  // dubiousness comes to -5.
  Varden_SetUpBigSymbol(symbols, *count, nullptr, staveNumber, absStave);
  symbol& r = symbols[*count];
  r.certainty = 100;
  r.dubiousness = int16_t(std::min(5, 95 - 100));
  r.x1 = int16_t(b.leftedge);
  r.x2 = int16_t(b.rightedge);
  r.topPos = 4;
  r.bottomPos = 12;
  r.code = int16_t(EngineBarlineCode(b.type));
  ++*count;
}

bool Varden_FindBigSymbols(const stave* staves, int engineStave, symbol* symbols, int* count, int staveNumber,
                           int n) {
  const int system = staves[n].group;
  if (system < 0 || system >= mscript_nofsystems(kEnginePage)) return false;
  if (engineStave < 0 || engineStave >= mscript_nofstavesinsystem(kEnginePage, system)) return false;
  // On other kinds of stave the barlines are still taken, but no clefs, keys, time signatures or
  // rests.
  const bool music = staves[n].kind == 0 || (staves[n].kind == 2 && g_UseVardenForPercussionStaves);
  const int bars = mscript_nofbarsinstave(kEnginePage, system, engineStave);
  bool keyed = false;  // a key with accidentals is in force on the line
  for (int b = 0; b < bars; ++b) {
    if (music) {
      Varden_AddClefsInBarToBigSymbols(system, engineStave, b, symbols, count, staveNumber, n);
      if (g_UseVardenKeysigs) {
        const int before = *count;
        Varden_AddKeysigsInBarToBigSymbols(system, engineStave, b, symbols, count, staveNumber, n, keyed);
        // The last key of a bar decides for the bars after it. After two sharps, a later bar's key
        // of 0 is kept as the cancelling one; `keyed` then turns false and further zeros are
        // dropped.
        for (int k = before; k < *count; ++k) keyed = symbols[k].value != 0;
      }
      Varden_AddTimesigsInBarToBigSymbols(system, engineStave, b, symbols, count, staveNumber, n);
      Varden_AddRestsInBarToBigSymbols(system, engineStave, b, symbols, count, staveNumber, n);
    }
    Varden_AddBarlinesInBarToBigSymbols(system, engineStave, b, symbols, count, staveNumber, n);
  }
  return true;
}

bool addVardenAppenditureToSymbol(int16_t code, symbol* symbols, int index, const MScriptChord& chord, int) {
  symbol& s = symbols[index];
  if (code < 144 || code > 159 || s.itemCount >= kAttachedItems) return false;
  // itemCount doubles as the index into the chord's expressions, so item 0 takes expression 0, and
  // so on. Items attached from elsewhere would shift that pairing, and a refused code leaves the
  // same expression for the next call.
  if (s.itemCount >= chord.nofexpressions || s.itemCount >= MSCRIPT_MAXEXPRESSIONS) return false;
  const MusicObjectIndex& moi = chord.expressions[s.itemCount];
  s.items[s.itemCount] = EngineAppenditure(mscript_getbboxfrommoi(moi.type, moi.index), code,
                                           mscript_getcostfrommoi(moi.type, moi.index), s.stave);
  ++s.itemCount;
  return true;
}

appenditure EngineAppenditure(const geometry_box& box, int16_t code, int cost, int16_t stave) {
  appenditure a;
  std::memset(&a, 0, sizeof a);
  a.x1 = int16_t(box.left);
  a.x2 = int16_t(box.right);
  a.y1 = int16_t(box.top);
  a.y2 = int16_t(box.bottom);
  a.code = code;
  a.dubiousness = int16_t(std::min(5, 95 - Certainty(cost)));
  a.stave = stave;
  a.source = kEngineBonus;
  return a;
}

/*
 * Finds key signatures by reading the accidentals one after another, then prunes records that
 * break the order a clef demands. getKeySigs starts at clefs near the stave's beginning and at
 * barlines, and has ReadRow try a row of flats and a row of sharps from there. ReadRow places each
 * accidental by the clef's table, SearchWindows matches templates there and StrokeScore checks the
 * vertical strokes; the longer row becomes one symbol. The width estimate in Reader carries over
 * from search to search, so their order affects the result. The two removal functions share Prune,
 * which relies on the order of the records in the array.
 */
#include "recognition/KeySignatures.h"

#include <algorithm>
#include <cstring>

#include "document/PageRecord.h"
#include "reading/EngineMask.h"
#include "reading/StaveGeometry.h"
#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"
#include "recognition/SymbolList.h"
#include "recognition/SymbolTemplates.h"

// The row is the clef code less 1, the column the accidental's turn. Each value P is where the
// search band starts, in half spacings downwards; the body is sought from P + 2 to P + 4. For clef
// 2 the first flat has 5, so it is sought between 7 and 9.
const int keysigPoses_Flat[8][7] = {
    {7, 4, 8, 5, 2, 6, 3}, {5, 2, 6, 3, 7, 4, 8}, {3, 0, 4, 1, 5, 2, 6}, {1, 5, 2, 6, 3, 7, 4},
    {6, 3, 7, 4, 8, 5, 9}, {4, 1, 5, 2, 6, 3, 7}, {2, 6, 3, 7, 4, 8, 5}, {7, 4, 8, 5, 9, 6, 10}};
const int keysigPoses_Sharp[8][7] = {
    {3, 6, 2, 5, 1, 4, 0}, {1, 4, 0, 3, 6, 2, 5}, {6, 2, 5, 1, 4, 0, 3}, {4, 7, 3, 6, 2, 5, 1},
    {2, 5, 1, 4, 7, 3, 6}, {7, 3, 6, 2, 5, 1, 4}, {5, 1, 4, 0, 3, 6, 2}, {3, 6, 2, 5, 8, 4, 7}};

namespace {

constexpr int kSmallRecord = 40;  // an 8 x 8 template
constexpr int kKeyAccept = 90;
constexpr int kMaxAccidentals = 7;
constexpr int kLive = 5;

bool Clef(int code) { return code >= 1 && code <= 8; }
bool KeyBarline(int code) { return code == 49 || code == 54 || code == 56 || code == 57; }

// One Reader serves both phases and every trigger of a getKeySigs call. `g` is the line spacing in
// whole pixels, `h` half of it, `SS` the margin round a search and `sm` its step.
struct Reader {
  const uint8_t* image;
  int rowWords, width, height;
  const stave* staves;
  int staveCount, n;
  double gap;
  float h;
  int g, SS, sm;
  int widthEst;
  const uint8_t* lastHeader[2] = {nullptr, nullptr};  // per phase: the last template compared
};

struct Best {
  int score = -1, x = 0, y = 0, H = 0;
};

int Row(const Reader& r, int x, int pos) { return GetBSStaveYL(r.staves, r.staveCount, r.n, x, pos, &readScan); }

// Compares the windows of width W and heights `heights` over the range with
// the phase's templates; the best (the later on equal scores) and the width
// estimate of its template.
void SearchWindows(Reader& r, int phase, int W, const int* heights, int nHeights, int left, int right, int top,
                   int bottom, Best* best) {
  const int code = phase == 0 ? kSymKeyFlat : kSymKeySharp;
  uint8_t grid[2 + 32];
  for (int x = left; x <= right - W / 2; x += r.sm) {
    // The test covers the whole band from top to bottom, so one hit passes over the column for
    // every height and row.
    if (Varden_RectWithinVardenObject(r.staves, r.staveCount, r.n, x, top, x + W, bottom, kMaskKeySignatures) != -1)
      continue;
    for (int k = 0; k < nHeights; ++k) {
      const int H = heights[k];
      for (int y = top; y <= bottom - H; y += r.sm) {
        if (!convertSymbol(r.image, x, y, W, H, r.rowWords, r.height, 8, 8, 8, 8, 2, 2, grid)) continue;
        // Templates stand in groups of eight records, and the first byte of a group gives its
        // code. An incomplete last group is not compared.
        for (int t = 0; t + 8 <= numS8x8; t += 8) {
          const uint8_t* group = S8x8Area + size_t(t) * kSmallRecord;
          if (group[0] != code) continue;
          r.lastHeader[phase] = group;
          const int score = ShapeSimilarityMultipleFS(grid, group, 92, 0);
          if (score >= best->score) {
            best->score = score;
            best->x = x;
            best->y = y;
            best->H = H;
            // Two bits of the template's header take up to three sixteenths off the window's
            // width: with W 20 and bits 3, 60 / 16 = 3 leaves 17. Later searches start from this
            // narrower estimate; W itself stays fixed during this one.
            r.widthEst = W - ((group[2] >> 2) & 3) * W / 16;
          }
        }
      }
    }
  }
}

int Strokes(const Reader& r, int x, int y, int w, int h, int* column) {
  int offset = 0;
  const int v = verticalLines(r.image, r.rowWords, x, y, w, h, &offset, r.width, r.height);
  *column = x + offset;
  return v;
}

// How white the columns strictly between two strokes are.
int Between(const Reader& r, int left, int right, int y, int h) {
  // Strokes with no column between them count as having no white, which costs a sharp 8 points in
  // StrokeScore.
  if (right - left < 2) return 0;
  int offset = 0;
  return verticalLinesW(r.image, r.rowWords, left + 1, y, right - left - 1, h, &offset, r.width, r.height);
}

// The stroke tests round the best window: the score from 100.
int StrokeScore(const Reader& r, int phase, const Best& b) {
  // Four windows lie round the match, one window height above it (A left, B right) and one below
  // (C left, D right). Each reaches the margin past the match on its outer side.
  const int half = r.widthEst / 2, rw = half + r.SS, H = b.H;
  int ca = 0, cb = 0, cc = 0, cd = 0;
  const int A = Strokes(r, b.x - r.SS, b.y - H, rw, H, &ca);
  const int B = Strokes(r, b.x + half, b.y - H, rw, H, &cb);
  const int C = Strokes(r, b.x - r.SS, b.y + H, rw, H, &cc);
  const int D = Strokes(r, b.x + half, b.y + H, rw, H, &cd);
  int score = 100;
  if (phase == 0) {
    // A flat has one stem, at the upper left. Without it even three blank corners give only 100 -
    // 32 + 18 = 86, below the 90 that ReadRow asks for.
    if (A > 60) score += 16;
    if (A <= 39) score -= 32;
    for (int m : {B, C, D}) {
      if (m <= 39) score += 6;
      if (m > 60) score -= 16;
    }
    return score;
  }
  // A sharp has two strokes in each half. One stroke with the other blank costs 16 and earns 8, so
  // when both halves look like that the score is 84 and fails. Two clear strokes earn 12 only if
  // the columns between them are white enough, which tells them from a solid blot.
  if (A <= 40) {
    if (A <= 29) score -= 16;
    if (B <= 60) {
      if (B <= 39) score -= 16;
    } else {
      score += 8;
    }
  } else if (B <= 60) {
    score += 8;
    if (B <= 39) score -= 16;
  } else {
    const int white = Between(r, ca, cb, b.y - H, H);
    if (white > 40) score += 12;
    if (white <= 19) score -= 8;
  }
  // The lower half swaps the limits of left and right, as for the same sign turned half round.
  if (C <= 60) {
    if (C <= 39) score -= 16;
    if (D <= 40) {
      if (D <= 29) score -= 16;
    } else {
      score += 8;
    }
  } else if (D <= 40) {
    score += 8;
    if (D <= 29) score -= 16;
  } else {
    const int white = Between(r, cc, cd, b.y + H, H);
    if (white > 40) score += 12;
    if (white <= 19) score -= 8;
  }
  return score;
}

// One phase (0 flats, 1 sharps) after a trigger ending at column `after`:
// how many accidentals, with their columns and adjusted scores.
int ReadRow(Reader& r, int phase, int clef, int xs, int* xs_out, int* scores) {
  const int(*poses)[7] = phase == 0 ? keysigPoses_Flat : keysigPoses_Sharp;
  int found = 0;
  for (int k = 0; k < kMaxAccidentals; ++k) {
    const int P = poses[clef - 1][k];
    const int yP = Row(r, xs, P);
    // The first accidental may stand up to four spacings from the trigger, each later one up to
    // two from the last, plus a width. Any failure from here on ends the row, so `found` counts an
    // unbroken run from the first accidental.
    int x1 = std::max(xs, 0), x2 = std::min(xs + int((k == 0 ? 8 : 4) * r.h) + r.widthEst, r.width - 1);
    int y1 = std::max(yP, 0), y2 = std::min(yP + int(6 * r.h), r.height - 1);
    if (x1 > x2 || y1 > y2) break;
    getSearchBoundary(r.image, r.rowWords, &x1, &y1, &x2, &y2, r.width, r.height);
    if (y2 - y1 < 3 * r.g / 4 || x2 - x1 <= r.widthEst / 2) break;
    if (x2 - x1 < r.widthEst) x2 = x1 + r.widthEst;
    const double mid = yP + 2 * r.h;
    // The ink must reach into the middle third of the space where the body belongs. With g 24 it
    // has to start less than 8 rows below `mid` and end more than 16 below it, so a mark at the
    // band's edge fails.
    if (!(y1 < mid + r.g / 3 && y2 > mid + r.g - r.g / 3)) break;
    const int top = std::max(Row(r, xs, P + 2) - r.SS, 0), bottom = std::min(Row(r, xs, P + 4) + r.SS, r.height - 1);
    const int left = std::max(x1 - r.SS, 0), right = std::min(x2 + r.SS, r.width - 1);
    Best best;
    const int one[1] = {r.g};
    SearchWindows(r, phase, r.widthEst, one, 1, left, right, top, bottom, &best);
    // Only when the plain spacing-high window falls short are other heights tried, with a wider
    // window. `best` is carried along, so the second search replaces it only with an equal or
    // better score.
    if (best.score < kKeyAccept) {
      int heights[64], nh = 0;
      for (int H = std::max(r.SS, r.g - r.SS); H <= r.g + r.SS && nh < 64; H += r.sm)
        if (H != r.g) heights[nh++] = H;
      SearchWindows(r, phase, r.widthEst + r.SS, heights, nh, left, right, top, bottom, &best);
    }
    if (best.score < kKeyAccept) break;
    const int score = StrokeScore(r, phase, best);
    if (score < kKeyAccept) break;
    xs_out[k] = best.x;
    scores[k] = score;
    found = k + 1;
    // The next search starts half a spacing right of this match's left edge, so that it doesn't
    // find the same sign again.
    xs = best.x + int(r.h);
  }
  return found;
}

}  // namespace

void getKeySigs(const char* image, int rowWords, int rows, const stave* staves, int staveCount, int groupFirst, int n,
                int staveNumber, symbol* symbols, int first, int* count, note* notes, int* noteCount) {
  (void)groupFirst, (void)notes, (void)noteCount;
  const stave& st = staves[n];
  if (st.kind != 0 || !S8x8Area) return;
  Reader r{};
  r.image = reinterpret_cast<const uint8_t*>(image);
  r.rowWords = rowWords;
  // rowWords and rows are each one less than the count: rowWords 79 means 80 words of 32 pixels,
  // 2560 columns.
  r.width = (rowWords + 1) * 32;
  r.height = rows + 1;
  r.staves = staves;
  r.staveCount = staveCount;
  r.n = n;
  StaveContext ctx;
  setSlightShift(staves, n, readScan.dpi, &ctx);
  r.SS = ctx.SlightShift;
  r.sm = ctx.smSlightShift;
  r.gap = calcStaveGapDbl(staves, staveCount, unsigned(n), &readScan);
  r.h = float(r.gap / 2);
  r.g = calcStaveGapInt(staves, staveCount, unsigned(n), &readScan);
  r.widthEst = r.g;
  // The end is fixed before the loop, so keys stored below do not become triggers themselves.
  const int end = *count;
  for (int i = first; i < end; ++i) {
    const symbol s = symbols[i];
    if (s.dubiousness > kLive) continue;
    int clef = 0;
    if (Clef(s.code) && s.x1 <= st.xst + int(8 * r.gap)) {
      clef = s.code;
    } else if (KeyBarline(s.code)) {
      int bestX = -1;
      for (int j = first; j < *count; ++j) {
        const symbol& c = symbols[j];
        if (c.stave == s.stave && c.dubiousness <= kLive && Clef(c.code) && c.x1 < s.x1 && c.x1 >= bestX) {
          bestX = c.x1;
          clef = c.code;
        }
      }
      // With no live clef to the left on the stave, clef 2, the treble, is assumed.
      if (clef == 0) clef = 2;
    } else {
      continue;
    }
    int xs[2][kMaxAccidentals], scores[2][kMaxAccidentals];
    const int nf = ReadRow(r, 0, clef, s.x2 + r.SS, xs[0], scores[0]);
    const int ns = ReadRow(r, 1, clef, s.x2 + r.SS, xs[1], scores[1]);
    // Sharps need strictly more accidentals than flats; a tie goes to the flats.
    const int phase = nf < ns ? 1 : 0;
    const int found = phase == 1 ? ns : nf;
    if (found < 1 || !r.lastHeader[phase]) continue;
    const int band = (phase == 0 ? keysigPoses_Flat : keysigPoses_Sharp)[clef - 1][0];
    if (storeSymbol(symbols, count, r.lastHeader[phase], xs[phase][0], r.widthEst / 2, band, staveNumber,
                    scores[phase][0], 92, 90, r.h, st.y1 + r.SS)) {
      symbol& k = symbols[*count - 1];
      // One record stands for the whole row: the value is the number of accidentals, and the box
      // runs from the first match to half a spacing past the left edge of the last.
      k.value = found;
      k.x1 = int16_t(xs[phase][0]);
      k.x2 = int16_t(xs[phase][found - 1] + int(r.h));
    }
  }
}

namespace {

// The topPos each accidental takes after a clef, first to last.
void ExpectedOrder(int clef, int code, int* order) {
  static const int kFlats[7] = {3, 6, 2, 5, 1, 4, 0}, kSharps[7] = {7, 4, 8, 5, 2, 6, 3};
  const int* base = code == kSymKeyFlat ? kFlats : kSharps;
  for (int k = 0; k < 7; ++k) {
    // Each clef code shifts the order by two steps, except 8, which keeps the base, and anything
    // above 10 drops by an octave of seven steps. For clef 2 the first flat is 3 + 2 = 5, giving
    // 10 - 5 = 5; for clef 4 the second is 6 + 6 = 12, wrapped to 5, giving 5.
    int v = base[k] + (clef != 8 ? 2 * clef - 2 : 0);
    while (v > 10) v -= 7;
    order[k] = 10 - v;
  }
}

bool KeyCode(int code) { return code == kSymKeyFlat || code == kSymKeySharp; }

bool NoteBetween(const note* notes, int noteCount, const symbol& a, const symbol& b) {
  const int ca = (a.x1 + a.x2) / 2, cb = (b.x1 + b.x2) / 2;
  for (int i = 0; i < noteCount; ++i) {
    if (notes[i].dodgy > kLive) continue;
    const int c = (notes[i].x1 + notes[i].x2) / 2;
    if (c > std::min(ca, cb) && c < std::max(ca, cb)) return true;
  }
  return false;
}

// The order pruning; with notes, a note between two records ends a row and
// only sure clefs set the clef in force.
void Prune(const note* notes, int noteCount, symbol* symbols, int* count, bool withNotes) {
  int clef = 0, clefStave = -1, lastX = 0, runCode = 0, kept = 0, ended = 0;
  bool runOk = false;
  int order[7] = {};
  for (int i = 0; i < *count;) {
    const symbol& s = symbols[i];
    // With notes given, a clef of dubiousness above 0 falls through to the next test: it ends the
    // run but leaves the clef in force unchanged.
    if (Clef(s.code) && (!withNotes || s.dubiousness <= 0)) {
      clef = s.code;
      clefStave = s.stave;
      lastX = s.x2;
      runCode = 0;
      ended = 0;
      ++i;
      continue;
    }
    if (!KeyCode(s.code)) {
      if (runCode != 0) ended = runCode;
      runCode = 0;
      ++i;
      continue;
    }
    bool drop = false;
    if (withNotes && i > 0 && NoteBetween(notes, noteCount, symbols[i - 1], s)) {
      if (runCode != 0) ended = runCode;
      runCode = 0;
      drop = true;
    } else if (withNotes && ended != 0 && runCode == 0 && s.code != ended) {
      // After a run has ended, the first record of the other kind is dropped, and clearing `ended`
      // lets the next one start a run.
      ended = 0;
      drop = true;
    } else {
      if (runCode != s.code) {
        runCode = s.code;
        kept = 0;
        // Judged once, at the start of a run: it must begin within two of its own widths of the
        // clef or the last kept accidental. A sign 10 wide may start 20 columns on, not 21. A run
        // that fails loses all its records.
        runOk = clef != 0 && s.stave == clefStave && s.x1 - lastX <= (s.x2 - s.x1) * 2;
        if (runOk) ExpectedOrder(clef, s.code, order);
      }
      // A record out of place is dropped without advancing `kept`, so the next one may still fill
      // that place.
      if (!runOk || kept >= 7 || s.topPos != order[kept]) {
        drop = true;
      } else {
        ++kept;
        lastX = s.x2;
      }
    }
    // After a removal `i` stays put, because the following record has moved into its place.
    if (drop) removeSymbol(symbols, count, i);
    else ++i;
  }
}

}  // namespace

// For use without noteheads: clefs count whatever their dubiousness, and neither the note test nor
// the test on ended runs applies.
void removeDodgyKeySigsPre(symbol* symbols, int* count) { Prune(nullptr, 0, symbols, count, false); }

void removeDodgyKeySigs(const note* notes, int noteCount, symbol* symbols, int* count) {
  Prune(notes, noteCount, symbols, count, true);
}

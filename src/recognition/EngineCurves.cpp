/*
 * Turns the engine's slurs and hairpins into the application's compact records. Each search walks
 * the engine's list for one system or stave and appends from *count on, so earlier entries stay
 * and the caller must set the count first. A slur is reduced to its two ends, plus the arc's
 * centre and depth as fractions of its width, worked out from the circle slurarccentre returns. A
 * hairpin becomes two straight lines that share one end.
 */
#include "recognition/EngineCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool g_UseVardenSlursTies = true;
bool g_UseVardenHairpins = true;

namespace {
constexpr int kEnginePage = 0;
}  // namespace

std::pair<int32_t, int32_t> slurarccentre(const MScriptSlurEtc& slur) {
  const double x1 = slur.pageleft.column, y1 = slur.pageleft.row;
  const double x2 = slur.pageright.column, y2 = slur.pageright.row;
  const double r = slur.pageradius;
  const double L = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // The centre lies h from the chord's midpoint, by Pythagoras; a radius shorter than half the
  // chord gives h = 0, the midpoint itself. Ends (0,0) and (80,0) with r = 50 give h = 30 and the
  // centre at row -30, column 40.
  const double h = std::sqrt(std::max(0.0, r * r - L * L / 4));
  const double s = r >= 0 ? 1.0 : -1.0;
  // Coincident ends have no chord to stand on: the centre is their point.
  const double cx = (x1 + x2) * 0.5 + (L > 0 ? s * h * (y2 - y1) / L : 0.0);
  const double cy = (y1 + y2) * 0.5 + (L > 0 ? s * h * (x1 - x2) / L : 0.0);
  return {int32_t(cy), int32_t(cx)};
}

int Varden_FindSlursTies(int system, slurtie* slurs, int* count) {
  const int n = mscript_nofslursinsystem(kEnginePage, system);
  for (int i = 0; i < n && *count < kSlurLimit; ++i) {
    const MScriptSlurEtc e = mscript_getslur(kEnginePage, system, i);
    slurtie& s = slurs[*count];
    std::memset(&s, 0, sizeof s);
    s.x1 = int16_t(e.pageleft.column);
    s.y1 = int16_t(e.pageleft.row);
    s.x2 = int16_t(e.pageright.column);
    s.y2 = int16_t(e.pageright.row);
    const int w = s.x2 - s.x1;
    // The count has not moved yet, so the next slur overwrites this slot; w also divides below.
    if (w <= 0) continue;  // the engine keeps none reversed; a record could not hold one
    const auto [cy, cx] = slurarccentre(e);
    s.centre = uint8_t(std::clamp((cx - s.x1) * 127 / w, 0, 127));
    const int m = (s.y1 + s.y2) / 2, r = e.pageradius;
    // cy + r: the circle's lowest row for r >= 0, its highest for r < 0.
    if (r < 0)
      s.height = uint8_t(std::clamp((m - (cy + r)) * 127 / w, 0, 127) + 128);
    else
      s.height = uint8_t(std::clamp((cy + r - m) * 127 / w, 0, 127));
    ++*count;
  }
  return 1;
}

int Varden_FindHairpins(int system, int staveInSystem, hairpin* hairpins, int* count, int) {
  const int n = mscript_nofdynamicsinstave(kEnginePage, system, staveInSystem);
  for (int i = 0; i < n && *count <= kHairpinLimit - 2; ++i) {
    const MScriptDynamic d = mscript_getdynamic(kEnginePage, system, staveInSystem, i);
    if (d.type != Hairpindim && d.type != Hairpincres) continue;
    const int L = d.box.left, T = d.box.top, R = d.box.right, B = d.box.bottom, mid = (T + B) / 2;
    hairpin* a = &hairpins[*count];
    hairpin* b = a + 1;
    std::memset(a, 0, 2 * sizeof *a);
    a->x1 = b->x1 = int16_t(L);
    a->x2 = b->x2 = int16_t(R);
    // A diminuendo is open at its left end and closes at mid height on the right; a crescendo is
    // the mirror image. The upper line comes first in both.
    if (d.type == Hairpindim) {
      a->y1 = int16_t(T), b->y1 = int16_t(B);
      a->y2 = b->y2 = int16_t(mid);
    } else {
      a->y1 = b->y1 = int16_t(mid);
      a->y2 = int16_t(T), b->y2 = int16_t(B);
    }
    *count += 2;
  }
  return 1;
}

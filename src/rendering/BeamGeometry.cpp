/*
 * Fits one straight beam line through the stem ends of a group, then draws stems, waiting marks
 * and beam bands against it. The fit works in halved whole numbers and limits the slope; its
 * result tells the drawing whether the line still needs extra distance from the heads. Stems and
 * marks come first, because they use the final line, and the beams follow pair by pair, with short
 * hooks where neighbours differ in their number of levels. A lone chord skips the fit and gets
 * plain hooks.
 */
#include "rendering/BeamGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/Hourglass.h"
#include "rendering/MusicDrawing.h"
#include "rendering/PassDrawing.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace {

// Halves rounding odd values away from zero (5 -> 3, -5 -> -3).
long Halve(long v) { return (v + (v > 0) - (v < 0)) / 2; }

// The value of smallest magnitude, truncated.
long Smallest(const double* v, int n) {
  double best = v[0];
  for (int i = 1; i < n; ++i)
    if (std::fabs(v[i]) < std::fabs(best)) best = v[i];
  return long(best);
}

// x is truncated first, so 10.9 is evaluated as 10.
double Line(double x, double slope, double intercept) { return yequals(int(x), slope, intercept); }

}  // namespace

bool getbestfitline(const double* x, const double* y, int16_t count, double* slope,
                    double* intercept, bool steep) {
  const int n = count;
  *slope = 0;
  *intercept = 0;
  if (n <= 0) return false;
  const long x0 = Smallest(x, n), y0 = Smallest(y, n);
  long sx = 0, sy = 0, sxy = 0, sxx = 0, last = 0;
  for (int i = 0; i < n; ++i) {
    // Halving both axes keeps the slope but halves the intercept, which is why the final intercept
    // uses 2 * b.
    const long dx = Halve(long(x[i] - double(x0))), dy = Halve(long(y[i] - double(y0)));
    sx += dx;
    sy += dy;
    sxy += dx * dy;
    sxx += dx * dx;
    last = dx;
  }
  // Zero when all halved x offsets are equal, as with a single point; dividing by it must be
  // avoided.
  const long d = long(n) * sxx - sx * sx;
  if (d == 0) return false;
  double s = double(long(n) * sxy - sx * sy) / double(d);
  double b = double(sy * sxx - sxy * sx) / double(d);
  const long pivot = last / 2;
  const double most = steep ? 1.0 / 3 : 1.0 / 6;
  // A slope of 0.1 is kept when not steep, but is flattened to 0 when steep.
  const double flat = steep ? 1.0 / 6 : 1.0 / 12;
  double limited = s;
  if (s > most) limited = most;
  else if (s < -most) limited = -most;
  else if (std::fabs(s) < flat) limited = 0;
  const bool changed = limited != s;
  if (changed) {
    // Keeps the line's height at the pivot. With slope 0.5 limited to 1/6 and pivot 15, b grows by
    // 5, so the value there stays b + 7.5.
    b += double(pivot) * (s - limited);
    s = limited;
  }
  *slope = s;
  *intercept = 2 * b + double(y0) - double(x0) * s;
  return changed;
}

void drawlastbeams(const double* stemX, const double* stemY, const int* beams,
                   const bool* stemDown, bool hookRight, int* count, const int* colours,
                   const bool* hidden, int* markX, int* markY, int* markValue, int* markCount,
                   const char* map, int beamColour, int, int) {
  const int n = std::min(*count, kBeamChords);
  if (n <= 0) {
    *count = 0;
    return;
  }
  const double sd = screen_delta[1];
  const double thickness = CScoreRenderer::GetBeamThickness();
  const double spacing = CScoreRenderer::GetBeamSpacing();
  if (n == 1) {
    // The count is left at 1 here; FlushChannel clears it after the call.
    if (hidden[0]) return;  // its marks keep waiting
    passdraw::SetColour(beamColour);
    // Further hooks step from the stem end back towards the head: upwards for a down stem,
    // downwards otherwise.
    const double sign = stemDown[0] ? 1 : -1;
    const double to = stemX[0] + (hookRight ? 8 : -8) * sd;
    for (int i = 0; i < beams[0]; ++i) {
      const double y = stemY[0] + i * spacing * sign;
      music::Band(stemX[0], y, to, y, thickness * sign);
    }
    for (int i = 0; i < *markCount; ++i)
      music::Articulation(markValue[i], markX[i], markY[i], beamColour, stemDown[0], map);
    *markCount = 0;
    *count = 0;
    return;
  }
  bool mixed = false;
  for (int i = 1; i < n; ++i) mixed = mixed || stemDown[i] != stemDown[0];
  double slope = 0, intercept = 0;
  const bool limited = getbestfitline(stemX, stemY, int16_t(n), &slope, &intercept, mixed);
  bool oneX = true;
  for (int i = 1; i < n; ++i) oneX = oneX && int(stemX[i]) == int(stemX[0]);
  // Chords at one x have no line to fit: the beam runs flat through the
  // stem ends rather than at the page's y of 0.
  if (oneX) intercept = stemY[0];
  if (!mixed) {
    // Finds how far the line must move away from the heads so that no stem gets shorter. If a down
    // stem ends at -100 and the line passes at -97, the line drops by 3.
    double move = 0;
    for (int i = 0; i < n; ++i) {
      const double by = stemDown[0] ? Line(stemX[i], slope, intercept) - stemY[i]
                                    : stemY[i] - Line(stemX[i], slope, intercept);
      move = std::max(move, by);
    }
    if (!limited) move += 6 * sd;
    intercept += stemDown[0] ? -move : move;
  }
  for (int i = 0; i < n; ++i) {
    if (hidden[i]) continue;
    passdraw::SetColour(colours[i]);
    const double end = Line(stemX[i], slope, intercept);
    // In a mixed group the levels stack downwards, so a down stem must cross the stack to its far
    // side. Two levels with spacing 5 and thickness 3 would add 7.
    const double h = mixed && stemDown[i] ? std::trunc(beams[i] * spacing - thickness) : 0;
    music::StemLine(stemX[i], stemY[i], stemX[i], end - h, PRINTED_LINE_THICKNESS);
    for (int j = 0; j < *markCount; ++j) {
      // A mark goes to the first visible chord near it and moves by as much as that stem end did;
      // x = -100 stops a later chord from drawing it again.
      if (markX[j] == -100 || std::fabs(markX[j] - stemX[i]) > 8 * sd) continue;
      music::Articulation(markValue[j], markX[j], markY[j] + int(end - stemY[i]), colours[i],
                          stemDown[i], map);
      markX[j] = -100;
    }
  }
  // Marks that were drawn leave the list.
  int kept = 0;
  for (int j = 0; j < *markCount; ++j) {
    if (markX[j] == -100) continue;
    markX[kept] = markX[j];
    markY[kept] = markY[j];
    markValue[kept] = markValue[j];
    ++kept;
  }
  *markCount = kept;
  passdraw::SetColour(beamColour);
  for (int c = 1; c < n; ++c) {
    if (hidden[c]) continue;
    const int p = c - 1;
    const double sign = !stemDown[c] || mixed ? -1 : 1;
    const double t = thickness * sign, s = spacing * sign;
    // Levels below k are shared by both chords and run the full distance between them.
    const int a = beams[p], b = beams[c], k = std::min(a, b);
    const double xp = stemX[p], xc = stemX[c];
    for (int level = 0; level < k; ++level)
      music::Band(xp, Line(xp, slope, intercept) + level * s, xc,
                  Line(xc, slope, intercept) + level * s, t);
    // m is the number of levels chord p shares with the chord before it, already drawn as full
    // beams.
    const int m = std::min(p == 0 ? 0 : beams[p - 1], a);
    if (std::min(a, b) >= m && a > b) {
      // Levels 1, 2, 1 give m = 1 for the middle chord, so its extra level points left; in a pair
      // 2, 1 the first chord's points right.
      const bool right = p == 0 || (a > m + 1 && m < b);
      const double len = right ? std::min(8.0, 2 * (xc - xp) / 3)
                               : std::min(8.0, 2 * (xp - stemX[p - 1]) / 3);
      const double to = right ? xp + len : xp - len;
      const double slopeAt = right ? xp + 8 * sd : xp - 8 * sd;
      for (int level = k; level < a; ++level)
        music::Band(xp, Line(xp, slope, intercept) + level * s, to,
                    Line(slopeAt, slope, intercept) + level * s, t);
    }
    const int after = c + 1 < n ? beams[c + 1] : 0;
    const int q = std::min(b, after);
    // Chord c's surplus levels point left when the next chord cannot carry them. Levels 1, 2 at
    // the end of a group give one left hook at level 1.
    if (q < k) {
      const double len = std::min(8.0, 2 * (xc - xp) / 3);
      for (int level = k; level < b && level >= after; ++level)
        music::Band(xc, Line(xc, slope, intercept) + level * s, xc - len,
                    Line(xc - 8 * sd, slope, intercept) + level * s, t);
    }
  }
  *count = 0;
}

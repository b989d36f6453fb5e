// The slur tracer on small drawn images: forks, stave lines, turns and
// bends end or split traces as they should, and a blank band hands nothing
// to the assembler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/ScanIndex.h"
#include "platform/ReadingState.h"
#include "recognition/SlurTracer.h"

namespace {

constexpr int kWidth = 512, kRows = 400, kRowBytes = kWidth / 8;

struct Page {
  std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kRowBytes) * kRows);
  void Set(int x, int y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kRows) bits[size_t(y) * kRowBytes + size_t(x >> 3)] |= uint8_t(1 << (x & 7));
  }
  // A line `thick` rows high from (x0, y0) to (x1, y1), x0 < x1.
  void Line(int x0, double y0, int x1, double y1, int thick = 3) {
    for (int x = x0; x <= x1; ++x) {
      const int y = int(std::lround(y0 + (y1 - y0) * (x - x0) / double(x1 - x0)));
      for (int k = 0; k < thick; ++k) Set(x, y + k);
    }
  }
  void Block(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y);
  }
};

struct Traced {
  recbuf r{};
  // The last column trace t reached (step e, start x).
  int End(int t, int x, int e) const { return x + 4 * e * (r.npoints[t] - 1); }
};

class SlurTracer : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = currScan;
    currScan = -1;  // stave lines from the stave record alone
    st.xst = 20, st.xen = 500, st.y1 = 150, st.y2 = 230, st.nlines = 5, st.thick = 2;
    st.ymid = st.yend = 150, st.ingroup = 1, st.splitxen = st.splitxst = -1;
  }
  void TearDown() override {
    TSfreeDone();
    TSsetStave(nullptr, 0);
    currScan = saved;
  }
  // Traces rightward from (x, y) with step 2 in the band of rows 10..390.
  Traced Trace(const Page& p, int x, int y, bool withStave = false) {
    Traced t;
    EXPECT_TRUE(TSallocDone(10, 390, kRowBytes));
    TSsetStave(withStave ? &st : nullptr, 0);
    TSsearch(p.bits.data(), kWidth, kRowBytes, x, y, 2, 10, 390, st.y1 - 3, st.y2 + 3);
    TScopy(&t.r);
    return t;
  }
  stave st{};
  int saved = -1;
};

TEST_F(SlurTracer, AForkGivesATracePerRunUpToEight) {
  // A line runs into a short bar, out of which come `lines` parallel lines
  // four rows apart; the split column is no sampling column.
  const struct { int lines, traces; } cases[] = {{1, 1}, {3, 3}, {10, 8}};
  for (const auto& c : cases) {
    Page p;
    p.Line(60, 199, 129, 199, 4);
    p.Block(130, 180, 135, 221);
    for (int i = 0; i < c.lines; ++i) p.Line(136, 182 + 4 * i, 300, 182 + 4 * i, 2);
    const Traced t = Trace(p, 100, 200);
    EXPECT_EQ(t.r.ntraces, c.traces) << c.lines;
  }
}

TEST_F(SlurTracer, ATraceAlongAStaveLineIsCutBackToItsLastPointOffTheLine) {
  // A line falls onto the stave's second line (row 170) and runs along it.
  Page p;
  p.Line(40, 155, 120, 169, 2);
  p.Line(120, 169, 480, 169, 2);
  const Traced alone = Trace(p, 40, 155);
  ASSERT_EQ(alone.r.ntraces, 1);
  EXPECT_GE(alone.End(0, 40, 2), 470) << "without the stave the line is followed to its end";
  const Traced t = Trace(p, 40, 155, true);
  ASSERT_GE(t.r.npoints[0], 2);
  EXPECT_LT(t.End(0, 40, 2), 125);
  for (int k = 0; k < t.r.npoints[0]; ++k) EXPECT_LT(t.r.ys[0][k], 170 - 2) << k;
}

TEST_F(SlurTracer, TurnsAndBendsEndATrace) {
  // Each line is flat or steep from column 60 to the knee at 200, then runs
  // on at another slope to 440; a trace from 60 ends near the knee or runs
  // through it.
  const struct { double before, after; bool ends; const char* what; } cases[] = {
      {0, 1.0, true, "a turn of 45 degrees"},
      {0, 0.3, false, "a turn of 17 degrees, shallow"},
      {0.6, 0, true, "a steep descent that flattens"},
      {-0.6, 0, true, "a steep rise that flattens"},
      {0.6, 0.6, false, "a steady descent"},
      {0, 0.6, false, "a flat line that starts to descend"},
  };
  for (const auto& c : cases) {
    Page p;
    const double knee = 100 + 140 * c.before;
    p.Line(60, 100, 200, knee);
    p.Line(200, knee, 440, knee + 240 * c.after);
    const Traced t = Trace(p, 60, 101);
    ASSERT_GE(t.r.ntraces, 1) << c.what;
    const int end = t.End(0, 60, 2);
    if (c.ends) {
      EXPECT_LE(end, 200) << c.what;
      EXPECT_GE(end, 160) << c.what;
    } else {
      EXPECT_GE(end, 420) << c.what;
    }
  }
}

TEST_F(SlurTracer, ABlankBandCallsNoAssemblerAndALineIsTracedOnce) {
  const struct { bool line; int calls; } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    Page p;
    if (c.line) p.Line(100, 60, 400, 60, 3);
    recbuf left{}, right{};
    int calls = 0, from = -1;
    const SlurAssembler count = [&](recbuf* l, recbuf* r, int x) {
      ++calls;
      from = x - 4 * 2 * (l->npoints[0] - 1);
      EXPECT_GE(r->npoints[0], 30);
      return false;
    };
    const SlurBand band{20, 380, 147, 233};
    EXPECT_EQ(ScanSlurBand(p.bits.data(), kWidth, kRowBytes, &st, 0, band, 3, 2, 4, &left, &right, count),
              BandScan::kDone);
    EXPECT_EQ(calls, c.calls) << c.line;
    if (c.line) {
      EXPECT_LE(from, 108);
    }
  }
}

TEST_F(SlurTracer, AStopOrNoVisitedMapEndsTheBandWithoutAssembling) {
  Page p;
  p.Line(100, 60, 400, 60, 3);
  const struct { bool stop, noMap; BandScan result; } cases[] = {
      {true, false, BandScan::kStopped}, {false, true, BandScan::kNoMemory}};
  for (const auto& c : cases) {
    StopReading.store(c.stop);
    g_FailSlurDoneArea = c.noMap;
    recbuf left{}, right{};
    int calls = 0;
    const SlurAssembler count = [&](recbuf*, recbuf*, int) { return ++calls, false; };
    EXPECT_EQ(ScanSlurBand(p.bits.data(), kWidth, kRowBytes, &st, 0, SlurBand{16, 380, 147, 233}, 3, 2, 4, &left,
                           &right, count),
              c.result);
    EXPECT_EQ(calls, 0);
  }
  StopReading.store(false);
  g_FailSlurDoneArea = false;
}

TEST_F(SlurTracer, TheCountingClockRepeatsAndASlowStartSkipsRows) {
  // Four lines 4 rows apart, not joined: each is a start of its own, unless
  // a slow start makes the scan jump 7e rows past the rest.
  Page p;
  for (int i = 0; i < 4; ++i) p.Line(100 + 10 * i, 60 + 4 * i, 300 + 10 * i, 60 + 4 * i, 2);
  static uint32_t ticks = 0;
  const struct { SlurClock clock; int calls; } cases[] = {
      {SlurWorkClock, 4}, {[]() { return ticks += 5; }, 1}};
  for (const auto& c : cases) {
    SetSlurClock(c.clock);
    recbuf left{}, right{};
    int calls = 0;
    const SlurAssembler count = [&](recbuf*, recbuf*, int) { return ++calls, false; };
    ScanSlurBand(p.bits.data(), kWidth, kRowBytes, &st, 0, SlurBand{20, 380, 147, 233}, 3, 2, 4, &left, &right,
                 count);
    EXPECT_EQ(calls, c.calls);
  }
  SetSlurClock(nullptr);
}

}  // namespace

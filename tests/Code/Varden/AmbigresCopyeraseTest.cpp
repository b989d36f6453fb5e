// Taking lines and noteheads off the page before symbol finding, on a drawn
// page of notes and slurs read by the engine's run: the graph is left as it
// was, the sure objects are erased and the doubtful ones handed over as
// atoms.
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"
#include "VardenFixture.h"
#include "pagegen/lib/CurvesPage.h"

namespace {

// Everything of the graph a resolution could change.
struct Graph {
  std::vector<std::tuple<int, int, int, int, int>> vertices;  // type, index, deleted, unsafe, frozen
  std::vector<std::tuple<int, int, int, int, int>> edges;     // vertex, neighbour, weight, directions
  bool operator==(const Graph& o) const { return vertices == o.vertices && edges == o.edges; }
};

Graph Snapshot() {
  Graph g;
  for (int v = 0; v < mocgraph_vertexcount(); ++v) {
    const MusicObjectIndex m = mocgraph_vertexmoi(v);
    g.vertices.emplace_back(m.type, m.index, mocgraph_vertexisdeleted(v), mocgraph_vertexisunsafelnh(v),
                            mocgraph_vertexisfrozen(v));
    // A deleted vertex keeps its own edges; its neighbours let go of theirs.
    for (int i = 0; i < mocgraph_vertexnofedges(v); ++i) {
      const int nb = mocgraph_getnbr(v, i);
      const bool both = !mocgraph_vertexisdeleted(v) && !mocgraph_vertexisdeleted(nb);
      g.edges.emplace_back(v, nb, mocgraph_getedgeweight(v, i), mocgraph_getedgejointdirection(v, i),
                           both ? mocgraph_getreverseedgejointdirection(v, i) : -2);
    }
  }
  return g;
}

struct Seen {
  int calls = 0;
  Graph before, after;
  std::set<int> shortslurs, longslurs, stemlessheads;  // live before the step
  std::vector<fssatom> atoms;
  int pairs = 0;
  int blackbefore = 0, blackafter = 0;
} g_seen;

int Black() {
  int n = 0;
  for (int r = 0; r < onebpp_getheight(); ++r)
    for (int c = 0; c < onebpp_getwidth(); ++c) n += onebpp_getpixel(r, c);
  return n;
}

int Watch(int) {
  ++g_seen.calls;
  if (g_seen.calls == 17) {  // the stave lines are off; the lines and heads go next
    g_seen.before = Snapshot();
    g_seen.blackbefore = Black();
    for (int i = 0; i < findslur_count(); ++i) {
      if (!mocgraph_islive(MOC_SLUR, i)) continue;
      int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
      findslur_getleft(i, &r1, &c1);
      findslur_getright(i, &r2, &c2);
      (std::abs(c2 - c1) <= findscal_percent(300) ? g_seen.shortslurs : g_seen.longslurs).insert(i);
    }
    for (int i = 0; i < findhead_count(); ++i)
      if (mocgraph_islive(MOC_NOTEHEAD, i) &&
          mocgraph_closestmatchingnbr(MOC_NOTEHEAD, i, MOC_STEM, MOCGRAPH_ANYDIRECTION) < 0)
        g_seen.stemlessheads.insert(i);
  }
  if (g_seen.calls == 18) {
    g_seen.after = Snapshot();
    g_seen.blackafter = Black();
    for (int i = 0; i < fssatoms_nofatoms(); ++i) g_seen.atoms.push_back(fssatoms_getatom(i));
    g_seen.pairs = fssatoms_noflnhpairs();
    return 0;
  }
  return 1;
}

class AmbigresCopyerase : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    varden_lock();
  }
  void TearDown() override {
    vardentidyup();
    unsetenv("TALLOWMERE_RESOURCES");
    varden_unlock();
    VardenTest::TearDown();
  }
};

// The engine as the application sets it up, with the committed data, on
// the page; its staves found. Then the run to the step after the cut.
void ReadToTheCut(const pagegen::Bitmap& bits) {
  setenv("TALLOWMERE_RESOURCES", TM_SOURCE_DIR "/resources", 1);
  ASSERT_EQ(InitialiseVarden(), 0) << (varden_lasttag() ? varden_lasttag() : "");
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.width, bits.height, 0), nullptr);
  ASSERT_EQ(findstav_findfiveandsixlinestaves(), nullptr);
  g_seen = Seen();
  EXPECT_EQ(VardenReadAfterStaves(1.0f, nullptr, Watch), 1);
  ASSERT_EQ(g_seen.calls, 18);
}

TEST_F(AmbigresCopyerase, TheGraphStaysAndTheDoubtfulInkBecomesAtoms) {
  pagegen::StaveOptions o;
  o.staves = 4;
  o.width = 1400;
  o.height = 1000;
  o.seed = 7;
  const pagegen::CurvesPage page = pagegen::MakeCurvesPage(o);
  ReadToTheCut(page.page.page);
  ASSERT_EQ(g_seen.calls, 18);

  ASSERT_GT(g_seen.before.vertices.size(), 20u);
  EXPECT_TRUE(g_seen.before == g_seen.after);
  // Heads, stems, beams and slurs are off; hairpins, brackets and numbers stay.
  EXPECT_LT(g_seen.blackafter, g_seen.blackbefore * 6 / 10);

  std::set<int> slurs, heads;
  int halves = 0;
  for (const fssatom& a : g_seen.atoms) {
    EXPECT_NE(a.image, nullptr);
    EXPECT_GT(a.width, 0);
    if (a.kind == FSSATOMS_HALFOFPAIR) {
      ++halves;
      EXPECT_EQ(a.cost, FSSATOMS_HALFCOST);
    }
    if (a.tag1 == MOC_SLUR) slurs.insert(a.tag2);
    if (a.tag1 == MOC_NOTEHEAD) heads.insert(a.tag2);
  }
  EXPECT_EQ(halves, 2 * g_seen.pairs);
  // Short slurs are cut out (when their ink is large enough), long ones never.
  ASSERT_FALSE(g_seen.longslurs.empty());
  for (int s : slurs) {
    EXPECT_TRUE(g_seen.shortslurs.count(s)) << s;
    EXPECT_FALSE(g_seen.longslurs.count(s)) << s;
  }
  // A head with no stem is cut out, whole or as a pair.
  for (int h : g_seen.stemlessheads) EXPECT_TRUE(heads.count(h)) << h;
  EXPECT_EQ(g_failedChecks, 0);
}

TEST_F(AmbigresCopyerase, AStemlessHeadThatSplitsBecomesAPair) {
  // Semibreve heads (stemless by nature) in the spaces of a stave, one cut
  // by a white column through its middle, one whole.
  pagegen::StaveOptions o;
  o.staves = 1;
  o.width = 800;
  o.height = 400;
  o.jitter = false;
  pagegen::StavePage page = pagegen::MakeStavePage(o);
  const pagegen::TruthStave& t = page.truth[0];
  const double s = t.spacing;
  for (int k = 0; k < 2; ++k) {
    const int column = 300 + 200 * k;
    const double row = t.rows[1 + k][size_t(column - t.left)] + s / 2;
    for (int r = int(row - s); r <= int(row + s); ++r)
      for (int c = column - int(s); c <= column + int(s); ++c) {
        const double x = (c - column) / (0.75 * s), y = (r - row) / (0.5 * s);
        const double u = (c - column) / (0.35 * s), v = (r - row) / (0.33 * s);
        if (x * x + y * y <= 1 && u * u + v * v > 1 && !(k == 0 && c == column)) page.page.set(r, c);
      }
  }
  ReadToTheCut(page.page);
  ASSERT_EQ(g_seen.calls, 18);
  std::vector<fssatom> halves, wholes;
  for (const fssatom& a : g_seen.atoms)
    if (a.tag1 == MOC_NOTEHEAD) (a.kind == FSSATOMS_HALFOFPAIR ? halves : wholes).push_back(a);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].tag2, halves[1].tag2);
  EXPECT_LT(halves[0].left + halves[0].width, halves[1].left + 1);
  EXPECT_EQ(g_seen.pairs, 1);
  ASSERT_GE(wholes.size(), 1u);
  EXPECT_EQ(wholes[0].kind, FSSATOMS_SINGLELNH);
  EXPECT_NE(wholes[0].tag2, halves[0].tag2);
  EXPECT_TRUE(g_seen.before == g_seen.after);
}

}  // namespace

// The engine's line objects as JSON; see LineObjects.h.
#include "LineObjects.h"

#include <cstdio>
#include <set>
#include <string>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Joints.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgraph.h"
#include "ToolCommand.h"

namespace {
using tool::Json;

std::string Pair(int a, int b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; }

// The engine's fixed-point lengths have 1024 units to the pixel, so 1536 gives 1.50. The text is a
// bare number, to be set in with Raw.
std::string Px(int fixed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", fixed / 1024.0);
  return text;
}

// A template on the callable, so that the lambdas below are called directly; each returns finished
// JSON that is joined in unquoted.
template <class F>
std::string List(int n, F item) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + item(i);
  return out + "]";
}

}  // namespace

// Adds fields to an object that the caller has begun. The object is first mapped to its vertex in
// the candidate graph, since deletions are recorded there. A negative check means there is no
// deletion to report and adds nothing; a negative winner leaves "gone" without "lostto".
void AddGone(Json& j, int type, int index) {
  const int v = mocgraph_findvertex(type, index);
  const int check = ambigres_deletioncheck(v);
  if (check < 0) return;
  j.Str("gone", ambigres_checkname(check));
  const int w = ambigres_deletionwinner(v);
  if (w < 0) return;
  // The winner is known as a graph vertex, so it is turned back into a type and index that match
  // the numbering of the object lists.
  const MusicObjectIndex m = mocgraph_vertexmoi(w);
  j.Raw("lostto", Pair(m.type, m.index));
}

// Deleted beams are listed too, with "live" false and the reason from AddGone, so a beam's place
// in the list is its engine index and the pairs in JointsJson can refer to it.
std::string BeamsJson() {
  return List(findbeam_count(), [](int i) {
    int lr, lc, rr, rc;
    findbeam_getleftend(i, &lr, &lc);
    findbeam_getrightend(i, &rr, &rc);
    Json j;
    j.Raw("left", Pair(lr, lc))
        .Raw("right", Pair(rr, rc))
        .Raw("thickness", Px(findbeam_getthickness(i)))
        .Int("cost", findbeam_getcomparablecost(i))
        .Bool("half", findbeam_ishalf(i) != 0)
        .Bool("live", mocgraph_islive(MOC_BEAM, i) != 0);
    AddGone(j, MOC_BEAM, i);
    return j.Text();
  });
}

// Lists every stem by engine index, standing or not, and turns its centre line and width into the
// box it covers.
std::string StemsJson() {
  return List(findstem_count(), [](int i) {
    int tr, tc, br, bc;
    findstem_gettop(i, &tr, &tc);
    findstem_getbottom(i, &br, &bc);
    const int w = findstem_getwidth(i);
    // Half the width moves the box from the centre line to its left edge. Centre columns 100 and
    // 102 with a width of 4096, which is 4 pixels, give a half of 2, a left of 98 and a right of
    // 102 - 2 + 4 = 104.
    const int half = fxdpttoint(w / 2);
    Json j;
    j.Int("top", tr)
        .Int("bottom", br + 1)
        .Int("left", imin(tc, bc) - half)
        .Int("right", imax(tc, bc) - half + imax(1, fxdpttoint(w)))
        .Int("topcol", tc)
        .Int("botcol", bc)
        .Raw("width", Px(w))
        .Int("cost", findstem_getcomparablecost(i))
        .Bool("sure", findstem_getsureextent(i) != 0)
        .Bool("live", mocgraph_islive(MOC_STEM, i) != 0);
    AddGone(j, MOC_STEM, i);
    return j.Text();
  });
}

// The first two lists run the joint tests afresh for every stem, deleted ones included, while the
// third reads what the candidate graph holds. Comparing them shows which joints were lost on the
// way.
std::string JointsJson() {
  std::string heads = "[", beams = "[";
  for (int s = 0; s < findstem_count(); ++s) {
    int tr, tc, br, bc;
    findstem_gettop(s, &tr, &tc);
    findstem_getbottom(s, &br, &bc);
    const int lo = imin(tc, bc), hi = imax(tc, bc);
    // Distances are percentages of the stave spacing, so the search windows grow with the size of
    // the music: 3, 20 and 5 spacings.
    const int near = findscal_percent(300), far = findscal_percent(2000), deep = findscal_percent(500);
    // Heads with a side within 3 spacings.
    std::set<int> near_heads;
    // Both point types can return the same head, and the set keeps it from being tested and listed
    // twice. It also puts the heads in index order. Each search hands back its own list, which is
    // freed before the next one.
    for (int type : {4, 5}) {
      int32_t* list = nullptr;
      const int n = lnheadpt_search(type, lo - near, tr - near, hi + near, br + near, &list);
      for (int k = 0; k < n; ++k) near_heads.insert(list[k]);
      heapmem_free(&list);
    }
    for (int h : near_heads) {
      const joint j = joints_headstem(h, s);
      // A first code of 0 means that the test found no joint, so the pair is left out.
      if (j.first == 0) continue;
      // The text starts as "[", so a size above 1 means that an entry is already there and a comma
      // is due.
      heads += (heads.size() > 1 ? "," : "") + std::string("[") + std::to_string(h) + "," + std::to_string(s) + "," +
               std::to_string(j.first) + "," + std::to_string(j.second) + "]";
    }
    // Beams with an end within 20 spacings on either side.
    std::set<int> near_beams;
    for (int type : {0, 1}) {
      int32_t* list = nullptr;
      // The windows are lopsided because a beam may reach far away from the stem on one side: type
      // 0 is searched 20 spacings to the left and 3 to the right, type 1 the other way round. Both
      // go 5 spacings above and below the stem.
      const int n = type == 0 ? lnheadpt_search(0, lo - far, tr - deep, hi + near, br + deep, &list)
                              : lnheadpt_search(1, lo - near, tr - deep, hi + far, br + deep, &list);
      for (int k = 0; k < n; ++k) near_beams.insert(list[k]);
      heapmem_free(&list);
    }
    for (int b : near_beams) {
      const joint j = joints_beamstem(b, s);
      if (j.first == 0) continue;
      beams += (beams.size() > 1 ? "," : "") + std::string("[") + std::to_string(b) + "," + std::to_string(s) + "," +
               std::to_string(j.first) + "," + std::to_string(j.second) + "]";
    }
  }
  // The head-stem joints the candidate graph holds between standing
  // candidates, after whatever the run did to them.
  std::string graph = "[";
  for (int v = 0; v < mocgraph_vertexcount(); ++v) {
    // Starting from noteheads alone lists each head and stem joint once, though an edge can be
    // reached from both its ends.
    if (mocgraph_vertexisdeleted(v) || mocgraph_vertexmoi(v).type != MOC_NOTEHEAD) continue;
    for (int i = 0; i < mocgraph_vertexnofedges(v); ++i) {
      const int nb = mocgraph_getnbr(v, i);
      // An edge without positive weight is no longer a joint, and a deleted neighbour is no longer
      // standing.
      if (mocgraph_getedgeweight(v, i) <= 0 || mocgraph_vertexisdeleted(nb) || mocgraph_vertexmoi(nb).type != MOC_STEM)
        continue;
      graph += (graph.size() > 1 ? "," : "") + std::string("[") + std::to_string(mocgraph_vertexmoi(v).index) + "," +
               std::to_string(mocgraph_vertexmoi(nb).index) + "," + std::to_string(mocgraph_getedgejointdirection(v, i)) +
               "," + std::to_string(mocgraph_getreverseedgejointdirection(v, i)) + "]";
    }
  }
  return Json().Raw("headstem", heads + "]").Raw("beamstem", beams + "]").Raw("graphheadstem", graph + "]").Text();
}

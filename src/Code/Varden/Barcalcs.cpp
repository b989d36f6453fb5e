// barcalcs: see Barcalcs.h.
#include "Code/Varden/Barcalcs.h"

#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscript.h"

namespace {

// The mean width of a system's staves, truncated.
int meanwidth(int system, int n) {
  int64_t sum = 0;
  for (int k = 0; k < n; ++k) {
    const int s = findstav_stavefromsys(system, k);
    sum += findstav_rightposn(s) - findstav_leftposn(s);
  }
  return n > 0 ? int(sum / n) : 0;
}

}  // namespace

void barcalcs_interp() {
  MScriptPage* page = mscript_getpage(0);
  for (int y = 0; y < page->nofsystems; ++y) {
    const int n = page->systems[y].nofstaves;
    const int w = meanwidth(y, n);
    for (int k = 0; k < n; ++k) {
      environ_mtask();
      const int c = findstav_leftposn(findstav_stavefromsys(y, k));
      MScriptBarline barline;
      std::memset(&barline, 0, sizeof barline);
      barline.type = Single;
      barline.origcentre = geometry_point{-1, c + w};
      barline.leftlinex = barline.rightlinex = w;
      barline.invented = 1;
      barline.timeslice = impossibleniffrat();
      mscript_addemptybar(y, k);
      mscript_addbarlineset(y, k, &barline, -999, -999);
      mscript_barcomplete(y, k);
    }
  }
}

void barcalcs_tidyup() {}

// vardread: see Vardread.h.
#include "Code/Varden/Vardread.h"

#include <cstring>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Barcalcs.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Origccs.h"
#include "Code/Varden/Slurtext.h"
#include "Code/Varden/Varden.h"

namespace {

// The score's title is fixed: the application names its pages itself.
const char kTitle[] = "dummy title with \"quote\" for test";

// One row of the run table. The function pointer takes no arguments, so an engine call that needs
// some, or has a default argument, is wrapped in a captureless lambda, which converts to it.
struct step {
  const char* name;
  void (*run)();
  int before;  // progress between the step and its carry-on call (0 none)
  int after;   // progress after the carry-on call (0 none)
};

// A step's number is its position here plus one, and the run follows this order. Moving a row
// therefore renumbers steps and changes what later finders see: the erasing steps must stay
// between onebpp_makecopyofimage and onebpp_restorecopyofimage. Progress values must keep rising
// down the table, since nothing sorts them.
const step kSteps[VARDREAD_NOFSTEPS] = {
    {"findskew_calcfromstaves", [] { findskew_calcfromstaves(); }, 0, 0},
    {"lnheadpt_init", lnheadpt_init, 0, 0},
    {"findledg_find", findledg_find, 0, 0},
    {"findbarl_find", findbarl_find, 0, 34},
    {"findhead_find", findhead_find, 0, 0},
    {"origccs_findccs", origccs_findccs, 37, 0},
    {"findtext_find", [] { findtext_find(config_readlyrics(), config_readstext()); }, 0, 0},
    {"makemocg_addtextinterps", makemocg_addtextinterps, 0, 0},
    {"findhpin_find", findhpin_find, 0, 0},
    {"origccs_loseccs", origccs_loseccs, 44, 0},
    {"findbeam_find", findbeam_find, 0, 58},
    {"findstem_find", findstem_find, 74, 0},
    {"findslur_find", findslur_find, 0, 0},
    {"makemocg_addlnhinterps", makemocg_addlnhinterps, 0, 0},
    {"ambigres_needsdeletion", [] { ambigres_needsdeletion(1); }, 0, 0},
    {"onebpp_makecopyofimage", onebpp_makecopyofimage, 84, 0},
    {"findstav_erasestaves", findstav_erasestaves, 0, 0},
    {"ambigres_copyeraseoflnh", ambigres_copyeraseoflnh, 0, 0},
    {"concmpts_init", [] { concmpts_init(); }, 0, 0},
    {"concmpts_findall", [] { concmpts_findall(1000, 900, 1600); }, 0, 0},
    {"onebpp_restorecopyofimage", onebpp_restorecopyofimage, 0, 0},
    {"findtupb_find", findtupb_find, 90, 0},
    {"fssrecog_find", fssrecog_find, 0, 97},
    {"makemocg_addfssedges", makemocg_addfssedges, 0, 0},
    {"makemocg_dokeysignatures", makemocg_dokeysignatures, 0, 0},
    {"ambigres_overlapremoval", [] { ambigres_overlapremoval(1); }, 0, 0},
    {"ambigres_rejectremoval", ambigres_rejectremoval, 0, 0},
    {"ambigres_fixtwovoiceclumps", ambigres_fixtwovoiceclumps, 0, 0},
    {"mscript_makeemptyscore", [] { mscript_makeemptyscore(kTitle); }, 0, 0},
    {"environ_mtask", environ_mtask, 0, 0},
    {"mscript_addpage", [] { mscript_addpage(config_imagefilepath()); }, 0, 0},
    {"barcalcs_interp", barcalcs_interp, 0, 0},
    {"slurtext_interpretslurs", slurtext_interpretslurs, 0, 0},
    {"slurtext_interplyrics", slurtext_interplyrics, 0, 0},
    {"slurtext_interpstavetext", slurtext_interpstavetext, 0, 0},
    {"slurtext_interpdynamics", slurtext_interpdynamics, 0, 0},
    {"slurtext_interpflowcontrol", slurtext_interpflowcontrol, 0, 0},
    {"slurtext_interpfloatingsymbols", slurtext_interpfloatingsymbols, 0, 100},
};

// The cast drops the fraction: a scale of 0.5 turns 37 into 18, not 19.
int percent(float scale, int v) { return static_cast<int>(scale * static_cast<float>(v)); }

}  // namespace

const char* vardread_stepname(int k) { return k >= 1 && k <= VARDREAD_NOFSTEPS ? kSteps[k - 1].name : nullptr; }

// The null test sits in the loop condition, so a null name skips the search and gives 0, as an
// unknown name does. The match is exact, case included.
int vardread_stepnumber(const char* name) {
  for (int k = 0; name != nullptr && k < VARDREAD_NOFSTEPS; ++k)
    if (std::strcmp(kSteps[k].name, name) == 0) return k + 1;
  return 0;
}

int VardenReadAfterStaves(float scale, varden_progress progress, varden_carryon carryon) {
  int result = 0;
  auto report = [&](int v) {
    if (progress) progress(percent(scale, v));
  };
  // Registered before the protected run begins, so the tidy-up is already in place when the first
  // check can fail.
  environ_registerruntidyup(vardentidyup);
  const int outcome = environ_protect([&] {
    // Tested inside the protected body, so a missing lock comes back as result 2, and before the
    // first report, so such a caller gets no progress call.
    tm_insist(varden_lockheld());
    report(30);
    for (const step& s : kSteps) {
      s.run();
      // This value is reported even if the carry-on call then stops the run: 37 is seen after
      // origccs_findccs either way, while 34 after findbarl_find needs a yes first.
      if (s.before) report(s.before);
      // Asked after the last step too, so a 0 there answers 1 and withholds the 100 although all
      // the steps have run. Without a callback the run can't be stopped.
      if (carryon && !carryon(1)) {
        result = 1;
        // Leaves only the lambda; the outer function still has to turn the outcome into its
        // answer.
        return;
      }
      if (s.after) report(s.after);
    }
  });
  // A failed step has been unwound and the engine tidied.
  return outcome == ENVIRON_DONE ? result : 2;
}

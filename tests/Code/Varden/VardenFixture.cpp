/*
 * Puts the engine's failure paths under the test's control and checks that each test gives its
 * memory back. SetUp routes failed checks to a counter and allocator failures to tagged unwinding,
 * and registers the tidy-up for a run that fails; TearDown tidies, expects the allocators empty
 * and takes the handlers out again. The two helpers at the end lean on that set-up: one gives the
 * engine a stave model without a stave-finding run, the other runs a function that should fail a
 * check and leaves the engine's state as it was at the failure.
 */
#include "VardenFixture.h"

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Barcalcs.h"
#include "Code/Varden/Candlist.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssdecom.h"
#include "Code/Varden/Fssrecog.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Slurtext.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"
#include "Code/Varden/Userdict.h"
#include "Code/Varden/Vertsegs.h"

int g_failedChecks = 0;

namespace {
void countcheck(const char*, int) { ++g_failedChecks; }
void heapfail(void**, int) { environ_outofmemory("Xheapmem"); }
void sheapfail(void**, int) { environ_outofmemory("Xsheapmem"); }
}  // namespace

void TidyEngineFrame() {
  barcalcs_tidyup();
  concmpts_tidyup();
  slurtext_tidyup();
  findtext_tidyup();
  findbarl_tidyup();
  findbeam_tidyup();
  findstem_tidyup();
  findhead_tidyup();
  findledg_tidyup();
  findhpin_tidyup();
  findslur_tidyup();
  findtupb_tidyup();
  findstav_tidyup();
  fxdszsym_tidyup();
  fssrecog_tidyup();
  fssatoms_tidyup();
  fssdecom_tidyup();
  lnheadpt_tidyup();
  mocgraph_tidyup();
  ambigres_tidyup();
  mclassif_tidyup();
  mscript_tidyup();
  mscrutil_tidyup();
  muslref_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  onebpp_tidyup();
  vertsegs_tidyup();
  spell_tidyup();
  userdict_tidyup();
  candlist_tidyup();
  tclassif_tidyup();
  textfeat_tidyup();
  textlref_tidyup();
}

void VardenTest::SetUp() {
  g_failedChecks = 0;
  environ_setinsisthandler(countcheck);
  heapmem_registerfailfunction(heapfail);
  sheapmem_registerfailfunction(sheapfail);
  environ_registerruntidyup(TidyEngineFrame);
}

void VardenTest::TearDown() {
  // Tidied before the counts below, since blocks the engine still holds would fail them; the
  // handlers go last, so a check failing in a tidy-up is still counted.
  TidyEngineFrame();
  TidyEngineFrame();  // any number of times
  EXPECT_EQ(heapmem_blocksheld(), 0);
  EXPECT_EQ(heapmem_bytesheld(), 0);
  EXPECT_EQ(sheapmem_blocksheld(), 0);
  environ_setinsisthandler(nullptr);
  environ_registerruntidyup(nullptr);
  heapmem_registerfailfunction(nullptr);
  sheapmem_registerfailfunction(nullptr);
}

void KeepLevelStave(int left, int right, int top, int spacing, int thickness, int from, int to) {
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  m->noflines = 5;
  m->left = left;
  m->right = right;
  // Positions are in 1024ths of a pixel: spacing 12 is kept as 12288, and with top 60 the line k =
  // 2 lies at (60 + 24) * 1024 = 86016.
  m->spacing = spacing * 1024;
  if (thickness > 0) m->thickness = thickness * 1024;
  for (int k = 0; k < 5; ++k)
    for (int c = from; c < to; ++c) m->rposns[k][c] = (top + spacing * k) * 1024;
  keepnewstavelinemodel();
  findscal_setdominant(spacing * 1024);
  findscal_setmaximum(spacing * 1024);
}

bool FailsCheck(const std::function<void()>& f) {
  // The check alone: the engine's state stays for the test to go on with.
  int before = g_failedChecks;
  const char* tag = nullptr;
  // Taken off for the call; afterwards TidyEngineFrame is put back whatever was registered before,
  // so use this only after VardenTest::SetUp.
  environ_registerruntidyup(nullptr);
  int r = environ_protect(f, &tag);
  environ_registerruntidyup(TidyEngineFrame);
  return r == ENVIRON_FATAL && g_failedChecks == before + 1;
}

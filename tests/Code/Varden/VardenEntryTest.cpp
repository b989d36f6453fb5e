// The engine's entry points: set-up from the data folder, the stave-finding
// runs' progress and stopping, the lock, and the certainty scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vertsegs.h"
#include "VardenFixture.h"
#include "learned/LearnedWriter.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// What a run did, in order: progress values, and -1 for each carry-on call.
std::vector<int> g_events;
// The carry-on call that answers 0, counted from 1. The count is raised before it is compared, so
// it is at least 1 by then, and a g_stopAt of 0 stops nothing.
int g_stopAt = 0, g_calls = 0;
void progress(int v) { g_events.push_back(v); }
int carryon(int) {
  g_events.push_back(-1);
  return ++g_calls == g_stopAt ? 0 : 1;
}
std::vector<int> progressof(const std::vector<int>& events) {
  std::vector<int> out;
  for (int e : events)
    if (e >= 0) out.push_back(e);
  return out;
}

// A data folder with every file set-up reads: the committed language data
// and user dictionary, and small learned files of our own.
struct DataFolder {
  testsupport::TempFolder dir{"tm-varden-data"};
  std::string varden;
  DataFolder() {
    varden = dir.Path("Varden");
    const fs::path committed = fs::path(TM_SOURCE_DIR) / "resources" / "Varden";
    fs::create_directories(varden + "/Learned");
    fs::copy(committed / "Langs", varden + "/Langs", fs::copy_options::recursive);
    fs::copy(committed / "User", varden + "/User", fs::copy_options::recursive);
    learned::FssReference f;
    f.name = "test";
    f.type = 1;
    f.maxwidth = f.maxheight = 400;
    learned::NheadReference h;
    for (const char* kind : {"STD", "OLD"}) {
      learned::WriteLearnedFile(varden + "/Learned/fss" + kind, learned::EncodeFss({f}));
      learned::WriteLearnedFile(varden + "/Learned/nh" + kind, learned::EncodeNh({h}));
    }
    // Taken from the committed data, not written here. copy_file throws when the source is
    // missing, so the folder can be built only where that file exists.
    fs::copy_file(committed / "Learned" / "Text", varden + "/Learned/Text");
    // Names the parent of Varden, not Varden itself; the set-up test below expects the engine to
    // answer with the Varden folder inside it.
    setenv("TALLOWMERE_RESOURCES", dir.Path().c_str(), 1);
  }
  ~DataFolder() { unsetenv("TALLOWMERE_RESOURCES"); }
};

pagegen::StavePage smallpage(uint64_t seed = 3, int staves = 4, int systems = 2) {
  pagegen::StaveOptions o;
  o.seed = seed;
  o.staves = staves;
  o.systems = systems;
  o.spacing = 14;
  o.thickness = 2;
  o.symbols = true;
  o.width = 1100;
  o.height = 220 * staves;
  return pagegen::MakeStavePage(o);
}

// Runs each test body with the engine lock held. A test that gives the lock up, to check the
// unlocked case or let other threads work, must take it again before it ends, as TearDown unlocks
// once more.
class VardenEntryTest : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    g_events.clear();
    g_stopAt = g_calls = 0;
    varden_lock();
  }
  void TearDown() override {
    // Released while the lock is still held, and before the base class counts the blocks left
    // allocated.
    DeinitialiseVarden();
    varden_unlock();
    VardenTest::TearDown();
  }
  // A failed ASSERT here returns from this helper only; the test that called it goes on.
  void setup(const pagegen::StavePage& p) {
    ASSERT_EQ(onebpp_tallowmerebmpsetup(p.page.data(), p.page.width, p.page.height, 0), nullptr);
  }
  // Clears the record and the call count but leaves g_stopAt, which the caller sets beforehand. 0
  // and 1 go on as the first argument of the five-line run; other values choose VardenFindStaves.
  int run(int which) {
    g_events.clear();
    g_calls = 0;
    if (which == 0) return VardenFindFiveLineStaves(0, progress, carryon);
    if (which == 1) return VardenFindFiveLineStaves(1, progress, carryon);
    return VardenFindStaves(progress, carryon);
  }
};

}  // namespace

TEST_F(VardenEntryTest, SetUpTwiceIsSetUpOnceAndReleaseFreesEverything) {
  DataFolder data;
  ASSERT_EQ(InitialiseVarden(), 0) << (varden_lasttag() ? varden_lasttag() : "");
  // Read after the first set-up, so references loaded a second time would show as a larger count.
  const int refs = muslref_nofmain();
  const std::string folder = getfpath_datafolder();
  ASSERT_EQ(InitialiseVarden(), 0);
  EXPECT_EQ(muslref_nofmain(), refs);
  EXPECT_EQ(getfpath_datafolder(), folder);
  EXPECT_EQ(folder, data.varden);
  EXPECT_EQ(DeinitialiseVarden(), 0);
  EXPECT_EQ(heapmem_blocksheld(), 0);
  EXPECT_EQ(sheapmem_blocksheld(), 0);
}

TEST_F(VardenEntryTest, SetUpNamesTheFileItCannotRead) {
  struct Case {
    const char* name;
    const char* remove;    // a file taken away
    const char* truncate;  // a file cut to two bytes
    const char* tag;
  } cases[] = {
      {"no learned symbols", "Learned/fssSTD", nullptr, "Xrdomrdat"},
      {"truncated noteheads", nullptr, "Learned/nhSTD", "Xrdomrdat"},
      {"no learned text", "Learned/Text", nullptr, "Xreaddat"},
      {"truncated learned text", nullptr, "Learned/Text", "Xreaddat"},
      {"no language data", "Langs/English/langdata.txt", nullptr, "Xspllinit"},
      {"no user dictionary", "User/dict.txt", nullptr, "Xudicinit"},
  };
  for (const Case& c : cases) {
    DataFolder data;
    // The learned files of both symbol sets go together.
    for (const char* kind : {"STD", "OLD"}) {
      // Swaps a final STD for the set in hand: Learned/nhSTD becomes Learned/nhOLD on the second
      // pass. Other names come back unchanged, so those files are removed or cut twice, which
      // changes nothing: removing a missing file only returns false.
      auto both = [&](std::string f) { return f.size() > 3 && f.compare(f.size() - 3, 3, "STD") == 0 ? f.replace(f.size() - 3, 3, kind) : f; };
      if (c.remove) fs::remove(data.varden + "/" + both(c.remove));
      if (c.truncate) fs::resize_file(data.varden + "/" + both(c.truncate), 2);
    }
    EXPECT_EQ(InitialiseVarden(), 1) << c.name;
    ASSERT_NE(varden_lasttag(), nullptr) << c.name;
    EXPECT_STREQ(varden_lasttag(), c.tag) << c.name;
  }
  // A missing folder: the first loader fails.
  setenv("TALLOWMERE_RESOURCES", "/nonexistent/tallowmere", 1);
  EXPECT_EQ(InitialiseVarden(), 1);
  EXPECT_STREQ(varden_lasttag(), "Xrdomrdat");
  unsetenv("TALLOWMERE_RESOURCES");
}

TEST_F(VardenEntryTest, CommittedDataFolderSetsUpWhenItsLearnedFilesAreMade) {
  unsetenv("TALLOWMERE_RESOURCES");
  const bool learned = fs::exists(fs::path(TM_SOURCE_DIR) / "resources/Varden/Learned/Text") &&
                       fs::exists(fs::path(TM_SOURCE_DIR) / "resources/Varden/Learned/fssSTD");
  const int r = InitialiseVarden();
  if (learned)
    EXPECT_EQ(r, 0) << varden_lasttag();
  else
    EXPECT_EQ(r, 1);
}

// Runs 0 and 1 differ only by the step at 95. In run 2 the value 65 comes twice, so progress in
// these lists may repeat but does not fall.
TEST_F(VardenEntryTest, ProgressOfEachRun) {
  const auto page = smallpage();
  struct Case {
    int which;
    std::vector<int> progress;
  } cases[] = {
      {0, {0, 10, 25, 75, 85, 100}},
      {1, {0, 10, 25, 75, 85, 95, 100}},
      {2, {0, 10, 25, 50, 60, 65, 65, 70, 75, 90, 100}},
  };
  for (const Case& c : cases) {
    DeinitialiseVarden();
    setup(page);
    EXPECT_EQ(run(c.which), 0) << c.which;
    EXPECT_EQ(progressof(g_events), c.progress) << c.which;
    EXPECT_EQ(findstav_nofstaves(), 4);
  }
}

// One run to the end gives the full event list; then the run is repeated once for each carry-on
// call in it, stopped at that call, and must answer 1 with the same events up to there.
TEST_F(VardenEntryTest, StoppingAtEveryCheckEndsTheRunThere) {
  const auto page = smallpage(4, 2, 1);
  for (int which : {1, 2}) {
    DeinitialiseVarden();
    setup(page);
    g_stopAt = 0;
    ASSERT_EQ(run(which), 0);
    const std::vector<int> full = g_events;
    int checks = 0;
    for (int e : full) checks += e == -1;
    // With no checks counted the loop below would pass without testing anything.
    ASSERT_GT(checks, 10);
    for (int n = 1; n <= checks; ++n) {
      DeinitialiseVarden();
      setup(page);
      g_stopAt = n;
      EXPECT_EQ(run(which), 1) << which << " at " << n;
      // Everything up to the nth call as in the full run, nothing after it.
      size_t upto = 0;
      // Walks to just past the nth mark: for {0, -1, 10, -1, 25} and n = 2 it ends with upto at 4,
      // so the expected events are {0, -1, 10, -1}.
      for (int seen = 0; upto < full.size() && seen < n; ++upto) seen += full[upto] == -1;
      EXPECT_EQ(g_events, std::vector<int>(full.begin(), full.begin() + long(upto))) << which << " at " << n;
    }
  }
}

TEST_F(VardenEntryTest, FailedFinishingGives9999UnlessTheRunIsStopped) {
  // Specks only: segments, but no stave.
  PageBits bits(600, 400);
  for (int r = 20; r < 380; r += 37)
    for (int c = 15; c < 590; c += 53) bits.set(r, c), bits.set(r + 1, c);
  for (int which : {1, 2}) {
    DeinitialiseVarden();
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    g_stopAt = 0;
    EXPECT_EQ(run(which), 9999) << which;
    EXPECT_EQ(progressof(g_events).back(), 100);
    // Stopped at the check after the finishing step: 1, no progress 100.
    int checks = 0;
    for (int e : g_events) checks += e == -1;
    DeinitialiseVarden();
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    // The unstopped run's count is the number of its last check, so the stop falls there and
    // answers 1 in place of 9999.
    g_stopAt = checks;
    EXPECT_EQ(run(which), 1) << which;
    EXPECT_NE(progressof(g_events).back(), 100);
  }
}

TEST_F(VardenEntryTest, APageWithoutSegmentsFailsEachRunItsOwnWay) {
  PageBits bits(200, 100);
  bits.vline(50, 10, 20);
  for (int which : {1, 2}) {
    DeinitialiseVarden();
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    // Rows 10 to 19 are what vline drew, its end row being excluded, so the page is blank again
    // although set-up saw ink.
    for (int r = 10; r < 20; ++r) onebpp_setpixel(r, 50, 0);
    vertsegs_tidyup();
    EXPECT_EQ(run(which), which == 1 ? 1 : 9999) << which;
    EXPECT_EQ(progressof(g_events), std::vector<int>{0});
  }
}

TEST_F(VardenEntryTest, AFailedCheckUnwindsToTheEntryPointAndTheNextPageReads) {
  const auto page = smallpage();
  setup(page);
  // Outside the lock: the entry point's own check fails, and the engine,
  // which may be another thread's, is left alone.
  varden_unlock();
  EXPECT_EQ(VardenFindFiveLineStaves(1, progress, carryon), 1);
  EXPECT_EQ(g_failedChecks, 1);
  EXPECT_EQ(onebpp_haveimage(), 1);
  EXPECT_TRUE(g_events.empty());
  varden_lock();
  // A check failing inside a run unwinds to the entry point, which tidies
  // the engine and answers 1 (9999 for the hand-over).
  std::vector<tallowmerestave> narrow(1);
  narrow[0].left = narrow[0].right = 40;
  narrow[0].noflines = 5;
  std::vector<int16_t> lines(6 * 1024);
  EXPECT_EQ(VardenUseTallowmereStaves(narrow.data(), lines.data(), 1, nullptr, nullptr), 9999);
  // The count runs on through the test: one from the entry point above and one from the hand-over.
  // This time the image is gone, as the failure came inside the run.
  EXPECT_EQ(g_failedChecks, 2);
  EXPECT_EQ(onebpp_haveimage(), 0);
  setup(page);
  EXPECT_EQ(run(1), 0);
  EXPECT_EQ(findstav_nofstaves(), 4);
}

TEST_F(VardenEntryTest, TwoThreadsFindWhatEachFindsAlone) {
  const auto a = smallpage(11, 4, 2), b = smallpage(12, 3, 3);
  // Needs the lock held by its caller. The positions are copied out as four values a stave before
  // the engine is released, so the lists can be compared later.
  auto find = [this](const pagegen::StavePage& p) {
    std::vector<int> out;
    setup(p);
    EXPECT_EQ(VardenFindFiveLineStaves(1, nullptr, nullptr), 0);
    for (int s = 0; s < findstav_nofstaves(); ++s)
      for (int v : {findstav_leftposn(s), findstav_rightposn(s), findstav_systemnum(s), findstav_toplineposn(s, 500)})
        out.push_back(v);
    DeinitialiseVarden();
    return out;
  };
  const auto alonea = find(a), aloneb = find(b);
  // The workers take the lock themselves and would wait for ever while this thread held it.
  varden_unlock();
  std::vector<int> ta, tb;
  auto worker = [&](const pagegen::StavePage& p, std::vector<int>* out) {
    for (int i = 0; i < 2; ++i) {
      varden_lock();
      *out = find(p);
      varden_unlock();
    }
  };
  std::thread t1(worker, std::cref(a), &ta), t2(worker, std::cref(b), &tb);
  t1.join();
  t2.join();
  varden_lock();
  EXPECT_EQ(ta, alonea);
  EXPECT_EQ(tb, aloneb);
}

TEST(VardenCertainty, CostsBecomeCertainties) {
  // The shown value fits 90 plus a tenth of the percentage, rounded: 37 gives 93.7 and so 94, 13
  // gives 91.3 and so 91. Even a cost with no certainty left therefore shows 90.
  struct {
    int cost, percentage, shown;
  } cases[] = {{0, 100, 100}, {100, 93, 99}, {1000, 51, 95}, {1477, 37, 94},
               {3000, 13, 91}, {10000, 0, 90}, {2000000000, 0, 90}};
  for (const auto& c : cases) {
    EXPECT_EQ(vardencost_to_percentagecertainty(c.cost), c.percentage) << c.cost;
    // Fed with the table's percentage, not the result above, so that each step is tested by
    // itself; the next line tests both in one.
    EXPECT_EQ(vardenpercentage_to_tallowmerepercentagecertainty(c.percentage), c.shown) << c.cost;
    EXPECT_EQ(vardencost_to_tallowmerepercentagecertainty(c.cost), c.shown) << c.cost;
  }
}

TEST_F(VardenEntryTest, RunningOutOfMemoryFailsThePageOnly) {
  for (auto fail : {heapoutofmemory, sheapoutofmemory}) {
    const char* tag = nullptr;
    EXPECT_EQ(environ_protect([fail] { fail(nullptr, 1 << 30); }, &tag), ENVIRON_NOMEMORY);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(varden_lasttag(), tag);
  }
  // The sheap function came last in the loop, and its tag is the one VardenFixture.cpp registers.
  EXPECT_STREQ(varden_lasttag(), "Xsheapmem");
  // The next page reads.
  const auto page = smallpage();
  setup(page);
  EXPECT_EQ(run(1), 0);
}

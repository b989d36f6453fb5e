/*
 * Puts the score state held in globals into a known condition before each test and fills it, on
 * request, with a score whose pages, slots and links differ enough to show mix-ups.
 * InstallFullScore builds the item streams through AddSystem, sets the stave attributes and page
 * links beside them, and writes page data into the store folder that SetUp made. Alerts reach the
 * fixture through an observer and wait there until TakeAlerts or Shown empties the list.
 * CaptureScore copies the score out, so that a test can compare it before and after a step.
 */
#include "ScoreDocFixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Code/Unicode/Utils/UniString.h"
#include "document/Backup.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/Transfer.h"
#include "document/UndoRing.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/FreeSpace.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"
#include "support/score/StreamBuilder.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace scoredoc {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::TabNoteByte;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::u16string Prog(const std::string& path) { return testsupport::ProgramPath(path); }

std::string MessageText(int msgno) {
  char16_t text[512];
  Msgs_Lookup(static_cast<int16_t>(msgno), text, 512);
  return UnicodeToUTF8(text);
}

// The streams are copied out of the slots, so a later change to the score leaves the captured
// state as it was. Page links, stave attributes and page sizes are not part of it, so equal states
// do not prove those equal.
ScoreState CaptureScore() {
  ScoreState s;
  for (int k = 0; k < kMaxScoreSlots; ++k) s.streams.push_back(testsupport::SlotBytes(k));
  s.numPages = NumPages;
  s.slots = openScan.nScoreStaves;
  s.manFile = ManFileChecked;
  return s;
}

void ScoreDocTest::SetUp() {
  ASSERT_TRUE(folder_.Made());
  dir_ = folder_.Path();
  std::filesystem::create_directories(Store());
  std::u16string work = Prog(dir_);
  // The zeroed rest of the buffer ends the path, as copy adds no terminator.
  std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
  std::copy(work.begin(), work.end(), ZodedUruraPath);

  g_ScoreDocHooks = ScoreDocHooks{};
  g_UndoHooks = UndoHooks{};
  SetPartnerLauncher(nullptr);
  SetPartnerProgram(1, {}, 0);
  SetPartnerProgram(2, {}, 0);
  EmptyManuscriptStore();
  openScan.nScoreStaves = 0;
  CurrentScoreVersion = 5;
  OutputScoreVersion = 5;
  outputSaved = true;
  NotEverSaved = false;
  manscrptPath[0] = ManFileChecked[0] = 0;
  nScans = 0;
  // Every page entry starts unlinked, its ids at -1, so links found later come from the test's own
  // score or document.
  for (int p = 0; p < kMaxPages; ++p) {
    PageList[p] = PageListEntry{};
    pageids[p] = ScoreId[p] = -1;
  }
  g_PrintGuitarTabRhythm = true;
  resetUndoBuffer();
  host::SetScriptedAnswers({});
  // The observer keeps a pointer to this fixture, so TearDown has to remove it before the fixture
  // goes.
  host::SetAlertObserver(
      [this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
}

void ScoreDocTest::TearDown() {
  host::SetAlertObserver(nullptr);
  host::SetScriptedAnswers({});
  // Free space and clock overrides are cleared here although SetUp sets none, so a test that
  // installs one need not undo it.
  host::SetFreeSpaceForTesting(nullptr);
  host::SetClockForTesting(nullptr);
  SetPartnerLauncher(nullptr);
  g_ScoreDocHooks = ScoreDocHooks{};
  g_UndoHooks = UndoHooks{};
  ZodedUruraPath[0] = 0;
}

std::vector<std::string> ScoreDocTest::TakeAlerts() {
  std::vector<std::string> out;
  out.swap(alerts_);
  return out;
}

// An alert counts when it starts with the message text; what follows may differ. The list is
// emptied either way, so a test that expects two messages from one step must use TakeAlerts, as a
// second call here would find nothing.
bool ScoreDocTest::Shown(int msgno) {
  std::string want = MessageText(msgno);
  bool found = false;
  for (const std::string& a : TakeAlerts()) {
    if (a.compare(0, want.size(), want) == 0) found = true;
  }
  return found;
}

namespace {

// Scan 40 is 0x28 and is filed in another folder of the store (TDir0001) than scan 3 (TDir0000),
// so more than one folder is covered.
const int kScans[3] = {3, 4, 40};

// One system of the full score; `page` varies a few values so that pages
// differ.
void AddSystem(ScoreBuilder& s, int page, int system) {
  int y = 200 + 300 * system;
  // Base stave: every absolute text kind, once per score.
  if (page == 0 && system == 0) {
    s.Slot(0)
        .AbsoluteText(kMiscTitle, 400, 40, u"Sonata in \u00e9")
        .AbsoluteText(kMiscSubtitle, 400, 80, u"for two")
        .AbsoluteText(kMiscComposer, 900, 100, u"Anon.")
        .AbsoluteText(kMiscLyricist, 50, 100, u"Words")
        .AbsoluteText(kMiscCopyright, 400, 1400, u"(c) nobody");
  }
  s.Slot(0).AbsoluteText(kMiscPageText, 30, 1450, u"p").AbsoluteText(
      kMiscPageNumber, 1000, 30, std::u16string(1, char16_t(u'1' + page)));

  // Slot 1: normal stave with most kinds.
  ChordFields c;
  c.notes = {NoteByte(14), NoteByte(18, 2), NoteByte(20, 3)};
  c.duration = 4;
  c.dots = 1;
  c.voice = 3;
  c.overlapMark = true;
  c.sameTime = true;
  c.crossStave = 1;
  c.fermata = 5;
  c.articulations = 0x45;
  c.small = true;
  c.notehead = 1;
  c.grace = true;
  c.stemDown = true;
  c.beamed = true;
  c.beamStart = true;
  GroupFields tuplet{0, 32, 3, 0x83, 15};
  GroupFields slur{1, 64, 0, 64, 0x90};
  GroupFields tie{2, 1, 1, 64, 10};
  GroupFields pedal{10, 128, 0, 1, 0};
  GroupFields ornament{12, 32, 2, 3, 0};
  testsupport::RestFields hiddenRest;
  hiddenRest.duration = 5;
  hiddenRest.dots = 2;
  hiddenRest.voice = 3;
  hiddenRest.hidden = true;
  testsupport::ChordDiagramFields cd;
  cd.grid = cd.name = true;
  cd.baseFret = 3;
  cd.strings[0] = 7;
  cd.strings[3] = 2;
  cd.root = 9;
  cd.type = 33;
  cd.bass = 4;
  // Pages differ here in two places: the last key argument is true on page 1 alone, and the first
  // closing barline is 7 on page 2 and 0 elsewhere.
  s.Slot(1)
      .StavePosition(50, y)
      .Barline(9)
      .Clef(1, 2)
      .KeySig(3, true, page == 1)
      .TimeSig(4, 5, 0x20)
      .TimeSigPlaceholder()
      .Fingering({1, 2, 3, 0, 5})
      .Hairpin(kMiscCrescendo, -3, 5, 30, 5, 2)
      .Group(tuplet)
      .Group(slur)
      .Group(pedal)
      .Group(ornament)
      .Chord(c)
      .RelativeText(kMiscLyric, 0, -9, u"la")
      .RelativeText(kMiscDynamic, 0, -5, u"mf")
      .ChordDiagram(cd)
      .Group(tie)
      .Rest(hiddenRest)
      .MultiRest(12, 1)
      .RelativeText(kMiscStaffText, 2, 8, u"\x0d" u"dolce")
      .RelativeText(kMiscRehearsal, -2, 12, u"A")
      .RelativeText(kMiscCoda, 0, 10, u"To Coda")
      .RelativeText(kMiscSegno, 0, 10, u"")
      .RelativeText(kMiscTechnique, 0, 9, u"pizz.")
      .RelativeText(kMiscTempo, 0, 14, u"\x04 = 60")
      .RelativeText(kMiscExpression, 0, 7, u"espr.")
      .Ending(0, 12, 1, u"1.")
      .Hairpin(kMiscDiminuendo, 0, -4, 20, -4, 3)
      .Barline(page == 2 ? 7 : 0)
      .Barline(2)
      .Barline(3)
      .Barline(4)
      .Barline(5)
      .Barline(6)
      .Barline(8)
      .Barline(1);

  // Slot 2: small stave, bracketed with slot 1.
  ChordFields low;
  low.notes = {NoteByte(12, 1)};
  low.duration = 6;
  s.Slot(2).StavePosition(50, y + 60).Clef(7, 1).KeySig(0, false).Chord(low).Rest(7).Barline(0);

  // Slot 3: six-string tablature.
  ChordFields tab;
  tab.notes = {TabNoteByte(0, 0), TabNoteByte(3, 2), TabNoteByte(12, 5)};
  tab.duration = 3;
  tab.notehead = 1;
  s.Slot(3).StavePosition(50, y + 120).Clef(9).Chord(tab).Barline(0);

  // Slot 4: invisible one-line percussion stave; absent from system 1.
  if (system == 0) {
    // Only page 1 has a system 1, so that system is the one place where slot 4 lacks its stave.
    ChordFields hit;
    hit.notes = {NoteByte(16)};
    s.Slot(4).StavePosition(50, y + 180).Clef(10).Chord(hit).Barline(0);
  }
  // Slot 5: four lines, a misc block of a subtype that does not occur.
  s.Slot(5).StavePosition(50, y + 220).Clef(4).Misc(2, {1, 2, 3}).Rest(6, 2).Barline(0);
  s.EndSystem();
}

}  // namespace

// Pages 0, 1 and 2 get 1, 2 and 1 systems, four in all. An ASSERT that fails in here ends this
// function only, and the calling test runs on.
void ScoreDocTest::InstallFullScore() {
  ScoreBuilder s(6);
  for (int page = 0; page < 3; ++page) {
    int systems = page == 1 ? 2 : 1;
    for (int sys = 0; sys < systems; ++sys) AddSystem(s, page, sys);
    s.EndPage();
  }
  s.EndScore();
  s.Install();

  const char16_t* names[6] = {u"", u"Violin 1", u"Viola", u"Guitar", u"Drums", u"Horn in F"};
  for (int k = 0; k < kPageSlots; ++k) {
    std::memset(StaveInstrument[k], 0, sizeof StaveInstrument[k]);
    StaveNumLines[k] = 5;
    TabStave[k] = SmallStave[k] = InvisibleStave[k] = 0;
    CurlyBracketId[k] = ThickSqBracketId[k] = ThinSqBracketId[k] = 0;
  }
  for (int k = 0; k < 6; ++k) {
    std::u16string n = names[k];
    std::copy(n.begin(), n.end(), StaveInstrument[k]);
  }
  CurlyBracketId[1] = CurlyBracketId[2] = 1;
  ThinSqBracketId[1] = ThinSqBracketId[2] = 2;
  SmallStave[2] = 1;
  TabStave[3] = 1;
  StaveNumLines[3] = 6;
  InvisibleStave[4] = 1;
  StaveNumLines[4] = 1;
  // 31 is the largest id that fits the five bits a bracket id has in the attribute word.
  ThickSqBracketId[4] = ThickSqBracketId[5] = 31;
  StaveNumLines[5] = 4;

  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  StaveSize = 7;
  StaveWidth = 900;
  for (int p = 0; p < 3; ++p) {
    PageList[p].scanId = static_cast<int16_t>(kScans[p]);
    PageList[p].dpi = 300;
    // The same number goes into the page list and pageids, so that page and scan match: 1001 for
    // page 0, 1003 for page 2.
    PageList[p].globalId = 1001 + p;
    pageids[p] = 1001 + p;
    ScoreId[p] = 70 + p;
    // Null is success here. The bytes come from PageDataOf, which a test can call again to compare
    // with the file.
    ASSERT_EQ(WritePageDataFile(kScans[p], true, PageDataOf(p)), nullptr);
  }
}

// The result depends on the page number alone: top and score id move with it, so page 2 has top
// 202 and score id 72, the id InstallFullScore links to that page.
std::vector<uint8_t> ScoreDocTest::PageDataOf(int page) const {
  StaveData st;
  st.left = 100;
  st.top = static_cast<int16_t>(200 + page);
  st.right = 2400;
  st.bottom = 260;
  st.lines = 5;
  st.thickness = 3;
  st.lineGap = 15.5;
  ObjRect rects[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
  float conf[2] = {0.5f, 0.25f};
  PageDataOut out;
  out.staves = &st;
  out.nStaves = 1;
  out.rects = rects;
  out.confidence = conf;
  out.nRects = 2;
  out.scoreId = 70 + page;
  out.pageWidth = 1050;
  out.pageHeight = 1485;
  std::vector<uint8_t> bytes;
  EncodePageData(out, &bytes);
  return bytes;
}

}  // namespace scoredoc

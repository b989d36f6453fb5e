// tallowmere-tool build-page RECORDS.json OUT.opt [--version N] [--advanced]:
// builds one page from its recognition records, as the reading task does
// after its recognisers, and saves it as a one-page score.
//
// RECORDS.json: {"dpi","width","height","staves":[as find-staves prints
// them],"groups":[{"symbols":[...],"notes":[...],"slurs":[...],
// "hairpins":[...]}, one a system from the top],"shortTexts":[...],
// "longTexts":[...],"diagrams":[...]}; every record's fields by their record
// names (attached items in "items", texts in "text", stem lengths and
// offsets in "tailLen" and "tailX", diagram strings in "strings"), absent
// fields 0. --version N builds and saves in document version N (1-5, 5 when
// not given); --advanced turns advanced correction on.
//
// Prints {"ok","groups","slots", item counts "clefs","keys","times",
// "barlines","chords","notes","rests","ties","slurs","tuplets","texts",
// "diagrams", and "rects"}.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DocumentSession.h"
#include "PageRecordsJson.h"
#include "ToolCommand.h"
#include "document/ItemCodec.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "document/pagebuild/PageBuilder.h"
#include "pagegen/lib/Json.h"
#include "platform/ReadingState.h"
#include "reading/PageRecords.h"

namespace {

using pagegen::JsonValue;
using namespace pagejson;

// main reads the options from this line: because "--version" is followed by N, it is refused
// without a value before BuildPage runs.
const char kUsage[] = "build-page RECORDS.json OUT.opt [--version N] [--advanced]";

struct Counts {
  int clefs = 0, keys = 0, times = 0, barlines = 0, chords = 0, notes = 0, rests = 0, ties = 0,
      slurs = 0, tuplets = 0, texts = 0, diagrams = 0;
};

// Walks one slot's encoded items, stepping by the length ItemLengthAt gives for this version, and
// adds them to `c`. A length of 0 or less ends the walk, since the next item could not be found.
void Count(const uint8_t* s, int32_t length, int version, Counts* c) {
  for (int32_t at = 0; at < length;) {
    const int n = ItemLengthAt(s, length, at, version);
    if (n <= 0) break;
    const uint8_t* it = s + at;
    at += n;
    int code = 0;
    itemcodec::TimeSigFields t;
    itemcodec::ChordFields chord;
    itemcodec::GroupFields g;
    int subtype = 0;
    std::vector<uint8_t> payload;
    if (itemcodec::DecodeBarline(it, n, &code)) {
      // Barline items with a code of 16 or more are passed over, as are time signatures with flag
      // 0x80 below.
      if (code < 16) ++c->barlines;
    } else if (ItemKindOf(it[0]) == kItemClef) {
      ++c->clefs;
    } else if (ItemKindOf(it[0]) == kItemKeySig) {
      ++c->keys;
    } else if (itemcodec::DecodeTimeSig(it, n, &t)) {
      if ((t.flags & 0x80) == 0) ++c->times;
    } else if (itemcodec::DecodeChord(it, n, &chord)) {
      ++c->chords;
      // A chord of three notes adds 1 to chords and 3 to notes.
      c->notes += int(chord.notes.size());
    } else if (ItemKindOf(it[0]) == kItemRest) {
      ++c->rests;
    } else if (itemcodec::DecodeGroup(it, n, &g)) {
      if (g.type == kGroupTie) ++c->ties;
      if (g.type == kGroupSlur) ++c->slurs;
      if (g.type == kGroupTuplet) ++c->tuplets;
    } else if (itemcodec::DecodeMisc(it, n, version, &subtype, &payload)) {
      // Texts are what remains: a misc item counts as one unless its subtype is a diagram, a stave
      // position, a fingering or a hairpin.
      if (subtype == kMiscChordDiagram) ++c->diagrams;
      else if (subtype != kMiscStavePosition && subtype != kMiscFingering &&
               subtype != kMiscCrescendo && subtype != kMiscDiminuendo)
        ++c->texts;
    }
  }
}

// Reads the records, builds each system into the T areas, then copies these into the score's areas
// with end marks and saves. Bad arguments, stave counts and resolution are refused before the
// session starts, so the document state is untouched until then.
int BuildPage(const tool::Args& args) {
  std::vector<std::string> files;
  int version = kNewScoreVersion;
  bool advanced = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--advanced") {
      advanced = true;
    } else if (args[i] == "--version" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      // Exactly one digit is accepted, so "05" is refused as well as "6".
      if (v.size() != 1 || v[0] < '1' || v[0] > '5')
        return tool::ToolUsage("--version takes 1 to 5");
      version = v[0] - '0';
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return tool::ToolUsage("RECORDS.json and OUT.opt are needed");

  JsonValue doc;
  std::string error;
  if (!pagegen::ReadJsonFile(files[0], &doc, &error)) return tool::ToolFail(error);
  const auto& staveList = doc["staves"].items;
  const auto& groups = doc["groups"].items;
  if (staveList.empty() || int(staveList.size()) > kPageStaves)
    return tool::ToolFail("the page needs 1 to 13 staves");
  const int dpi = I(doc, "dpi");
  if (dpi <= 0) return tool::ToolFail("the page has no resolution: \"dpi\" must be above 0");

  tool::DocumentSession session;
  if (!session.Start(files[0], files[1], &error)) return tool::ToolFail(error);

  stave staves[kPageStaves] = {};
  // One more than the highest ingroup, which is capped at 12: staves with ingroup 1 and 2 give 3
  // slots, numbered 0 to 2. There are at most 13.
  int slots = 1;
  for (size_t k = 0; k < staveList.size(); ++k) {
    ReadStave(staveList[k], &staves[k]);
    slots = std::max(slots, std::min(int(staves[k].ingroup), 12) + 1);
  }
  const int staveCount = int(staveList.size());

  EmptyManuscriptStore();
  CurrentScoreVersion = uint8_t(version);
  // The build gathers the page in the T areas, so every slot must start empty with length 0.
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    DisposeManHandleT(s);
    manuscriptPtrT[s] = 0;
  }
  readScan = readscanattr();
  readScan.dpi = dpi;
  readScan.nStaves = staveCount;
  readScan.nScoreStaves = slots;
  readPage = 1;
  readsome = false;
  AdvancedCorrection = advanced;

  PageArrays arrays;
  if (!AllocatePageArrays(&arrays)) return tool::ToolFail("no memory for the page's records");
  // Frees the arrays on every way out from here on, including the early failures in the loops
  // below.
  std::unique_ptr<PageArrays, void (*)(PageArrays*)> hold(&arrays, FreePageArrays);
  // `texts` only points into these two vectors, so they must keep their size and outlive the last
  // MakeInternalFormat call.
  std::vector<text16> shorts(kShortTextCapacity);
  std::vector<text256> longs(kLongTextCapacity);
  PageTexts texts;
  texts.shorts = shorts.data();
  texts.longs = longs.data();
  const auto& shortList = doc["shortTexts"].items;
  const auto& longList = doc["longTexts"].items;
  const auto& frameList = doc["diagrams"].items;
  // The loops below write without checking bounds, so all three lists are measured first.
  if (shortList.size() > size_t(kShortTextCapacity) || longList.size() > size_t(kLongTextCapacity) ||
      frameList.size() > size_t(kFrameCapacity))
    return tool::ToolFail("more texts or chord diagrams than a page holds");
  for (const JsonValue& t : shortList) ReadShortText(t, &shorts[size_t(texts.shortCount++)]);
  for (const JsonValue& t : longList) ReadLongText(t, &longs[size_t(texts.longCount++)]);
  for (const JsonValue& f : frameList) {
    guitarframe& g = arrays.frames[arrays.frameCount++];
    g.firstFret = Small<uint8_t>(f, "firstFret");
    const auto& strings = f["strings"].items;
    // Strings the record leaves out get 7: a list of four fills the first four and leaves 7 in the
    // last two.
    for (size_t k = 0; k < 6; ++k) g.strings[k] = k < strings.size() ? uint8_t(strings[k].number) : 7;
    const std::string& name = f["name"].text;
    for (size_t k = 0; k < name.size() && k < 15; ++k) g.name[k] = char16_t(uint8_t(name[k]));
    g.left = Small<int16_t>(f, "left"), g.top = Small<int16_t>(f, "top");
    g.right = Small<int16_t>(f, "right"), g.bottom = Small<int16_t>(f, "bottom");
  }

  int built = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const JsonValue& group = groups[gi];
    // The system's staves as a half-open range: with groups 0, 0, 1, 1, 1 the second system gets
    // first 2 and end 5. Only the ends are recorded, so a system's staves must stand next to each
    // other.
    int first = -1, end = -1;
    for (int s = 0; s < staveCount; ++s)
      if (staves[s].group == int(gi)) {
        if (first < 0) first = s;
        end = s + 1;
      }
    // A group that no stave belongs to is skipped and left out of the "groups" count.
    if (first < 0) continue;
    // The same arrays serve every system, so each one is read and built before the next is read.
    if (!ReadGroupRecords(group, &arrays))
      return tool::ToolFail("system " + std::to_string(gi) + " has more records than a page holds");
    if (!MakeInternalFormat(arrays, texts, staves, first, end))
      return tool::ToolFail("system " + std::to_string(gi) + " could not be built: no memory");
    ++built;
  }
  FinishPage();

  // The page becomes the score's only page.
  Counts counts;
  for (int s = 0; s < slots; ++s) {
    // The end marks are encoded in the version being saved, like the items before them.
    itemcodec::ItemEncoder close(version);
    close.EndOfPage().EndOfScore();
    const int32_t n = manuscriptPtrT[s];
    // Slot 0 is left out here; only its texts are counted, after the loop.
    if (s > 0) Count(manuscriptAreaT[s], n, version, &counts);
    // Room for the items and end marks together is made before either is copied: 200 bytes of
    // items and marks of 4 would need 204.
    if (!MoreManMem(s, n + int32_t(close.Bytes().size())))
      return tool::ToolFail("no memory for the score");
    // An empty slot may have no T area to copy from; it still gets its end marks.
    if (n > 0) std::memcpy(manuscriptArea[s], manuscriptAreaT[s], size_t(n));
    std::memcpy(manuscriptArea[s] + n, close.Bytes().data(), close.Bytes().size());
    manuscriptPtr[s] = n + int32_t(close.Bytes().size());
  }
  {
    // Slot 0 is counted into a separate record so that its other items do not reach the printed
    // totals.
    Counts texts0;
    Count(manuscriptAreaT[0], manuscriptPtrT[0], version, &texts0);
    counts.texts += texts0.texts;
  }
  const int rects = readScan.nObjRects;
  // The T areas can go only now that their items have been copied and counted.
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    DisposeManHandleT(s);
    manuscriptPtrT[s] = 0;
  }
  // The parts take their line counts and kinds from the page's staves.
  for (int s = 1; s < slots; ++s) {
    // Slots that no stave names keep these values, five lines and no tablature.
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  // Runs from the bottom stave up so that the topmost stave of a slot is written last and decides:
  // if staves 0 and 3 both have ingroup 1, stave 0 wins.
  for (int k = staveCount - 1; k >= 0; --k) {
    const int s = staves[k].ingroup;
    // Slot 0 takes nothing from the staves, and an ingroup above the cap has no slot: 14 gives at
    // most 13 slots and is skipped.
    if (s < 1 || s >= slots) continue;
    // Line counts are held to 1 to 6, so an absent "nlines" read as 0 becomes 1.
    StaveNumLines[s] = std::max<int>(1, std::min<int>(6, staves[k].nlines));
    TabStave[s] = staves[k].kind == 1 ? 1 : 0;
  }
  openScan.nScoreStaves = slots;
  setPageStats();
  CurrentPage = 1;
  // A message the session received during the save is preferred to the general one, as it can say
  // more about the cause.
  if (!SaveManscrptFile(session.out, true, 0, false, false, version))
    return tool::ToolFail(session.lastMessage.empty() ? "the score could not be saved"
                                                      : session.lastMessage);
  tool::Json()
      .Bool("ok", true)
      .Int("groups", built)
      .Int("slots", slots)
      .Int("clefs", counts.clefs)
      .Int("keys", counts.keys)
      .Int("times", counts.times)
      .Int("barlines", counts.barlines)
      .Int("chords", counts.chords)
      .Int("notes", counts.notes)
      .Int("rests", counts.rests)
      .Int("ties", counts.ties)
      .Int("slurs", counts.slurs)
      .Int("tuplets", counts.tuplets)
      .Int("texts", counts.texts)
      .Int("diagrams", counts.diagrams)
      .Int("rects", rects)
      .Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("build-page", kUsage, BuildPage);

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

const char kUsage[] = "build-page RECORDS.json OUT.opt [--version N] [--advanced]";

int I(const JsonValue& v, const char* key) { return int(v.num(key, 0)); }

template <typename T>
T Small(const JsonValue& v, const char* key) {
  return static_cast<T>(I(v, key));
}

void ReadItems(const JsonValue& v, appenditure* items, int16_t* count) {
  const auto& list = v["items"].items;
  int n = 0;
  for (const JsonValue& it : list) {
    if (n >= kAttachedItems) break;
    appenditure& a = items[n++];
    a.x1 = Small<int16_t>(it, "x1"), a.x2 = Small<int16_t>(it, "x2");
    a.y1 = Small<int16_t>(it, "y1"), a.y2 = Small<int16_t>(it, "y2");
    a.code = Small<int16_t>(it, "code");
    a.dubiousness = Small<int16_t>(it, "dubiousness");
    a.stave = Small<int16_t>(it, "stave");
    a.value = int32_t(it.num("value", 0));
  }
  *count = int16_t(n);
}

void ReadStave(const JsonValue& v, stave* st) {
  st->xst = Small<int16_t>(v, "xst"), st->xen = Small<int16_t>(v, "xen");
  st->y1 = Small<int16_t>(v, "y1"), st->y2 = Small<int16_t>(v, "y2");
  st->nlines = Small<int16_t>(v, "nlines"), st->thick = Small<int16_t>(v, "thick");
  st->slope = Small<int16_t>(v, "slope"), st->group = Small<int16_t>(v, "group");
  st->ingroup = Small<int16_t>(v, "ingroup"), st->xmid = Small<int16_t>(v, "xmid");
  st->ymid = Small<int16_t>(v, "ymid"), st->yend = Small<int16_t>(v, "yend");
  st->kind = Small<uint16_t>(v, "kind");
  st->gap1 = v.num("gap1", 0);
  st->splitxen = v.has("splitxen") ? Small<int16_t>(v, "splitxen") : -1;
  st->splitxst = v.has("splitxst") ? Small<int16_t>(v, "splitxst") : -1;
  if (!v.has("xmid")) st->xmid = int16_t((st->xst + st->xen) / 2);
  if (!v.has("ymid")) st->ymid = st->y1;
  if (!v.has("yend")) st->yend = st->y1;
}

void ReadSymbol(const JsonValue& v, symbol* s) {
  s->code = Small<int16_t>(v, "code");
  s->value = int32_t(v.num("value", 0));
  s->topPos = Small<int16_t>(v, "topPos"), s->bottomPos = Small<int16_t>(v, "bottomPos");
  s->x1 = Small<int16_t>(v, "x1"), s->x2 = Small<int16_t>(v, "x2");
  s->dubiousness = Small<int16_t>(v, "dubiousness");
  s->itemFlag = Small<uint8_t>(v, "itemFlag");
  s->stave = Small<int16_t>(v, "stave");
  s->certainty = Small<int16_t>(v, "certainty");
  s->refY = Small<int16_t>(v, "refY"), s->gap = Small<int16_t>(v, "gap");
  ReadItems(v, s->items, &s->itemCount);
}

void ReadNote(const JsonValue& v, note* n) {
  n->x1 = Small<int16_t>(v, "x1"), n->x2 = Small<int16_t>(v, "x2");
  n->y1 = Small<int16_t>(v, "y1"), n->y2 = Small<int16_t>(v, "y2");
  n->pos = Small<int16_t>(v, "pos");
  n->type = int32_t(v.num("type", 5));
  n->dots = Small<int16_t>(v, "dots");
  n->dodgy = Small<int16_t>(v, "dodgy");
  n->stave = Small<int16_t>(v, "stave");
  n->certainty = Small<int16_t>(v, "certainty");
  n->tailDown = Small<uint8_t>(v, "tailDown"), n->tailRight = Small<uint8_t>(v, "tailRight");
  n->beamed = Small<uint8_t>(v, "beamed"), n->beamRight = Small<uint8_t>(v, "beamRight");
  const auto& len = v["tailLen"].items;
  const auto& off = v["tailX"].items;
  for (size_t k = 0; k < 4; ++k) {
    if (k < len.size()) n->tailLen[k] = int16_t(len[k].number);
    if (k < off.size()) n->tailX[k][0] = uint8_t(off[k].number);
  }
  n->voice = Small<int8_t>(v, "voice");
  n->fret = Small<uint8_t>(v, "fret");
  n->small = Small<uint8_t>(v, "small");
  n->crossHead = Small<uint8_t>(v, "crossHead");
  n->tupletCount = Small<uint8_t>(v, "tupletCount");
  n->tupletNormal = Small<uint8_t>(v, "tupletNormal");
  n->tupletId = Small<uint8_t>(v, "tupletId");
  n->groupId = Small<int16_t>(v, "groupId");
  ReadItems(v, n->items, &n->nItems);
}

template <typename T>
void ReadText(const JsonValue& v, T* t) {
  constexpr size_t N = sizeof(t->text) / sizeof(t->text[0]);
  const std::string& utf8 = v["text"].text;
  // UTF-8 to UTF-16, enough for the Latin texts of a page.
  std::u16string s;
  for (size_t i = 0; i < utf8.size();) {
    unsigned c = uint8_t(utf8[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
      c = (c << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
    i += size_t(extra) + 1;
    s += c > 0xFFFF ? char16_t(0xFFFD) : char16_t(c);
  }
  const size_t n = std::min(s.size(), N - 1);
  std::copy(s.begin(), s.begin() + long(n), t->text);
  t->text[n] = 0;
  t->type = Small<uint16_t>(v, "type");
  t->left = Small<int16_t>(v, "left"), t->top = Small<int16_t>(v, "top");
  t->right = Small<int16_t>(v, "right"), t->bottom = Small<int16_t>(v, "bottom");
  t->baseline = Small<int16_t>(v, "baseline");
  t->extra = Small<int16_t>(v, "extra");
}

struct Counts {
  int clefs = 0, keys = 0, times = 0, barlines = 0, chords = 0, notes = 0, rests = 0, ties = 0,
      slurs = 0, tuplets = 0, texts = 0, diagrams = 0;
};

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
      if (code < 16) ++c->barlines;
    } else if (ItemKindOf(it[0]) == kItemClef) {
      ++c->clefs;
    } else if (ItemKindOf(it[0]) == kItemKeySig) {
      ++c->keys;
    } else if (itemcodec::DecodeTimeSig(it, n, &t)) {
      if ((t.flags & 0x80) == 0) ++c->times;
    } else if (itemcodec::DecodeChord(it, n, &chord)) {
      ++c->chords;
      c->notes += int(chord.notes.size());
    } else if (ItemKindOf(it[0]) == kItemRest) {
      ++c->rests;
    } else if (itemcodec::DecodeGroup(it, n, &g)) {
      if (g.type == kGroupTie) ++c->ties;
      if (g.type == kGroupSlur) ++c->slurs;
      if (g.type == kGroupTuplet) ++c->tuplets;
    } else if (itemcodec::DecodeMisc(it, n, version, &subtype, &payload)) {
      if (subtype == kMiscChordDiagram) ++c->diagrams;
      else if (subtype != kMiscStavePosition && subtype != kMiscFingering &&
               subtype != kMiscCrescendo && subtype != kMiscDiminuendo)
        ++c->texts;
    }
  }
}

int BuildPage(const tool::Args& args) {
  std::vector<std::string> files;
  int version = kNewScoreVersion;
  bool advanced = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--advanced") {
      advanced = true;
    } else if (args[i] == "--version" && i + 1 < args.size()) {
      const std::string& v = args[++i];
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
  int slots = 1;
  for (size_t k = 0; k < staveList.size(); ++k) {
    ReadStave(staveList[k], &staves[k]);
    slots = std::max(slots, std::min(int(staves[k].ingroup), 12) + 1);
  }
  const int staveCount = int(staveList.size());

  EmptyManuscriptStore();
  CurrentScoreVersion = uint8_t(version);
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
  std::unique_ptr<PageArrays, void (*)(PageArrays*)> hold(&arrays, FreePageArrays);
  std::vector<text16> shorts(kShortTextCapacity);
  std::vector<text256> longs(kLongTextCapacity);
  PageTexts texts;
  texts.shorts = shorts.data();
  texts.longs = longs.data();
  const auto& shortList = doc["shortTexts"].items;
  const auto& longList = doc["longTexts"].items;
  const auto& frameList = doc["diagrams"].items;
  if (shortList.size() > size_t(kShortTextCapacity) || longList.size() > size_t(kLongTextCapacity) ||
      frameList.size() > size_t(kFrameCapacity))
    return tool::ToolFail("more texts or chord diagrams than a page holds");
  for (const JsonValue& t : shortList) ReadText(t, &shorts[size_t(texts.shortCount++)]);
  for (const JsonValue& t : longList) ReadText(t, &longs[size_t(texts.longCount++)]);
  for (const JsonValue& f : frameList) {
    guitarframe& g = arrays.frames[arrays.frameCount++];
    g.firstFret = Small<uint8_t>(f, "firstFret");
    const auto& strings = f["strings"].items;
    for (size_t k = 0; k < 6; ++k) g.strings[k] = k < strings.size() ? uint8_t(strings[k].number) : 7;
    const std::string& name = f["name"].text;
    for (size_t k = 0; k < name.size() && k < 15; ++k) g.name[k] = char16_t(uint8_t(name[k]));
    g.left = Small<int16_t>(f, "left"), g.top = Small<int16_t>(f, "top");
    g.right = Small<int16_t>(f, "right"), g.bottom = Small<int16_t>(f, "bottom");
  }

  int built = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const JsonValue& group = groups[gi];
    int first = -1, end = -1;
    for (int s = 0; s < staveCount; ++s)
      if (staves[s].group == int(gi)) {
        if (first < 0) first = s;
        end = s + 1;
      }
    if (first < 0) continue;
    const auto& symbols = group["symbols"].items;
    const auto& notes = group["notes"].items;
    const auto& slurs = group["slurs"].items;
    const auto& hairpins = group["hairpins"].items;
    if (symbols.size() > size_t(kSymbolLimit) || notes.size() > size_t(kNoteLimit) ||
        slurs.size() > size_t(kSlurCapacity) || hairpins.size() > size_t(kHairpinCapacity))
      return tool::ToolFail("system " + std::to_string(gi) + " has more records than a page holds");
    arrays.symbolCount = arrays.noteCount = arrays.slurCount = arrays.hairpinCount = 0;
    for (const JsonValue& v : symbols) {
      arrays.symbols[arrays.symbolCount] = symbol();
      ReadSymbol(v, &arrays.symbols[arrays.symbolCount++]);
    }
    for (const JsonValue& v : notes) {
      arrays.notes[arrays.noteCount] = note();
      ReadNote(v, &arrays.notes[arrays.noteCount++]);
    }
    for (const JsonValue& v : slurs) {
      slurtie& s = arrays.slurs[arrays.slurCount++];
      s = slurtie();
      s.x1 = Small<int16_t>(v, "x1"), s.y1 = Small<int16_t>(v, "y1");
      s.x2 = Small<int16_t>(v, "x2"), s.y2 = Small<int16_t>(v, "y2");
      s.centre = Small<uint8_t>(v, "centre"), s.height = Small<uint8_t>(v, "height");
    }
    for (const JsonValue& v : hairpins) {
      hairpin& h = arrays.hairpins[arrays.hairpinCount++];
      h = hairpin();
      h.x1 = Small<int16_t>(v, "x1"), h.y1 = Small<int16_t>(v, "y1");
      h.x2 = Small<int16_t>(v, "x2"), h.y2 = Small<int16_t>(v, "y2");
      h.flags = Small<uint8_t>(v, "flags");
    }
    if (!MakeInternalFormat(arrays, texts, staves, first, end))
      return tool::ToolFail("system " + std::to_string(gi) + " could not be built: no memory");
    ++built;
  }
  FinishPage();

  // The page becomes the score's only page.
  Counts counts;
  for (int s = 0; s < slots; ++s) {
    itemcodec::ItemEncoder close(version);
    close.EndOfPage().EndOfScore();
    const int32_t n = manuscriptPtrT[s];
    if (s > 0) Count(manuscriptAreaT[s], n, version, &counts);
    if (!MoreManMem(s, n + int32_t(close.Bytes().size())))
      return tool::ToolFail("no memory for the score");
    if (n > 0) std::memcpy(manuscriptArea[s], manuscriptAreaT[s], size_t(n));
    std::memcpy(manuscriptArea[s] + n, close.Bytes().data(), close.Bytes().size());
    manuscriptPtr[s] = n + int32_t(close.Bytes().size());
  }
  {
    Counts texts0;
    Count(manuscriptAreaT[0], manuscriptPtrT[0], version, &texts0);
    counts.texts += texts0.texts;
  }
  const int rects = readScan.nObjRects;
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    DisposeManHandleT(s);
    manuscriptPtrT[s] = 0;
  }
  // The parts take their line counts and kinds from the page's staves.
  for (int s = 1; s < slots; ++s) {
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  for (int k = staveCount - 1; k >= 0; --k) {
    const int s = staves[k].ingroup;
    if (s < 1 || s >= slots) continue;
    StaveNumLines[s] = std::max<int>(1, std::min<int>(6, staves[k].nlines));
    TabStave[s] = staves[k].kind == 1 ? 1 : 0;
  }
  openScan.nScoreStaves = slots;
  setPageStats();
  CurrentPage = 1;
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

// The page builder's driver: one stave group of records into the reading
// set's streams, stave by stave, objects left to right.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "document/pagebuild/PageBuilder.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/rhythm/TimeSlots.h"
#include "reading/rhythm/Voices.h"

namespace {

constexpr int32_t kRoom = 16384;      // asked for at the start and after each run of growth
constexpr int32_t kGrowthCheck = 1783;  // growth after which more room is asked for
constexpr int kSlotsInSystem = 12;

// The page stave standing at index k (from 0) of the system whose first
// stave is `first`; -1 when the system has fewer staves.
int StaveOfGroup(const stave* staves, int first, int end, int k) {
  // Staves of one system stand side by side in the array, so the walk stops at the first one with
  // another group. ingroup counts from 1: k = 0 looks for ingroup 1. With first == end nothing is
  // read and the answer is -1.
  for (int i = first; i < end && staves[i].group == staves[first].group; ++i)
    if (staves[i].ingroup == k + 1) return i;
  return -1;
}

bool IsRest(int code) { return (code >= 64 && code <= 71) || code == 73; }
bool IsBarline(int code) { return code >= 48 && code <= 57; }

// Assigns the voices of the bar at [barStart, end of out). The bar's bytes
// may change length (a tuplet item with no note after it goes): the slurs
// being followed move with their items.
void setBarVoices(pagebuild::GroupBuild& g, int slot) {
  // Works on a copy of the encoder's bytes and puts the result back only at the very end, so each
  // early return leaves the bar exactly as it was written.
  itemcodec::ItemEncoder& out = *g.b.out;
  const int version = out.Version();
  std::vector<uint8_t> bytes = out.Bytes();
  const int32_t from = g.b.barStart, to = int32_t(bytes.size());
  if (from < 0 || from >= to) return;
  // Offsets are held plus one, because 0 means no slur and offset 0 is a valid place. Slurs that
  // began before this bar are left out: bytes ahead of `from` keep their place.
  int32_t groups[5] = {0, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k)
    if (g.slurs[k].at >= from && g.slurs[k].at < to) groups[k] = g.slurs[k].at + 1;
  std::unique_ptr<rhythm::SlotTable> table(new (std::nothrow) rhythm::SlotTable);
  if (!table) return;
  rhythm::VoiceScratchScope scope;
  if (!scope.Ok()) return;
  if (!rhythm::makeEasyMusic(bytes.data(), from, to, version, g.b.barFirstRect, g.b.page, *table))
    return;  // more than 256 slots: the bar stays as written
  if (!rhythm::setVoicesMeat(*table, g.b.current.beats, g.b.current.beatCode, slot)) return;
  const int32_t end = rhythm::setEasyMusic(bytes, from, to, version, *table, g.b.barFirstRect,
                                           g.b.page, groups, bytes.size() + size_t(kRoom));
  if (end < 0 || bytes == out.Bytes()) return;
  // The encoder is refilled item by item, since Raw takes one whole item at a time; the item
  // lengths come from the changed bytes.
  itemcodec::ItemEncoder fresh(version);
  for (int32_t at = 0; at < int32_t(bytes.size());) {
    const int len = ItemLengthAt(bytes.data(), int32_t(bytes.size()), at, version);
    if (len <= 0) return;  // cannot happen: the codec wrote every item
    fresh.Raw(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + len));
    at += len;
  }
  out = fresh;
  // Takes the one off again, now that setEasyMusic has moved the offsets along with their items.
  for (int k = 0; k < 4; ++k)
    if (groups[k]) g.slurs[k].at = groups[k] - 1;
}

}  // namespace

// Each stave is built in an encoder of its own and reaches its stream in one append, so a false
// part-way leaves the staves before it in place. Texts come after the staves and the end-of-line
// markers last.
bool MakeInternalFormat(PageArrays& page, PageTexts& texts, const stave* staves, int first,
                        int end) {
  using namespace pagebuild;
  readscanattr* scan = &readScan;
  double toPoint2mm = 0, toMm = 0;
  if (!UnitFactors(scan->dpi, &toPoint2mm, &toMm)) {
    std::fprintf(stderr, "tallowmere: the page has no resolution (dpi %d): it is not built\n",
                 scan->dpi);
    return false;
  }
  int slots = scan->nScoreStaves;
  if (slots > kMaxScoreSlots) {
    std::fprintf(stderr, "tallowmere: a system holds 12 staves: staves from the 13th on are left out\n");
    slots = kMaxScoreSlots;
  }
  // Only warns, and once is enough. Notes with dodgy 6 or more no longer count as live, so they
  // raise no message.
  for (int k = 0; k < page.noteCount; ++k)
    if (page.notes[k].stave >= kSlotsInSystem && page.notes[k].dodgy < 6) {
      std::fprintf(stderr, "tallowmere: the 13th stave of a system is left out: a system holds 12 staves\n");
      break;
    }
  const int version = CurrentScoreVersion.load();
  // Room first, so that no item written below needs its own check.
  for (int s = 1; s < slots; ++s)
    if (!MoreManMemT(s, kRoom)) return false;
  if (first < end) SetDefaultClefs(staves[first].group, readPage, slots);
  // LeftMargin starts from 65536, one more than 16 bits hold, hence the cap at 0xFFFF.
  const int margin = first < end ? std::min(LeftMargin(staves, first, end, toPoint2mm), 0xFFFF) : 0;
  std::vector<SlotStreams> written(size_t(std::max(slots - 1, 0)));
  for (int s = 1; s < slots; ++s) {
    SlotStreams& w = written[size_t(s - 1)];
    // The manuscript's own stream goes before the reading set's, so systems read on this page
    // count as later ones when the latest time signature is sought.
    if (manuscriptArea[s]) w.parts.push_back({manuscriptArea[s], manuscriptPtr[s]});
    if (manuscriptAreaT[s]) w.parts.push_back({manuscriptAreaT[s], manuscriptPtrT[s]});
  }
  // Looked up before any stave is built: all staves of the system then start from the same
  // signature, whatever the ones above them change.
  const TimeSignature found = LatestTimeSignature(written, version);

  for (int s = 1; s < slots; ++s) {
    const int ps = StaveOfGroup(staves, first, end, s - 1);
    if (ps < 0) continue;  // the system has no stave here: only its end-of-line marker
    itemcodec::ItemEncoder out(version);
    GroupBuild g;
    g.page = &page;
    g.texts = &texts;
    g.toMm = toMm;
    g.toPoint2mm = toPoint2mm;
    g.b.out = &out;
    g.b.slot = s;
    g.b.staves = staves;
    g.b.staveCount = end;
    g.b.pageStave = ps;
    g.b.page = scan;
    g.b.advancedCorrection = AdvancedCorrection;
    g.b.current = found;
    g.b.barStart = 0;
    // Rectangles of earlier systems and staves are already in the list, so this stave's first bar
    // starts at the present count.
    g.b.barFirstRect = scan->nObjRects;
    StaveContext ctx;
    setSlightShift(staves, ps, scan->dpi, &ctx);
    g.shift = std::max(ctx.SlightShift, 1);
    g.halfGap = calcStaveGapDbl(staves, end, unsigned(ps), scan) / 2;
    g.kind = staves[ps].kind;

    size_t checked = 0;
    bool firstPass = true;
    int chained = -1, carry = 0;
    // One round writes one chord or one symbol. The loop ends when no live record is left on the
    // stave, so whatever is written must also be marked, or the same record would be chosen again.
    for (;;) {
      if (out.Bytes().size() - checked > size_t(kGrowthCheck)) {
        if (!MoreManMemT(s, kRoom)) return false;
        checked = out.Bytes().size();
      }
      // A chord sounding with the one before goes straight after it, ahead of any symbol; carry
      // hands the result of one call to the next.
      if (chained >= 0) {
        chained = ChordPath(g, chained, carry, &carry);
        continue;
      }
      const int n = NextNote(page, s - 1, g.shift);
      // The symbol search is given the next note, so a symbol lying past that note is held back
      // until the chord is written.
      const int k = NextSymbol(page, s - 1, n);
      if (firstPass) {
        firstPass = false;
        EmitStavePosition(g.b, margin, toPoint2mm);
      }
      if (k >= 0) {
        const int code = page.symbols[k].code;
        if (IsBarline(code)) {
          // Sealing can insert a tuplet item into the bar, so it comes before the voices are set.
          // Both come before the barline is written, because setBarVoices takes everything up to
          // the end of the encoder as the bar.
          SealAllTuplets(g);
          setBarVoices(g, s);
        }
        if (IsRest(code)) {
          EmitLeadingPlaceholders(g.b);
          RestStartAttachments(g, k);
        }
        // A symbol that cannot be written is passed over: the fault is cleared so that the items
        // after it can still go in.
        if (!EmitSymbol(g.b, page.symbols, page.symbolCount, k)) out.ClearFault();
        if (IsRest(code)) RestDiagramsAndTexts(g, k);
      } else if (n >= 0) {
        chained = ChordPath(g, n, 0, &carry);
      } else {
        break;
      }
    }
    // Covers a last bar with no barline after it; if nothing was written since the bar start, the
    // call returns at once.
    setBarVoices(g, s);
    if (!AppendItemsT(s, out.Bytes())) return false;
  }

  // NotePageTextRects finds the system by counting the end-of-line markers in slot 1, so it must
  // run before CloseSystemT adds this system's marker.
  const int rectsBefore = scan->nObjRects;
  if (!WritePageTexts(texts, toPoint2mm, scan)) return false;
  NotePageTextRects(scan->nObjRects - rectsBefore);
  if (!CloseSystemT(slots)) return false;
  readsome = true;
  return true;
}

bool MakeInternalFormat(symbol* symbols, int symbolCount, note* notes, int noteCount,
                        slurtie* slurs, hairpin* hairpins, text16* shortTexts, int& shortCount,
                        text256* longTexts, int& longCount, guitarframe* frames, int& frameCount,
                        stave* staves, int first, int end) {
  PageArrays page;
  page.symbols = symbols;
  page.symbolCount = symbolCount;
  page.notes = notes;
  page.noteCount = noteCount;
  page.slurs = slurs;
  // No count is passed for slurs and hairpins, so the full capacity bounds the walks; a null array
  // counts as empty.
  page.slurCount = slurs ? kSlurCapacity : 0;
  page.hairpins = hairpins;
  page.hairpinCount = hairpins ? kHairpinCapacity : 0;
  page.frames = frames;
  page.frameCount = frameCount;
  PageTexts texts;
  texts.shorts = shortTexts;
  texts.shortCount = shortCount;
  texts.longs = longTexts;
  texts.longCount = longCount;
  return MakeInternalFormat(page, texts, staves, first, end);
}

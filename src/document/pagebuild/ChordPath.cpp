// A chord of a read stave: the notes that sound with the chosen one, the
// slurs, ties, tuplets and floating symbols hanging on them, and their
// fingering, diagrams and texts; and the same attachments of rests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/ManuscriptStore.h"
#include "document/pagebuild/Attachment.h"
#include "document/pagebuild/ChordDiagrams.h"
#include "document/pagebuild/Fingering.h"
#include "document/pagebuild/PageBuilder.h"

bool AdvancedCorrection = false;
bool BracketTuplets = false;
bool g_ReadingUsingHNP = false;
bool readsome = false;

namespace {

constexpr int kSetAside = -1000;  // in staveY while a note waits for a later chord
constexpr int kMostMembers = 64;
constexpr int kLive = 6;
constexpr int kFarRight = 8192;
constexpr int kFarKey = 16384;

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

void SortNoteBytes(std::vector<uint8_t>& notes, int mode) {
  if (mode < 0 || mode > 2) return;
  auto key = [mode](uint8_t b) { return mode == 1 ? b >> 5 : b & 31; };
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < notes.size(); ++i)
      if (key(notes[i]) > key(notes[i + 1])) {
        std::swap(notes[i], notes[i + 1]);
        swapped = true;
      }
  }
}

void sortNotes(uint8_t* chord, int first, int last, int mode) {
  if (first < 5 || last < first) return;
  std::vector<uint8_t> notes(chord + first, chord + last + 1);
  SortNoteBytes(notes, mode);
  std::copy(notes.begin(), notes.end(), chord + first);
}

namespace pagebuild {

namespace {

int Version(const GroupBuild& g) { return g.b.out->Version(); }

// Logs and forgets an item the encoder refused (a record whose values fit
// no item); the items before it stay.
bool Wrote(GroupBuild& g, size_t before) {
  itemcodec::ItemEncoder& out = *g.b.out;
  if (!out.Ok()) {
    std::fprintf(stderr, "tallowmere: page building left out an item: %s %ld does not fit\n",
                 out.Fault().field.c_str(), out.Fault().value);
    out.ClearFault();
  }
  return out.Bytes().size() > before;
}

void Rect(GroupBuild& g, int left, int right, int top, int bottom, float confidence = 0.0f) {
  AddObjectRect(g.b.page, left, right, top, bottom, confidence);
}

int StaveMiddle(const GroupBuild& g) {
  const stave& st = g.b.staves[g.b.pageStave];
  return (st.y1 + st.y2) / 2;
}

// The text a reference names, or null outside the arrays.
text16* ShortText(PageTexts& t, int32_t ref) {
  if (ref < 0 || ref >= kLongTextBase || t.shorts == nullptr || ref >= t.shortCount) return nullptr;
  return &t.shorts[ref];
}
void MarkUsed(PageTexts& t, int32_t ref) {
  if (ref < 0) return;
  const int i = ref & 0xFFF;
  if (ref < kLongTextBase) {
    if (t.shorts && i < t.shortCount) t.shorts[i].type = kTextUsed;
  } else if (t.longs && i < t.longCount) {
    t.longs[i].type = kTextUsed;
  }
}

// A zero-terminated text of at most `units` as item characters: code-page
// bytes before version 3, UTF-16 from it.
std::u16string ItemText(const char16_t* text, int units, int version) {
  std::u16string s;
  for (int i = 0; i < units && text[i]; ++i) s += text[i];
  if (version >= 3) return s;
  const char* bytes = UnicodeToAnsi(s.c_str());
  std::u16string narrow;
  for (const char* p = bytes; *p; ++p) narrow += char16_t(uint8_t(*p));
  return narrow;
}

// Rewrites the group item at `at` of the slot's bytes with `f`.
void RewriteGroup(GroupBuild& g, int32_t at, const itemcodec::GroupFields& f) {
  itemcodec::ItemEncoder item(Version(g));
  item.Group(f);
  g.b.out->ReplaceAt(at, item);
}

bool GroupAt(GroupBuild& g, int32_t at, itemcodec::GroupFields* f) {
  const std::vector<uint8_t>& bytes = g.b.out->Bytes();
  if (at < 0 || size_t(at) >= bytes.size()) return false;
  return itemcodec::DecodeGroup(bytes.data() + at, int32_t(bytes.size()) - at, f);
}

// Tuplet attachment 192: low byte the note units, second byte the number,
// bits 16 on a shift. Length units << shift and one note 2^shift - 1.
void TupletAttachment(GroupBuild& g, int32_t value, int left, int right, int top, int bottom) {
  const int units = value & 0xFF, number = (value >> 8) & 0x7F, k = (value >> 16) & 0x7FFF;
  if (k > 7 || (long(units) << k) > 0x3FFF) return;  // no tuplet item can hold it
  itemcodec::GroupFields f;
  f.type = kGroupTuplet;
  f.length = units << k;
  f.voice = 0;
  f.byte3 = uint8_t(number | (BracketTuplets ? 0x80 : 0));
  f.byte4 = uint8_t((1 << k) - 1);
  const size_t before = g.b.out->Bytes().size();
  g.b.out->Group(f);
  if (Wrote(g, before)) Rect(g, left, right, top, bottom);
}

struct ChordState {
  int ornament = 0;
  int articulations = 0;
  std::vector<std::pair<int32_t, int>> begun;  // slurs begun here: item offset, right x
};

void SlurEnd(GroupBuild& g, int slur) {
  for (SlurTrack& t : g.slurs) {
    if (t.at < 0 || t.slur != slur) continue;
    itemcodec::GroupFields f;
    if (t.chords > 0 && GroupAt(g, t.at, &f)) {
      f.length = std::min(std::max(0, t.chords - 1), 255);
      f.voice = 0;
      RewriteGroup(g, t.at, f);
    }
    t = SlurTrack();
    return;
  }
}

void SlurStart(GroupBuild& g, ChordState& cs, const note& m, int slur, bool tie) {
  const slurtie& s = g.page->slurs[slur];
  for (const auto& earlier : cs.begun) {
    if (std::abs(earlier.second - s.x2) <= m.x2 - m.x1) {
      itemcodec::GroupFields f;
      if (GroupAt(g, earlier.first, &f)) {
        f.type = kGroupSlur;
        RewriteGroup(g, earlier.first, f);
      }
      return;
    }
  }
  SlurTrack* free = nullptr;
  for (SlurTrack& t : g.slurs)
    if (t.at < 0) {
      free = &t;
      break;
    }
  if (free == nullptr) return;  // four slurs open: this one is dropped
  const int head = m.y2 - m.y1;
  itemcodec::GroupFields f;
  f.type = std::abs(m.y1 + head / 2 - s.y1) > 2 * head ? kGroupSlurCandidate : kGroupSlur;
  f.length = 0x3FFF;  // with voice 3: 0xff 0xff, the end still to come
  f.voice = 3;
  f.byte3 = s.centre;
  f.byte4 = s.height;
  const int32_t at = int32_t(g.b.out->Bytes().size());
  g.b.out->Group(f);
  if (!Wrote(g, size_t(at))) return;
  Rect(g, s.x1, s.x2, s.y1, s.y2);
  *free = {at, slur, tie ? 1 : 0};
  cs.begun.push_back({at, s.x2});
  if (tie) SlurEnd(g, slur);
}

// The end pass, then the start pass, of note m's attachments.
void NoteAttachments(GroupBuild& g, ChordState& cs, int m) {
  const note& n = g.page->notes[m];
  for (int pass : {kEndPass, kStartPass}) {
    int position = 0;
    int32_t value = 0;
    for (int code; (code = sthAttached(*g.page, m, &value, pass, &position)) != -1;) {
      const appenditure& it = n.items[position - 1];
      if (code >= 144 && code <= 151) {
        static const int kOrnament[8] = {1, 1, 2, 3, 4, 5, 6, 6};
        cs.ornament = kOrnament[code - 144];
      } else if (code >= 152 && code <= 159) {
        static const int kBit[8] = {0x01, 0x02, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
        cs.articulations |= kBit[code - 152];
      } else if (code == 162 || code == 164) {
        SlurStart(g, cs, n, value, code == 164);
      } else if (code == 167) {
        SlurEnd(g, value);
      } else if (code == 192) {
        TupletAttachment(g, value, n.x1, n.x2, n.y1, n.y2);
      } else if (code >= 208 && code <= 215) {
        MakeFloatingSymbol(g, code, value, it);
      }
    }
  }
}

uint8_t NoteByte(const GroupBuild& g, int k) {
  const note& n = g.page->notes[k];
  if (g.kind == 1) return uint8_t(itemcodec::TabNoteByteOf(Clamp(n.fret, 0, 31), Clamp(n.pos, 0, 7)));
  return uint8_t(itemcodec::NoteByteOf(Clamp(n.pos, 0, 31), noteAccidental(g.page->notes, k)));
}

// Whether a note byte may join the chord's bytes: one of a line position
// (two for a unison between 11 and 21), one of a tablature string.
bool TakesNote(const GroupBuild& g, const std::vector<uint8_t>& bytes, uint8_t b) {
  if (bytes.size() >= size_t(kMaxChordNotes)) return false;
  int same = 0;
  for (uint8_t x : bytes) {
    if (g.kind == 1 ? (x >> 5) == (b >> 5) : (x & 31) == (b & 31)) ++same;
  }
  if (g.kind == 1) return same == 0;
  const int pos = b & 31;
  return same == 0 || (same == 1 && pos >= 11 && pos <= 21);
}

void Grow(int box[4], const note& n) {
  box[0] = std::min<int>(box[0], n.x1), box[1] = std::max<int>(box[1], n.x2);
  box[2] = std::min<int>(box[2], n.y1), box[3] = std::max<int>(box[3], n.y2);
  const int count = Clamp(n.nItems, 0, kAttachedItems);
  for (int k = 0; k < count; ++k) {
    const appenditure& it = n.items[k];
    if (it.code < 128 || it.code > 159) continue;
    box[1] = std::max<int>(box[1], it.x2);
    box[2] = std::min<int>(box[2], it.y1);
    box[3] = std::max<int>(box[3], it.y2);
  }
}

int Key(const GroupBuild& g, int k) {
  const note& n = g.page->notes[k];
  return (NoteTailX(g.page->notes, k, g.shift) + (n.x1 + n.x2) / 2) / 2;
}

// The next candidate member of the chord of note first.
int Candidate(const GroupBuild& g, int first) {
  const note* notes = g.page->notes;
  const note& N = notes[first];
  int best = -1, bestKey = kFarKey;
  for (int k = 0; k < g.page->noteCount; ++k) {
    const note& c = notes[k];
    if (c.stave != N.stave || c.staveY == kSetAside || c.dodgy >= kLive) continue;
    if (!(N.groupId == 0 || (N.type == 7 && c.type == 7) || c.groupId == N.groupId ||
          bool(c.tailDown) != bool(N.tailDown)))
      continue;
    const int key = Key(g, k);
    if (key < bestKey) best = k, bestKey = key;
  }
  return best;
}

bool Joins(const GroupBuild& g, int first, int k) {
  const note* notes = g.page->notes;
  const note& N = notes[first];
  const note& c = notes[k];
  if (!(c.type == N.type || (c.type < 6 && N.type < 6))) return false;
  if (N.groupId != 0 && c.groupId == N.groupId && bool(c.tailDown) == bool(N.tailDown)) return true;
  if (g.kind == 1) return true;
  if (N.type > 6 && c.type == N.type) {
    const int reach = g_ReadingUsingHNP ? (N.x2 - N.x1) / 2 : 2 * g.shift;
    if (c.x1 - N.x2 <= reach) return true;
  }
  const int h = int(g.halfGap);
  // Heads whose stems point opposite ways are one chord only where the two
  // stems are one: a head each side of it, the columns within a quarter of
  // a space (engraved seconds between voices measure up to a fifth). Notes
  // set close, each with its own stem, stand further apart than that, yet
  // within the slight shift at some resolutions.
  const int dx = std::abs(NoteTailX(notes, first, g.shift) - NoteTailX(notes, k, g.shift));
  const bool opposite = bool(c.tailDown) != bool(N.tailDown);
  if (dx <= 2 * g.shift && (!opposite || 2.0 * dx <= g.halfGap) && TailNoteOverlap(notes, first, k, h) &&
      CompatibleTails(notes, first, k, h))
    return true;
  return bool(c.tailDown) == bool(N.tailDown) && c.x1 < (N.x1 + N.x2) / 2;
}

// Chord diagrams (attachments 176) of an owner at `ownerLeft`.
template <typename Next>
void Diagrams(GroupBuild& g, int ownerLeft, Next next) {
  int position = 0;
  int32_t value = 0;
  for (int code; (code = next(&value, &position)) != -1;) {
    if (code != 176) continue;
    const guitarframe& f = g.page->frames[value];
    const size_t before = g.b.out->Bytes().size();
    WriteChordDiagram(*g.b.out, f, ownerLeft, StaveMiddle(g), g.toMm);
    if (Wrote(g, before)) Rect(g, f.left, f.right, f.top, f.bottom);
  }
}

// One attached text as its item; false when the code has no item.
bool TextItem(GroupBuild& g, int code, int32_t ref, int ownerLeft, int voice) {
  TextView t{};
  if (!ResolveText(*g.texts, ref, &t)) return false;
  if (code == 17) {
    // Taken as the voice's tuplet number, never again as a page text.
    if (ShortText(*g.texts, ref)) {
      g.tuplets[voice & 3].text = ref;
      MarkUsed(*g.texts, ref);
    }
    return false;
  }
  const int units = ref < kLongTextBase ? 16 : 160;
  const int x = OffsetMm(t.left - ownerLeft, g.toMm);
  const int y = OffsetMm(StaveMiddle(g) - t.baseline, g.toMm);
  itemcodec::ItemEncoder& out = *g.b.out;
  const size_t before = out.Bytes().size();
  const std::u16string text = ItemText(t.text, units, Version(g));
  switch (code) {
    case 16: {
      itemcodec::ChordDiagramFields f;
      f.x = x, f.y = y, f.name = true;
      char16_t name[161] = {};
      std::copy(t.text, t.text + units, name);
      name[units] = 0;
      ReadChordName(name, &f.root, &f.type, &f.bass);
      out.ChordDiagram(f);
      break;
    }
    case 27: {
      const int16_t extra = ref < kLongTextBase ? g.texts->shorts[ref].extra : g.texts->longs[ref & 0xFFF].extra;
      out.Ending({x, y, extra & 0xFF, text});
      break;
    }
    default: {
      static const int kSubtype[] = {/*19*/ kMiscLyric, /*20*/ 21, /*21*/ 22, /*22*/ 23,
                                     /*23*/ 24, /*24*/ kMiscStaffText, /*25*/ 9, /*26*/ 10};
      if (code < 19 || code > 26) return false;
      out.RelativeText(kSubtype[code - 19], {x, y, text});
    }
  }
  if (!Wrote(g, before)) return false;
  MarkUsed(*g.texts, ref);
  Rect(g, t.left, t.right, t.top, t.bottom);
  return true;
}

}  // namespace

void InsertObjectRect(readscanattr* page, int at, int left, int right, int top, int bottom) {
  int n = std::max<int>(page->nObjRects, 0);
  at = Clamp(at, 0, n);
  if (at >= kObjectRectLimit) return;
  if (n >= kObjectRectLimit) n = kObjectRectLimit - 1;  // the last one falls off
  for (int k = n; k > at; --k) {
    page->objRects[k] = page->objRects[k - 1];
    page->objConfidence[k] = page->objConfidence[k - 1];
  }
  page->objRects[at] = {int16_t(left), int16_t(right), int16_t(top), int16_t(bottom)};
  page->objConfidence[at] = 0.0f;
  page->nObjRects = int16_t(n + 1);
}

// Writes the tuplet item of track t before its first chord: `notes` notes
// of `unit` 128ths in `span` 128ths, its rectangle the box given.
bool insertTuplet(GroupBuild& g, TupletTrack& t, int voice, int notes, int unit, int span,
                  const int box[4]) {
  itemcodec::GroupFields f;
  f.type = kGroupTuplet;
  f.length = std::min(span, 0x3FFF);
  f.voice = voice & 3;
  f.byte3 = uint8_t(notes);
  f.byte4 = uint8_t(Clamp(unit - 1, 0, 255));
  itemcodec::ItemEncoder item(Version(g));
  item.Group(f);
  const int32_t at = t.open;
  if (!item.Ok() || !g.b.out->InsertAt(at, item)) return false;
  const int32_t n = int32_t(item.Bytes().size());
  if (g.b.barStart > at) g.b.barStart += n;
  for (TupletTrack& other : g.tuplets)
    if (&other != &t && other.open > at) other.open += n;
  for (SlurTrack& s : g.slurs)
    if (s.at >= at) s.at += n;
  InsertObjectRect(g.b.page, t.rect, box[0], box[1], box[2], box[3]);
  if (g.b.barFirstRect > t.rect) ++g.b.barFirstRect;
  return true;
}

void sealTuplet(GroupBuild& g, int voice) {
  TupletTrack& t = g.tuplets[voice & 3];
  const text16* text = ShortText(*g.texts, t.text);
  if (t.open >= 0 && t.engineId != 0) {
    // The engine's tuplet: its notes of one value, when the chords' total
    // divides into a value a tuplet item can hold.
    const int notes = t.engineCount, normal = t.engineNormal;
    if (notes >= 1 && notes <= 127 && normal >= 1 && t.length > 0 && t.length % notes == 0) {
      const int unit = t.length / notes;
      if (unit <= 128 && 128 % unit == 0)
        insertTuplet(g, t, voice, notes, unit, t.length * normal / notes, t.box);
    }
  } else if (t.open >= 0 && text != nullptr && t.count >= 1 && t.count <= 9 &&
             text->text[0] == char16_t('0' + t.count)) {
    // The normal count a tuplet of that many notes stands for.
    static const int kNormal[10] = {0, 1, 3, 2, 6, 4, 4, 4, 12, 8};
    const int box[4] = {text->left, text->right, text->top, text->bottom};
    if (insertTuplet(g, t, voice, t.count, t.length / t.count, t.length * kNormal[t.count] / t.count, box))
      MarkUsed(*g.texts, t.text);
  }
  t.open = -1;
  t.text = -1;
  t.engineId = 0;
}

void SealAllTuplets(GroupBuild& g) {
  for (int v = 0; v < 4; ++v) sealTuplet(g, v);
}

void MakeFloatingSymbol(GroupBuild& g, int code, int32_t textRef, const appenditure& item) {
  itemcodec::GroupFields f;
  if (code >= 208 && code <= 210) {
    f.type = kGroupPedal;
    f.byte3 = uint8_t(code + 48);
  } else if (code >= 211 && code <= 215) {
    f.type = kGroupOrnament;
    f.byte3 = uint8_t(code + 45);
  } else {
    return;
  }
  f.length = 0;
  f.voice = 0;
  const size_t before = g.b.out->Bytes().size();
  g.b.out->Group(f);
  if (Wrote(g, before)) Rect(g, item.x1, item.x2, item.y1, item.y2);
  MarkUsed(*g.texts, textRef);
}

int ChordPath(GroupBuild& g, int n, int sameTime, int* carry) {
  note* notes = g.page->notes;
  note& N = notes[n];
  const int code = N.type, dots = N.dots, voice = N.voice & 3;
  EmitLeadingPlaceholders(g.b);
  const bool beamed = N.beamed != 0, beamStart = N.beamRight != 0;
  // 1. Tuplet candidates of the voice: the chords of a tuplet the engine
  // read, else beamed groups of short notes.
  TupletTrack& tt = g.tuplets[voice];
  const int engineTuplet = N.tupletCount > 0 && N.tupletNormal > 0 ? N.tupletId : 0;
  if (engineTuplet != 0 || tt.engineId != 0) {
    if (tt.open >= 0 && engineTuplet != 0 && tt.engineId == engineTuplet) {
      ++tt.count;
      tt.length += CalcshdsqUnits(code, dots);
    } else {
      sealTuplet(g, voice);
      if (engineTuplet != 0) {
        tt.open = int32_t(g.b.out->Bytes().size());
        tt.rect = g.b.page->nObjRects;
        tt.count = 1;
        tt.length = CalcshdsqUnits(code, dots);
        tt.engineId = engineTuplet;
        tt.engineCount = N.tupletCount;
        tt.engineNormal = N.tupletNormal;
        tt.box[0] = N.x1, tt.box[1] = N.x2, tt.box[2] = N.y1, tt.box[3] = N.y2;
      }
    }
  } else {
    if (code <= 4 && beamed && !beamStart && tt.open >= 0) {
      ++tt.count;
      tt.length += CalcshdsqUnits(code, dots);
    }
    if (code > 4 || (beamed && beamStart)) sealTuplet(g, voice);
    if (code <= 4 && beamed && beamStart) {
      tt.open = int32_t(g.b.out->Bytes().size());
      tt.rect = g.b.page->nObjRects;
      tt.count = 1;
      tt.length = CalcshdsqUnits(code, dots);
    }
  }
  // 2. Every open slur spans one more chord.
  for (SlurTrack& s : g.slurs)
    if (s.at >= 0) ++s.chords;
  // 3. The first note's attachments.
  ChordState cs;
  NoteAttachments(g, cs, n);
  // 4, 5. Header and first note. A fret number (code 15) or any code beyond
  // the breve has no note value: it is written as a crotchet.
  itemcodec::ChordFields f;
  f.sameTime = sameTime != 0;
  f.overlapMark = sameTime == 1;
  f.duration = code >= 0 && code <= 8 ? code : 5;
  f.dots = Clamp(dots, 0, 3);
  f.small = N.small != 0;
  f.notehead = N.crossHead ? 1 : 0;
  f.voice = voice;
  f.beamed = beamed;
  f.beamStart = beamStart;
  f.sorted = true;
  std::vector<uint8_t> bytes{NoteByte(g, n)};
  N.dodgy = kEmitted;
  int down = N.tailDown ? 1 : 0, up = 1 - down;
  // 6. Box and confidence.
  int box[4] = {N.x1, N.x2, N.y1, N.y2};
  Grow(box, N);
  float confidence = float(N.certainty);
  // 7. Members.
  std::vector<int> members{n};
  std::vector<int> setAside;
  int result = 0;
  for (;;) {
    const int k = Candidate(g, n);
    if (k < 0) break;
    note& c = notes[k];
    const bool sharesGroup = N.groupId != 0 && c.groupId == N.groupId;
    if (!sharesGroup && compatibleSametimeOverlap(*g.page, n, k, g.shift, false,
                                                  g_ReadingUsingHNP) == 0)
      break;
    if (Joins(g, n, k)) {
      if (bool(c.small) != bool(N.small)) f.small = false;
      if (c.type < f.duration && c.type >= 0) f.duration = c.type;
      box[0] = std::min<int>(box[0], c.x1), box[1] = std::max<int>(box[1], c.x2);
      box[2] = std::min<int>(box[2], c.y1), box[3] = std::max<int>(box[3], c.y2);
      Grow(box, c);
      confidence = float(c.certainty);
      const uint8_t b = NoteByte(g, k);
      if (TakesNote(g, bytes, b)) bytes.push_back(b);
      c.dodgy = kEmitted;
      (c.tailDown ? down : up) += 1;
      NoteAttachments(g, cs, k);
      if (int(members.size()) < kMostMembers) members.push_back(k);
      continue;
    }
    result = compatibleSametimeOverlap(*g.page, n, k, g.shift, true, g_ReadingUsingHNP);
    if (result == 0) break;
    c.staveY = kSetAside;
    setAside.push_back(k);
  }
  // 8, 9. Stem direction by vote, marks of all members, notes in order.
  f.stemDown = down >= up;
  f.fermata = cs.ornament;
  f.articulations = cs.articulations;
  SortNoteBytes(bytes, g.kind);
  f.notes = bytes;
  // 10. Fingering, the chord, its rectangle.
  int fingerBox[4] = {0, 0, 0, 0};
  const size_t beforeFingers = g.b.out->Bytes().size();
  WriteFingering(*g.b.out, *g.page, *g.texts, members.data(), int(members.size()), fingerBox);
  if (Wrote(g, beforeFingers)) Rect(g, fingerBox[0], fingerBox[1], fingerBox[2], fingerBox[3]);
  const size_t beforeChord = g.b.out->Bytes().size();
  g.b.out->Chord(f);
  if (Wrote(g, beforeChord)) Rect(g, box[0], box[1], box[2], box[3], confidence);
  g.b.nothingEmitted = false;
  // 11. Each member's diagrams, then its texts.
  for (int m : members) {
    Diagrams(g, notes[m].x1, [&](int32_t* value, int* position) {
      return sthAttached(*g.page, m, value, kStartPass, position);
    });
    int position = 0;
    int32_t ref = 0;
    for (int tc; (tc = textAttached(*g.page, *g.texts, m, &ref, &position)) != -1;)
      TextItem(g, tc, ref, notes[m].x1, notes[m].voice);
  }
  // 12. A chord sounding with this one starts at once from the leftmost note.
  *carry = 0;
  if (result == 0) return -1;
  for (int k = 0; k < g.page->noteCount; ++k)
    if (notes[k].staveY == kSetAside) notes[k].staveY = 0;
  int next = -1, nextX = kFarRight;
  for (int k = 0; k < g.page->noteCount; ++k) {
    const note& c = notes[k];
    if (c.stave != N.stave || c.dodgy >= kLive || c.x1 >= nextX) continue;
    next = k, nextX = c.x1;
  }
  if (next >= 0) *carry = result;
  return next;
}

void RestStartAttachments(GroupBuild& g, int k) {
  const symbol& s = g.page->symbols[k];
  int position = 0;
  int32_t value = 0;
  for (int code; (code = sthAttachedSymbol(*g.page, k, &value, kStartPass, &position)) != -1;) {
    if (code == 192) {
      TupletAttachment(g, value, s.x1, s.x2, s.refY - s.gap, s.refY);
    } else if (code >= 208 && code <= 215) {
      MakeFloatingSymbol(g, code, value, s.items[position - 1]);
    }
  }
}

void RestDiagramsAndTexts(GroupBuild& g, int k) {
  const symbol& s = g.page->symbols[k];
  Diagrams(g, s.x1, [&](int32_t* value, int* position) {
    return sthAttachedSymbol(*g.page, k, value, kStartPass, position);
  });
  int position = 0;
  int32_t ref = 0;
  for (int code; (code = textAttachedSymbol(*g.page, *g.texts, k, &ref, &position)) != -1;) {
    if (code == 16 || code == 17 || code == 25 || code == 26 || code == 27)
      TextItem(g, code, ref, s.x1, 0);
  }
}

bool WritePageTexts(PageTexts& texts, double toPoint2mm, readscanattr* page) {
  const int version = CurrentScoreVersion.load();
  if (!MoreManMemT(0, 80 * texts.shortCount + 600 * texts.longCount)) return false;
  itemcodec::ItemEncoder out(version);
  auto subtypeOf = [](int type) {
    switch (type) {
      case 1: return int(kMiscTitle);
      case 2: return int(kMiscComposer);
      case 3: return int(kMiscLyricist);
      case 4: return int(kMiscCopyright);
      case 17: return int(kMiscSubtitle);
      case 18: return int(kMiscPageText);
      default: return -1;
    }
  };
  auto one = [&](const char16_t* chars, int units, uint16_t& type, int left, int right, int top,
                 int bottom, int baseline) {
    const int subtype = subtypeOf(type);
    if (subtype < 0) return;
    std::u16string text = ItemText(chars, units, version);
    // Cut to what the length field holds: 224 characters before version 3,
    // 65,520 bytes from it.
    const size_t most = version < 3 ? 224 : 32760;
    if (text.size() > most) text.resize(most);
    const size_t before = out.Bytes().size();
    out.AbsoluteText(subtype, {Clamp(int(left * toPoint2mm), 0, 0xFFFF),
                               Clamp(int(baseline * toPoint2mm), 0, 0xFFFF), text});
    if (!out.Ok()) out.ClearFault();
    if (out.Bytes().size() == before) return;
    type = kTextUsed;
    AddObjectRect(page, left, right, top, bottom);
  };
  for (int k = 0; texts.shorts && k < texts.shortCount; ++k) {
    text16& t = texts.shorts[k];
    one(t.text, 16, t.type, t.left, t.right, t.top, t.bottom, t.baseline);
  }
  for (int k = 0; texts.longs && k < texts.longCount; ++k) {
    text256& t = texts.longs[k];
    one(t.text, 160, t.type, t.left, t.right, t.top, t.bottom, t.baseline);
  }
  return AppendItemsT(0, out.Bytes());
}

}  // namespace pagebuild

// Items to bytes and back; see ItemCodec.h for the layouts.
#include "document/ItemCodec.h"

#include <algorithm>

namespace itemcodec {

namespace {

// Keeps the low eight bits only. Callers check the range with Fits first, or pass a wider value on
// purpose to write its low byte.
uint8_t B(long v) { return static_cast<uint8_t>(v & 0xFF); }

// Sign-and-magnitude 15-bit value, sign in bit 15 (hairpin x values).
int Value15(const uint8_t* p) {
  int mag = p[0] | ((p[1] & 0x7F) << 8);
  return (p[1] & 0x80) ? -mag : mag;
}

// Hairpin y: magnitude 0-127 with bit 7 set for + (above the middle line).
int HairpinY(uint8_t b) { return (b & 0x80) ? (b & 0x7F) : -(b & 0x7F); }

// The payload of a misc block of subtype `want` (any subtype for -1).
bool Payload(const uint8_t* item, int32_t available, int version, int want,
             std::vector<uint8_t>* payload) {
  int subtype = 0;
  if (!DecodeMisc(item, available, version, &subtype, payload)) return false;
  return want < 0 || subtype == want;
}

}  // namespace

// Position 20 with accidental 2 gives 20 | 64 = 0x54. Test for -1 before narrowing the result to a
// byte, since it would become 0xFF, which is a valid note byte (31 and 7).
int NoteByteOf(int position, int accidental) {
  if (position < 0 || position > 31 || accidental < 0 || accidental > 7) return -1;
  return position | (accidental << 5);
}

int TabNoteByteOf(int fret, int string) { return NoteByteOf(fret, string); }

void SplitNoteByte(uint8_t byte, int* low, int* high) {
  *low = byte & 31;
  *high = byte >> 5;
}

// -5 becomes 0x85. As with note bytes, -1 must be caught before narrowing: 0xFF reads back as
// -127.
int RelByteOf(int value) {
  int mag = value < 0 ? -value : value;
  if (mag > 127) return -1;
  return mag | (value < 0 ? 0x80 : 0);
}

int RelativeValue(uint8_t byte) { return (byte & 0x80) ? -(byte & 0x7F) : (byte & 0x7F); }

ItemEncoder::ItemEncoder(int version) : m_Version(version) {}

void ItemEncoder::ClearFault() {
  m_Failed = false;
  m_Fault = EncodeFault();
}

// Only the first misfit is recorded, so the order of the checks in a method decides which field is
// named. The callers test their own result and not m_Failed, so good items after a failure are
// still written and the stream merely lacks the refused one.
bool ItemEncoder::Fits(long value, long lo, long hi, const char* field) {
  if (value >= lo && value <= hi) return true;
  if (!m_Failed) {
    m_Failed = true;
    m_Fault.field = field;
    m_Fault.value = value;
  }
  return false;
}

bool ItemEncoder::Relative(int value, uint8_t* byte) {
  // The magnitude is checked, so a fault for -200 reports the value 200.
  if (!Fits(value < 0 ? -long(value) : value, 0, 127, "relative offset")) return false;
  *byte = B(RelByteOf(value));
  return true;
}

void ItemEncoder::Put(const std::vector<uint8_t>& item) {
  // The offset is taken before the bytes are appended, so it is the start of the new item.
  m_Last = static_cast<int32_t>(m_Bytes.size());
  m_Bytes.insert(m_Bytes.end(), item.begin(), item.end());
}

// From version 3 on U+266D is written as 6D 26. On failure `out` may already hold part of the
// text, so the callers must drop it.
bool ItemEncoder::TextBytes(const std::u16string& text, std::vector<uint8_t>& out) {
  for (char16_t c : text) {
    if (m_Version < 3) {
      if (!Fits(c, 0, 255, "8-bit text character")) return false;
      out.push_back(B(c));
    } else {
      out.push_back(B(c));
      out.push_back(B(c >> 8));
    }
  }
  return true;
}

ItemEncoder& ItemEncoder::Barline(int code) {
  if (Fits(code, 0, 31, "barline code")) Put({B(code << 3)});
  return *this;
}

ItemEncoder& ItemEncoder::Clef(const ClefFields& f) {
  bool ok = Fits(f.type, 0, 15, "clef type");
  ok = Fits(f.octave, 0, 7, "octave code") && ok;
  // The type takes bits 3-6 of byte 0, which leaves bit 7 clear.
  if (ok) Put({B(kItemClef | (f.type << 3)), B(f.octave)});
  return *this;
}

ItemEncoder& ItemEncoder::KeySig(const KeySigFields& f) {
  if (Fits(f.count, 0, 7, "key count"))
    Put({B(kItemKeySig | (f.sharps ? 8 : 0) | (f.count << 4) | (f.hidden ? 0x80 : 0))});
  return *this;
}

ItemEncoder& ItemEncoder::TimeSig(const TimeSigFields& f) {
  bool ok = Fits(f.beats, 0, 31, "beats");
  // The flags share byte 1 with the beat code, so their low three bits must be empty or they would
  // change the code. Three beats with code 5 and flag 0x20 give 0x1B 0x25.
  ok = Fits(f.flags & 7, 0, 0, "time flags (low bits)") && ok;
  ok = Fits(f.beatCode, 0, 7, "beat code") && ok;
  ok = Fits(f.flags, 0, 0xF8, "time flags") && ok;
  if (ok) Put({B(kItemTimeSig | (f.beats << 3)), B(f.beatCode | f.flags)});
  return *this;
}

ItemEncoder& ItemEncoder::Chord(const ChordFields& f) {
  bool ok = Fits(static_cast<long>(f.notes.size()), 0, kMaxChordNotes, "note count");
  ok = Fits(f.duration, 0, 8, "duration") && ok;
  ok = Fits(f.dots, 0, 3, "dots") && ok;
  ok = Fits(f.crossStave, 0, 2, "cross-stave") && ok;
  ok = Fits(f.fermata, 0, 7, "fermata") && ok;
  ok = Fits(f.articulations, 0, 127, "articulations") && ok;
  ok = Fits(f.notehead, 0, 3, "notehead") && ok;
  ok = Fits(f.voice, 0, 3, "voice") && ok;
  if (!ok) return *this;
  // The fields are const, so a copy is sorted. The count was checked above and fits the five bits
  // over the kind.
  std::vector<uint8_t> notes = f.notes;
  if (!f.sorted) std::sort(notes.begin(), notes.end());
  std::vector<uint8_t> item{
      B(kItemChord | (static_cast<int>(notes.size()) << 3)),
      B((f.sameTime ? 1 : 0) | (f.duration << 2) | (f.dots << 6)),
      B((f.overlapMark ? 4 : 0) | (f.crossStave << 3) | (f.fermata << 5)),
      B(f.articulations | (f.small ? 0x80 : 0)),
      B(f.notehead | (f.grace ? 4 : 0) | (f.voice << 3) | (f.stemDown ? 0x20 : 0) |
        (f.beamed ? 0x40 : 0) | (f.beamStart ? 0x80 : 0))};
  item.insert(item.end(), notes.begin(), notes.end());
  Put(item);
  return *this;
}

// Works on bytes already written: it reads the kind and count from byte 0 of the last item, not
// from any ChordFields.
bool ItemEncoder::AddNote(uint8_t noteByte) {
  if (m_Last < 0 || (m_Bytes[static_cast<size_t>(m_Last)] & 7) != kItemChord) return false;
  int n = m_Bytes[static_cast<size_t>(m_Last)] >> 3;
  if (n >= kMaxChordNotes) return false;
  // The chord is the last item, so its notes end the stream.
  m_Bytes.push_back(0);
  uint8_t* base = m_Bytes.data();
  // One spare byte was appended above, so `end` marks the old end of the stream and the buffer
  // reaches one byte further, which is the room InsertChordNote gets. The pointers are taken after
  // push_back because it may move the storage.
  uint8_t* end = base + m_Bytes.size() - 1;
  return InsertChordNote(base + m_Last, end, base + m_Bytes.size(), noteByte);
}

ItemEncoder& ItemEncoder::Rest(const RestFields& f) {
  // The flag matters for a decoded multi-bar rest of 0 bars: it fails the bar check here and does
  // not turn into a normal rest.
  if (f.bars != 0 || f.multiBar) {
    bool ok = Fits(f.bars, 1, 1023, "bar count");
    ok = Fits(f.voice, 0, 3, "voice") && ok;
    // The ten bits of the bar count are split four and six. For 100 bars in voice 1, 100 & 15 = 4
    // gives 0x4D and 100 >> 4 = 6 gives 0x46.
    if (ok) Put({B(kItemRest | 8 | ((f.bars & 15) << 4)), B((f.bars >> 4) | (f.voice << 6))});
    return *this;
  }
  bool ok = Fits(f.duration, 0, 7, "rest duration");
  ok = Fits(f.dots, 0, 3, "dots") && ok;
  ok = Fits(f.voice, 0, 3, "voice") && ok;
  if (ok)
    Put({B(kItemRest | (f.duration << 4) | (f.sameTime ? 0x80 : 0)),
         B(f.dots | (f.hidden ? 0x20 : 0) | (f.voice << 6))});
  return *this;
}

ItemEncoder& ItemEncoder::Group(const GroupFields& f) {
  bool ok = Fits(f.type, 0, 15, "group type");
  ok = Fits(f.length, 0, 0x3FFF, "group length") && ok;
  ok = Fits(f.voice, 0, 3, "voice") && ok;
  if (ok)
    Put({B(kItemGroup | (f.type << 3) | 0x80), B(f.length), B((f.length >> 8) | (f.voice << 6)),
         f.byte3, f.byte4});
  return *this;
}

// All payload writers of this class end here, so the length limit and the version's framing are
// applied in one place. A text that is too long fails here, after its offsets have been accepted.
ItemEncoder& ItemEncoder::Misc(int subtype, const std::vector<uint8_t>& payload) {
  long len = static_cast<long>(payload.size());
  bool ok = Fits(len, 0, m_Version < 3 ? kMaxMiscPayloadV2 : kMaxMiscPayloadV3,
                 "misc payload length");
  ok = Fits(subtype, 0, 31, "misc subtype") && ok;
  if (!ok) return *this;
  std::vector<uint8_t> item{B(kItemMisc | (subtype << 3)), B(len)};
  // The length is stored low byte first; its second byte exists from version 3 on, and the decoder
  // must be given the same version to find the payload.
  if (m_Version >= 3) item.push_back(B(len >> 8));
  item.insert(item.end(), payload.begin(), payload.end());
  Put(item);
  return *this;
}

ItemEncoder& ItemEncoder::RelativeText(int subtype, const RelativeTextFields& f) {
  uint8_t x = 0, y = 0;
  bool ok = Relative(f.x, &x);
  ok = Relative(f.y, &y) && ok;
  std::vector<uint8_t> p{B(x), B(y)};
  // The text is converted only when both offsets fit, and Misc is reached only with a complete
  // payload.
  if (ok && TextBytes(f.text, p)) Misc(subtype, p);
  return *this;
}

ItemEncoder& ItemEncoder::AbsoluteText(int subtype, const AbsoluteTextFields& f) {
  bool ok = Fits(f.x, 0, 0xFFFF, "x");
  ok = Fits(f.y, 0, 0xFFFF, "y") && ok;
  std::vector<uint8_t> p{B(f.x), B(f.x >> 8), B(f.y), B(f.y >> 8)};
  if (ok && TextBytes(f.text, p)) Misc(subtype, p);
  return *this;
}

ItemEncoder& ItemEncoder::Ending(const EndingFields& f) {
  uint8_t x = 0, y = 0;
  bool ok = Relative(f.x, &x);
  ok = Relative(f.y, &y) && ok;
  ok = Fits(f.bars, 0, 255, "ending bars") && ok;
  std::vector<uint8_t> p{B(x), B(y), B(f.bars)};
  if (ok && TextBytes(f.text, p)) Misc(kMiscEnding, p);
  return *this;
}

ItemEncoder& ItemEncoder::StavePosition(const StavePositionFields& f) {
  bool ok = Fits(f.x, 0, 0xFFFF, "x");
  ok = Fits(f.y, 0, 0xFFFF, "y") && ok;
  if (ok) Misc(kMiscStavePosition, {B(f.x), B(f.x >> 8), B(f.y), B(f.y >> 8)});
  return *this;
}

ItemEncoder& ItemEncoder::Fingering(const FingeringFields& f) {
  bool ok = Fits(static_cast<long>(f.fingers.size()), 0, 10, "finger count");
  std::vector<uint8_t> p(5, 0);
  // The count check stands in `ok`, so more than ten fingers never enter the loop and i / 2 stays
  // within the five bytes. The first finger of each pair takes the low half: 1, 3, 5 give 31 05 00
  // 00 00.
  for (size_t i = 0; ok && i < f.fingers.size(); ++i) {
    int v = f.fingers[i];
    ok = Fits(v, 0, 15, "finger");
    p[i / 2] = B(p[i / 2] | (i % 2 ? v << 4 : v));
  }
  if (ok) Misc(kMiscFingering, p);
  return *this;
}

ItemEncoder& ItemEncoder::Hairpin(int subtype, const HairpinFields& f) {
  // Signs are split off before the checks because each coordinate is stored as a magnitude and a
  // sign bit, so a fault names the magnitude.
  int startMag = f.startX < 0 ? -f.startX : f.startX;
  int startY = f.startY < 0 ? -f.startY : f.startY;
  int endY = f.endY < 0 ? -f.endY : f.endY;
  bool ok = Fits(subtype, kMiscCrescendo, kMiscDiminuendo, "hairpin subtype");
  ok = Fits(startMag, 0, 0x7FFF, "hairpin start x") && ok;
  ok = Fits(startY, 0, 127, "start y") && ok;
  ok = Fits(f.extent, 0, 0x7FFF, "extent") && ok;
  ok = Fits(endY, 0, 127, "end y") && ok;
  ok = Fits(f.opening, 0, 255, "opening") && ok;
  if (ok)
    Misc(subtype, {B(startMag), B((startMag >> 8) | (f.startX < 0 ? 0x80 : 0)),
                   B(startY | (f.startY > 0 ? 0x80 : 0)), B(f.extent), B(f.extent >> 8),
                   B(endY | (f.endY > 0 ? 0x80 : 0)), B(f.opening)});
  return *this;
}

ItemEncoder& ItemEncoder::ChordDiagram(const ChordDiagramFields& f) {
  bool ok = true;
  for (int i = 0; i < 6; ++i) ok = Fits(f.strings[i], 0, 7, "string value") && ok;
  uint8_t x = 0, y = 0;
  ok = Relative(f.x, &x) && ok;
  ok = Relative(f.y, &y) && ok;
  ok = Fits(f.baseFret, 0, 15, "base fret") && ok;
  ok = Fits(f.type, 0, 63, "chord type") && ok;
  ok = Fits(f.root, 0, 16, "root") && ok;
  ok = Fits(f.bass, 0, 16, "bass") && ok;
  if (!ok) return *this;
  const int* s = f.strings;
  Misc(kMiscChordDiagram,
       {B(x), B(y),
        B((f.grid ? 1 : 0) | (f.name ? 2 : 0) | (f.baseFret << 2) | ((s[0] & 3) << 6)),
        B((s[0] >> 2) | (s[1] << 1) | (s[2] << 4) | ((s[3] & 1) << 7)),
        B((s[3] >> 1) | (s[4] << 2) | (s[5] << 5)), B(f.root | ((f.type & 7) << 5)),
        B((f.type >> 3) | (f.bass << 3))});
  return *this;
}

// The run counts as one item: LastItem gives its first byte even if the bytes hold several items.
// Nothing is checked.
ItemEncoder& ItemEncoder::Raw(const std::vector<uint8_t>& bytes) {
  Put(bytes);
  return *this;
}

bool ItemEncoder::InsertAt(int32_t at, const ItemEncoder& items) {
  if (!items.Ok() || at < 0 || size_t(at) > m_Bytes.size()) return false;
  m_Bytes.insert(m_Bytes.begin() + at, items.m_Bytes.begin(), items.m_Bytes.end());
  // An insertion at or before the last item moves that item, so its offset moves along by the same
  // number of bytes.
  if (m_Last >= at) m_Last += int32_t(items.m_Bytes.size());
  return true;
}

bool ItemEncoder::ReplaceAt(int32_t at, const ItemEncoder& item) {
  const size_t n = item.m_Bytes.size();
  if (!item.Ok() || at < 0 || size_t(at) + n > m_Bytes.size()) return false;
  // The new bytes must cover exactly one existing item. With equal lengths the items behind it and
  // m_Last keep their offsets.
  if (ItemLengthAt(m_Bytes.data(), int32_t(m_Bytes.size()), at, m_Version) != int32_t(n))
    return false;
  std::copy(item.m_Bytes.begin(), item.m_Bytes.end(), m_Bytes.begin() + at);
  return true;
}

bool DecodeBarline(const uint8_t* item, int32_t available, int* code) {
  if (available < 1 || ItemKindOf(item[0]) != kItemBarline) return false;
  *code = item[0] >> 3;
  return true;
}

bool DecodeClef(const uint8_t* item, int32_t available, ClefFields* out) {
  // The length test comes first so that byte 0 is not read from an empty range; the other decoders
  // keep this order too.
  if (available < 2 || ItemKindOf(item[0]) != kItemClef) return false;
  out->type = (item[0] >> 3) & 15;
  // The whole byte is handed out, so a stream can give a code above 7, which the encoder would
  // refuse.
  out->octave = item[1];
  return true;
}

bool DecodeKeySig(const uint8_t* item, int32_t available, KeySigFields* out) {
  if (available < 1 || ItemKindOf(item[0]) != kItemKeySig) return false;
  out->sharps = (item[0] & 8) != 0;
  out->count = (item[0] >> 4) & 7;
  out->hidden = (item[0] & 0x80) != 0;
  return true;
}

bool DecodeTimeSig(const uint8_t* item, int32_t available, TimeSigFields* out) {
  if (available < 2 || ItemKindOf(item[0]) != kItemTimeSig) return false;
  out->beats = item[0] >> 3;
  out->beatCode = item[1] & 7;
  out->flags = item[1] & 0xF8;
  return true;
}

bool DecodeChord(const uint8_t* item, int32_t available, ChordFields* out) {
  if (available < 5 || ItemKindOf(item[0]) != kItemChord) return false;
  int n = item[0] >> 3;
  // The count comes from the item itself, so the length is tested again with the notes before they
  // are copied. The fields are written only after both tests.
  if (available < 5 + n) return false;
  out->notes.assign(item + 5, item + 5 + n);
  out->sameTime = (item[1] & 1) != 0;
  // Four bits are read, so codes 9-15 can come back from a stream although the encoder accepts 0-8
  // only.
  out->duration = (item[1] >> 2) & 15;
  out->dots = item[1] >> 6;
  out->overlapMark = (item[2] & 4) != 0;
  out->crossStave = (item[2] >> 3) & 3;
  out->fermata = item[2] >> 5;
  out->articulations = item[3] & 0x7F;
  out->small = (item[3] & 0x80) != 0;
  out->notehead = item[4] & 3;
  out->grace = (item[4] & 4) != 0;
  out->voice = (item[4] >> 3) & 3;
  out->stemDown = (item[4] & 0x20) != 0;
  out->beamed = (item[4] & 0x40) != 0;
  out->beamStart = (item[4] & 0x80) != 0;
  return true;
}

bool DecodeRest(const uint8_t* item, int32_t available, RestFields* out) {
  if (available < 2 || ItemKindOf(item[0]) != kItemRest) return false;
  *out = RestFields();
  out->voice = item[1] >> 6;
  // Bit 3 decides how the remaining bits are read. For 4D 46 the count is 4 | (6 << 4) = 100 and
  // the voice is 1; the fields a multi-bar rest lacks keep their defaults from the reset above.
  if (item[0] & 8) {
    out->multiBar = true;
    out->bars = ((item[0] >> 4) & 15) | ((item[1] & 0x3F) << 4);
    return true;
  }
  out->duration = (item[0] >> 4) & 7;
  out->sameTime = (item[0] & 0x80) != 0;
  out->dots = item[1] & 3;
  out->hidden = (item[1] & 0x20) != 0;
  return true;
}

bool DecodeGroup(const uint8_t* item, int32_t available, GroupFields* out) {
  if (available < 5 || ItemKindOf(item[0]) != kItemGroup) return false;
  out->type = (item[0] >> 3) & 15;
  // The mask removes the voice from byte 2: 2C 81 gives 0x2C | 0x100 = 300, and the shift below
  // gives voice 2.
  out->length = item[1] | ((item[2] & 0x3F) << 8);
  out->voice = item[2] >> 6;
  out->byte3 = item[3];
  out->byte4 = item[4];
  return true;
}

bool DecodeMisc(const uint8_t* item, int32_t available, int version, int* subtype,
                std::vector<uint8_t>* payload) {
  const int head = MiscHeaderSize(version);
  if (available < head || ItemKindOf(item[0]) != kItemMisc) return false;
  int32_t len = version < 3 ? item[1] : item[1] | (item[2] << 8);
  // The stored length is compared with the bytes left after the header, so a block cut short gives
  // false and both outputs stay as they were.
  if (len > available - head) return false;
  *subtype = item[0] >> 3;
  payload->assign(item + head, item + head + len);
  return true;
}

std::u16string DecodeText(const uint8_t* bytes, int32_t count, int version) {
  std::u16string text;
  if (version < 3) {
    for (int32_t i = 0; i < count; ++i) text += char16_t(bytes[i]);
  } else {
    // An odd byte at the end is dropped: five bytes give two units.
    for (int32_t i = 0; i + 1 < count; i += 2) text += char16_t(bytes[i] | (bytes[i + 1] << 8));
  }
  return text;
}

bool DecodeRelativeText(const uint8_t* item, int32_t available, int version,
                        RelativeTextFields* out) {
  std::vector<uint8_t> p;
  // With -1 any subtype is accepted, as several share this layout; the caller has to pick this
  // reader by the subtype. The size test ensures the two offset bytes, and a text of no bytes is
  // valid.
  if (!Payload(item, available, version, -1, &p) || p.size() < 2) return false;
  out->x = RelativeValue(p[0]);
  out->y = RelativeValue(p[1]);
  out->text = DecodeText(p.data() + 2, static_cast<int32_t>(p.size()) - 2, version);
  return true;
}

bool DecodeAbsoluteText(const uint8_t* item, int32_t available, int version,
                        AbsoluteTextFields* out) {
  std::vector<uint8_t> p;
  // Here too the subtype is left to the caller, and four offset bytes must be present before the
  // text.
  if (!Payload(item, available, version, -1, &p) || p.size() < 4) return false;
  out->x = p[0] | (p[1] << 8);
  out->y = p[2] | (p[3] << 8);
  out->text = DecodeText(p.data() + 4, static_cast<int32_t>(p.size()) - 4, version);
  return true;
}

bool DecodeEnding(const uint8_t* item, int32_t available, int version, EndingFields* out) {
  std::vector<uint8_t> p;
  if (!Payload(item, available, version, kMiscEnding, &p) || p.size() < 3) return false;
  out->x = RelativeValue(p[0]);
  out->y = RelativeValue(p[1]);
  out->bars = p[2];
  out->text = DecodeText(p.data() + 3, static_cast<int32_t>(p.size()) - 3, version);
  return true;
}

bool DecodeStavePosition(const uint8_t* item, int32_t available, int version,
                         StavePositionFields* out) {
  std::vector<uint8_t> p;
  if (!Payload(item, available, version, kMiscStavePosition, &p) || p.size() < 4) return false;
  out->x = p[0] | (p[1] << 8);
  out->y = p[2] | (p[3] << 8);
  return true;
}

bool DecodeFingering(const uint8_t* item, int32_t available, int version, FingeringFields* out) {
  std::vector<uint8_t> p;
  if (!Payload(item, available, version, kMiscFingering, &p) || p.size() < 5) return false;
  out->fingers.clear();
  // Even places are the low halves and odd ones the high halves, so 31 gives 1 and then 3. The
  // number of fingers written is not stored, so unused places come back as 0.
  for (int i = 0; i < 10; ++i) out->fingers.push_back(i % 2 ? p[i / 2] >> 4 : p[i / 2] & 15);
  return true;
}

bool DecodeHairpin(const uint8_t* item, int32_t available, int version, HairpinFields* out) {
  std::vector<uint8_t> p;
  int subtype = 0;
  // DecodeMisc is called directly because Payload can test for one subtype only and two are valid
  // here. The subtype is not passed on, so the caller reads it from the item to tell the two
  // apart.
  if (!DecodeMisc(item, available, version, &subtype, &p) || p.size() < 7) return false;
  if (subtype != kMiscCrescendo && subtype != kMiscDiminuendo) return false;
  out->startX = Value15(p.data());
  out->startY = HairpinY(p[2]);
  out->extent = Value15(p.data() + 3);
  out->endY = HairpinY(p[5]);
  out->opening = p[6];
  return true;
}

bool DecodeChordDiagram(const uint8_t* item, int32_t available, int version,
                        ChordDiagramFields* out) {
  std::vector<uint8_t> p;
  if (!Payload(item, available, version, kMiscChordDiagram, &p) || p.size() < 7) return false;
  DecodeChordDiagramPayload(p.data(), out);
  return true;
}

// The caller must guarantee seven readable bytes, since nothing is checked here.
void DecodeChordDiagramPayload(const uint8_t* p, ChordDiagramFields* out) {
  out->x = RelativeValue(p[0]);
  out->y = RelativeValue(p[1]);
  out->grid = (p[2] & 1) != 0;
  out->name = (p[2] & 2) != 0;
  out->baseFret = (p[2] >> 2) & 15;
  // Joining bytes 2-4 into one number lets the strings that cross byte borders be read alike:
  // string i starts at bit 6 + 3 * i, so string 3 is bits 15-17.
  const uint32_t bits = p[2] | (p[3] << 8) | (uint32_t(p[4]) << 16);
  for (int i = 0; i < 6; ++i) out->strings[i] = int((bits >> (6 + 3 * i)) & 7);
  out->root = p[5] & 31;
  // The low three bits of the type are on top of byte 5 and the high three at the bottom of byte
  // 6: A4 11 gives 5 | (1 << 3) = 13.
  out->type = (p[5] >> 5) | ((p[6] & 7) << 3);
  out->bass = p[6] >> 3;
}

}  // namespace itemcodec

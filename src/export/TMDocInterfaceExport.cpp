// The item decoder's members that build export values (durations, time
// signatures, spelled tablature pitches, chord-symbol names) or measure
// ahead with a read-ahead reader.
#include "export/TMDocInterfaceExport.h"

#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"
#include "export/BeatCounter.h"
#include "export/ChordSymbol.h"
#include "export/NoteDef.h"
#include "export/TMReaderReadAhead.h"

namespace {

bool IsTabSlot(int slot) { return slot >= 0 && slot < kPageSlots && TabStave[slot] != 0; }
// A slot out of range counts as a normal stave of five lines.
int LinesOfSlot(int slot) { return slot >= 0 && slot < kPageSlots ? StaveNumLines[slot] : 5; }

// Note byte n of a chord item.
uint8_t NoteByte(const uint8_t* item, int n) {
  // An index beyond the chord's notes throws instead of reading past them.
  itemcodec::ChordFields f = TMDocInterface::ReadChordFields(item);
  NIFF_ASSERT(n >= 0 && static_cast<size_t>(n) < f.notes.size(), NiffConsistencyError(),
              "note index");
  return f.notes[static_cast<size_t>(n)];
}

// Open-string pitches in semitones above C of octave 1.
const int kGuitarStrings[6] = {16, 21, 26, 31, 35, 40};
// The string number is the index, lowest string first. Each bass string lies 12 semitones below
// the guitar string of the same index, as 4 does below 16.
const int kBassStrings[4] = {4, 9, 14, 19};

}  // namespace

// When `skip` comes back true, `sig` is left as the caller passed it; `hidden` is set in either
// case.
void TMDocInterfaceExport::ReadTimeSig(const uint8_t* item, bool& skip, FileExporting::CTimeSig& sig,
                                 bool& hidden) {
  itemcodec::TimeSigFields f = ReadTimeSigFields(item);
  int beats = f.beats;
  int code = f.beatCode;
  skip = (f.flags & 0x80) != 0;
  hidden = (f.flags & 0x08) != 0;
  // A placeholder's numbers mean nothing; a zero beat count is not a time
  // signature either, so neither replaces the one in force.
  if (skip || beats == 0) {
    skip = true;
    return;
  }
  sig.Set(beats, GetDenominatorFromTallowmereBeatType(code), (f.flags & 0x20) != 0);
}

// Each dot adds half of what was added before: a quarter with two dots is 1/4 + 1/8 + 1/16 = 7/16.
// A code without a denominator throws before a fraction is made from it.
CBeatCounter TMDocInterfaceExport::GetDuration(int code, int dots) {
  int n = GetNumeratorFromTallowmereBeatType(code);
  int d = GetDenominatorFromTallowmereBeatType(code);
  NIFF_ASSERT(d != 0, NiffConsistencyError(), "duration code");
  CBeatCounter duration(n, d);
  CBeatCounter added = duration;
  for (int i = 0; i < dots; ++i) {
    added = added / 2;
    duration = duration + added;
  }
  return duration;
}

void TMDocInterfaceExport::ReadRest(const uint8_t* item, int& voice, CBeatCounter& duration,
                              uint8_t& shape, int& dots, bool& sameTime,
                              const FileExporting::CTimeSig& timeSig, int& bars) {
  itemcodec::RestFields f = ReadRestFields(item);
  voice = f.voice;
  // For a multi-bar rest `duration` is a single bar of the signature in force, and `bars` tells
  // how many there are. An ordinary rest answers 0 bars.
  if (f.multiBar) {
    bars = f.bars;
    dots = 0;
    sameTime = false;
    shape = 12;
    duration = CBeatCounter(timeSig.GetNumerator(), timeSig.GetDenominator());
    return;
  }
  dots = f.dots;
  sameTime = f.sameTime;
  bars = 0;
  int code = f.duration;
  // In 3/4 an undotted rest of code 7 lasts the whole bar, 3/4, instead of the value its code
  // stands for. Under other signatures, or with dots, the code decides.
  if (code == 7 && dots == 0 && timeSig == FileExporting::CTimeSig(3, 4)) {
    shape = 2;
    duration = CBeatCounter(3, 4);
    return;
  }
  shape = GetNiffRestShapeFromTallowmereBeatType(code);
  duration = GetDuration(code, dots);
}

void TMDocInterfaceExport::ReadNoteBlock(const uint8_t* item, int, int& voice, CBeatCounter& duration,
                                   uint8_t& shape, int& code, int& dots, int& count,
                                   bool& sameTime, bool& stemDown, bool& small, bool& grace) {
  itemcodec::ChordFields f = ReadChordFields(item);
  voice = f.voice;
  count = static_cast<int>(f.notes.size());
  code = f.duration;
  sameTime = f.sameTime;
  dots = f.dots;
  stemDown = f.stemDown;
  int style = f.notehead;
  grace = f.grace;
  small = f.small;
  // Code and style are checked before they are used to choose the notehead shape and the duration.
  NIFF_ASSERT(code <= 8, NiffConsistencyError(), "duration code");
  NIFF_ASSERT(style <= 2, NiffConsistencyError(), "notehead style");
  shape = GetNiffNoteheadShapeFromTallowmereBeatType(code, style);
  duration = GetDuration(code, dots);
}

// Without `beamCount` the two flags come straight from the item. With it, a beam start is measured
// by a read-ahead, and a beam of fewer than two notes is reported as no beam at all.
void TMDocInterfaceExport::ReadBeam(const uint8_t* item, int slot, int voice, const CTMReader& reader,
                              bool& beamStart, bool& beamed, uint8_t* beamCount) {
  itemcodec::ChordFields f = ReadChordFields(item);
  beamed = f.beamed;
  beamStart = f.beamed && f.beamStart;
  if (!beamCount) return;
  *beamCount = 0;
  if (!beamStart) return;
  CTMReaderBeam beam;
  // The read-ahead works on its own reader, which takes over the caller's state and is then set to
  // this item; the caller's reader is const and stays where it is. The other read-aheads here
  // follow the same order.
  beam.InheritState(reader);
  beam.SetFirstBlock(item, slot);
  *beamCount = beam.GetBeamLength(voice < 0 ? 0 : voice);
  if (*beamCount < 2) beamStart = beamed = false;
}

void TMDocInterfaceExport::ReadNotehead(const uint8_t* item, int slot, int n, int voice,
                                  const CTMReader& reader, int8_t& line, uint8_t shapes[2],
                                  uint8_t* tied) {
  NIFF_ASSERT(!IsTabSlot(slot), NiffConsistencyError(), "notehead on a tab stave");
  int position = 0, accidental = 0;
  itemcodec::SplitNoteByte(NoteByte(item, n), &position, &accidental);
  line = static_cast<int8_t>(position - 12);
  GetNiffAccidentalShapesFromTallowmereAccidentalType(accidental, shapes);
  // Passing null for `tied` saves the read-ahead that the tie test needs.
  if (tied) *tied = CanNoteBeTied(item, slot, line, voice, reader) ? 1 : 0;
}

// Turns fret and string into a staff line and accidental shapes by way of the interval from the
// base note to the sounding one.
void TMDocInterfaceExport::GetGuitarNotePitch(int8_t& line, uint8_t shapes[2], int fret, int string,
                                        bool bass, bool cap) {
  NIFF_ASSERT(string >= 0 && string < (bass ? 4 : 6), NiffConsistencyError(), "tab string");
  // Fret 3 on guitar string 1 gives 21 + 3 = 24, two octaves above the base C.
  int semitone = fret + (bass ? kBassStrings[string] : kGuitarStrings[string]);
  CNoteDef note(0, semitone, 1, true);
  note.MakeValidKeynote();
  CInterval interval = CNoteDef(0, 0).GetIntervalTo(note);
  int l = interval.GetNoteCount() + 1;
  NIFF_ASSERT(l >= 3 && l <= 43, NiffConsistencyError(), "tab pitch out of range");
  // With `cap`, values from 32 to 43 all become 31, so the line never exceeds 31 - 12 = 19. The
  // accidental is still that of the uncapped pitch.
  if (cap && l >= 32) l = 31;
  line = static_cast<int8_t>(l - 12);
  GetNiffAccidentalShapesFromNoteDef(shapes, interval.GetAccidental());
}

void TMDocInterfaceExport::ReadGuitarTabNotehead(const uint8_t* item, int slot, int n, int voice,
                                           const CTMReader& reader, int8_t& line,
                                           uint8_t shapes[2], uint8_t& fret, uint8_t& string,
                                           uint8_t* tied, bool cap) {
  NIFF_ASSERT(IsTabSlot(slot), NiffConsistencyError(), "tab notehead on a normal stave");
  int f = 0, s = 0;
  // On a tab stave the two parts of the note byte are fret and string, where a normal stave has
  // position and accidental.
  itemcodec::SplitNoteByte(NoteByte(item, n), &f, &s);
  fret = static_cast<uint8_t>(f);
  string = static_cast<uint8_t>(s);
  // Four stave lines select the bass tuning; any other number selects the guitar's.
  GetGuitarNotePitch(line, shapes, fret, string, LinesOfSlot(slot) == 4, cap);
  // The tie test gets the string in place of a staff line, so CanNoteBeTied's `line` means a
  // string on tab staves.
  if (tied) *tied = CanNoteBeTied(item, slot, string, voice, reader) ? 1 : 0;
}

// `heads` must have room for `count` entries. Index i matches note byte i only until SortNotes
// reorders them at the end, so everything read by index has to be filled in before that.
void TMDocInterfaceExport::ReadAllNoteheads(const uint8_t* item, int slot, int count, int voice,
                                      const CTMReader& reader, NiffNotehead* heads,
                                      bool tieCheck) {
  bool tab = IsTabSlot(slot);
  for (int i = 0; i < count; ++i) {
    NiffNotehead& h = heads[i];
    uint8_t tied = 0;
    if (tab) {
      uint8_t fret = 0, string = 0;
      ReadGuitarTabNotehead(item, slot, i, voice, reader, h.line, h.shapes, fret, string,
                            tieCheck ? &tied : nullptr, true);
      h.fret = fret;
      h.string = static_cast<int8_t>(string);
    } else {
      ReadNotehead(item, slot, i, voice, reader, h.line, h.shapes, tieCheck ? &tied : nullptr);
      h.fret = 0;
      // A string of -1 marks a head from a normal stave, since 0 is a valid string.
      h.string = -1;
    }
    h.tied = tied;
  }
  SortNotes(heads, count);
}

int TMDocInterfaceExport::GetGuitarNotePitchInMidiUnits(const uint8_t* item, int slot, int n) {
  // A reader without any state is enough here: it is only used for the tie test, which the null
  // `tied` turns off.
  CTMReader fresh;
  int8_t line = 0;
  uint8_t shapes[2] = {0, 0};
  uint8_t fret = 0, string = 0;
  ReadGuitarTabNotehead(item, slot, n, 0, fresh, line, shapes, fret, string, nullptr, true);
  CNoteDef note;
  note.SetFromTMDocValues(line + 18, GetTallowmereAccidentalTypeFromNiffAccidentalShapes(shapes));
  return note.GetInSemitones() + 12;
}

CBeatCounter TMDocInterfaceExport::GetNextNoteLogicalDuration(const uint8_t* item, int slot,
                                                        const CTMReader& reader) {
  CTMReaderNextNote next;
  next.InheritState(reader);
  next.SetFirstBlock(item, slot);
  return next.GetNextNoteLogicalDuration();
}

void TMDocInterfaceExport::ReadSlur(const uint8_t* item, int slot, const CTMReader& reader,
                              CBeatCounter& length, int& voice, bool addNext, bool measure) {
  itemcodec::GroupFields f = ReadGroupFields(item);
  // Group lengths are stored in 128ths, so 32 is a quarter.
  length = CBeatCounter(f.length, 128);
  voice = f.voice;
  if (addNext) length = length + GetNextNoteLogicalDuration(item, slot, reader);
  if (measure) {
    CTMReaderSlur slur;
    slur.InheritState(reader);
    slur.SetFirstBlock(item, slot);
    // The measured duration replaces the stored one altogether, including what `addNext` added.
    length = slur.GetSlurDuration();
  }
}

void TMDocInterfaceExport::ReadTuplet(const uint8_t* item, int slot, const CTMReader& reader,
                                FileExporting::CTimeSig& ratio, CBeatCounter& length,
                                uint8_t& bracket, int& voice, bool& valid, uint8_t* noteCount) {
  itemcodec::GroupFields f = ReadGroupFields(item);
  // The low seven bits are the note count and the top bit picks the bracket: 131 gives 3 notes and
  // bracket 7.
  int notes = f.byte3 & 127;
  // A byte4 of 31 gives 128 / 32 = 4, so 3 notes make the ratio 3/4. From 128 up the division
  // gives 0, which the check below rejects.
  int value = 128 / (f.byte4 + 1);
  int span = f.length;
  // Checked before any fraction is made: a zero would be a zero denominator.
  if (notes == 0 || value == 0 || span == 0) {
    throw CNiffWriterError(ErrorNiffWriter_Class_Item, ErrorNiffWriter_Reason_ZeroTuplet);
  }
  ratio = FileExporting::CTimeSig(notes, value);
  length = CBeatCounter(span, 128);
  bracket = (f.byte3 & 128) ? 7 : 1;
  voice = f.voice;
  valid = true;
  // Only a caller that asks for the note count can get `valid` as false, when the read-ahead finds
  // no notes. Bad numbers throw before this point.
  if (noteCount) {
    CTMReaderTuplet tuplet;
    tuplet.InheritState(reader);
    tuplet.SetFirstBlock(item, slot);
    *noteCount = tuplet.GetTupletLength();
    if (*noteCount == 0) valid = false;
  }
}

bool TMDocInterfaceExport::CanNoteBeTied(const uint8_t* item, int slot, int line, int voice,
                                   const CTMReader& reader) {
  CTMReaderTie tie(line, voice);
  tie.InheritState(reader);
  tie.SetFirstBlock(item, slot);
  return tie.CanNoteBeTied();
}

void TMDocInterfaceExport::ReadHairpin(const uint8_t* item, CBeatCounter& length, int32_t& x1,
                                 int32_t& y1, int32_t& x2, int32_t& y2, int32_t& spread) {
  itemcodec::HairpinFields f;
  // The header and the payload together bound what the decoder may read from the item.
  int32_t available = GetMiscDataBlockOffset() + ReadTextBlockLength(item);
  // A payload too short for a hairpin reads as one of no size.
  if (!itemcodec::DecodeHairpin(item, available, CurrentScoreVersion.load(), &f))
    f = itemcodec::HairpinFields();
  x1 = f.startX * 5;
  y1 = f.startY * 5;
  x2 = f.extent * 5;
  y2 = f.endY * 5;
  spread = f.opening * 10;
  // The length is one whole note whatever the extent; the hairpin's real size is in the
  // coordinates.
  length = CBeatCounter(1, 1);
}

void TMDocInterfaceExport::ReadGuitarChordAsString(const uint8_t* item, char16_t*& result) {
  int root, bass, type;
  ReadGuitarChord(item, root, bass, type);
  const char16_t* text = constructGuitarChordSymbol(static_cast<unsigned>(root),
                                                    static_cast<unsigned>(type),
                                                    static_cast<unsigned>(bass));
  size_t n = 0;
  while (text[n]) ++n;
  // The caller owns this array and must free it with delete[]. The extra element holds the
  // terminating zero, which is copied along, so an empty name still gives a valid string.
  result = new char16_t[n + 1];
  std::memcpy(result, text, (n + 1) * sizeof(char16_t));
}

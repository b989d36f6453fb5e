// Shared fixtures of the reader tests: score set-up and a reader that
// records every event it sees as a short text.
#ifndef TALLOWMERE_TESTS_EXPORT_SCOREWALKER_READERFIXTURES_H
#define TALLOWMERE_TESTS_EXPORT_SCOREWALKER_READERFIXTURES_H

#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "export/TMReader.h"
#include "support/score/StreamBuilder.h"

namespace readertest {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;

// Installs the score with five-line normal staves in every music slot.
inline void Install(const ScoreBuilder& score) {
  // These arrays are global and outlive a test, so every slot is reset, including those the score
  // does not use. A test that wants tablature must change them after this call.
  for (int s = 0; s < kPageSlots; ++s) {
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  score.Install();
}

// A chord of one note at stave position `pos`; code 5 quarter, 4 eighth...
inline ChordFields Note(int code, int voice = 0, int pos = 16) {
  ChordFields c;
  c.notes = {NoteByte(pos)};
  c.duration = code;
  c.voice = voice;
  return c;
}

// With start false the chord continues a beam already open; it does not mean an unbeamed chord,
// for which Note is used.
inline ChordFields Beamed(int code, bool start, int voice = 0, int pos = 16) {
  ChordFields c = Note(code, voice, pos);
  c.beamed = true;
  c.beamStart = start;
  return c;
}

// The value is printed as it is stored, so a 2/4 signature gives "2/4" and not "1/2". Expected
// texts must match the stored form.
inline std::string Fraction(const CBeatCounter& b) {
  return std::to_string(b.GetNumerator()) + "/" + std::to_string(b.GetDenominator());
}

// A null pointer gives an empty string. A code unit of 128 or more becomes '?', so a character
// stored as a surrogate pair gives two.
inline std::string Narrow(const char16_t* text) {
  std::string s;
  for (; text && *text; ++text) s += static_cast<char>(*text < 128 ? *text : '?');
  return s;
}

// Records each hook as text and then runs the base behaviour.
class RecordingReader : public CTMReader {
 public:
  // The list is not cleared between walks, so a second Walk on the same reader adds to it.
  std::vector<std::string> events;

  void OnEndOfBar(TMBarlineType type) override {
    events.push_back("bar " + std::to_string(type));
    // The base call comes after the recording, so events that it causes stand behind this one in
    // the list.
    CTMReader::OnEndOfBar(type);
  }
  // Records without calling the base class. A start repeat at the head of a line arrives here,
  // while a barline that closes a bar goes to OnEndOfBar.
  void WriteBarline(TMBarlineType type) override {
    events.push_back("barline " + std::to_string(type));
  }
  void OnEndOfManuscript() override {
    events.push_back("end of score");
    // Passed on without a flag, unlike the ends of stave and page, so the end of the score always
    // gets the base behaviour.
    CTMReader::OnEndOfManuscript();
  }
  void OnEndOfStaff() override {
    events.push_back("end of staff");
    // The base behaviour ends the walk here. Leaving it out by default lets one walk run on
    // through later systems and pages to the end of the score.
    if (stopAtEndOfStaff) CTMReader::OnEndOfStaff();
  }
  void OnEndOfPage() override {
    events.push_back("end of page");
    if (stopAtEndOfPage) CTMReader::OnEndOfPage();
  }
  void OnReadClef(uint8_t shape, int8_t step, uint8_t octave) override {
    events.push_back("clef " + std::to_string(shape) + " " + std::to_string(step) + " " +
                     std::to_string(octave));
    CTMReader::OnReadClef(shape, step, octave);
  }
  void OnReadKeySig(int8_t key) override {
    events.push_back("key " + std::to_string(key));
    CTMReader::OnReadKeySig(key);
  }
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) override {
    // The suffix is added for an invisible signature; it still goes to the base class, since it
    // counts for the timing.
    events.push_back("time " + Fraction(sig) + (invisible ? " hidden" : ""));
    CTMReader::OnReadTimeSig(sig, invisible);
  }
  void OnReadChord(const CNiffDescriptionChord& chord) override {
    // The position is read before the base call, so the text gives the chord's start: two quarters
    // in voice 0 read "at 0/1" and "at 1/4".
    events.push_back("chord v" + std::to_string(chord.GetVoiceID()) + " " +
                     Fraction(chord.GetLogicalDuration()) + " at " +
                     Fraction(m_Timing.GetCurrentPosition(chord.GetVoiceID())));
    CTMReader::OnReadChord(chord);
  }
  void OnReadRest(const CNiffDescriptionRest& rest) override {
    // The bar count is left out when it is 0, so ordinary rests read "rest v0 1/4" and a four-bar
    // rest reads "rest v0 1/1 bars 4".
    events.push_back("rest v" + std::to_string(rest.GetVoiceID()) + " " +
                     Fraction(rest.GetDuration()) +
                     (rest.GetBarCount() ? " bars " + std::to_string(rest.GetBarCount()) : ""));
    CTMReader::OnReadRest(rest);
  }
  void OnReadText(const CNiffDescriptionText& text) override {
    events.push_back("text " + Narrow(text.GetString().GetText()));
  }
  void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) override {
    // The first ratio is the written length of the notes and the second the time they take: three
    // eighths in a quarter read "tuplet 3/8 in 1/4".
    events.push_back("tuplet " + Fraction(tuplet.GetRatioAB()) + " in " +
                     Fraction(tuplet.GetRatioCD()));
    CTMReader::OnReadTuplet(tuplet);
  }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override {
    events.push_back("slur " + Fraction(slur.GetDuration()));
  }
  void OnReadTie() override { events.push_back("tie"); }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override {
    events.push_back("hairpin " + std::to_string(hairpin.GetDirection()));
  }
  void OnReadStaffPosition(const PageOffset* offset) override {
    events.push_back("staff at " + std::to_string(offset->x) + "," + std::to_string(offset->y));
  }

  // Walks stave `stave` from its start in 4/4 at position 0.
  void Walk(int stave, int skip = 0) {
    // The stave is reset first, then given its time signature and position. The 4/4 set here is
    // the length to which bars are padded until the stream gives another signature.
    PreOutputNewStaff(std::deque<CBarInfo>());
    SetTimeSig(FileExporting::CTimeSig(4, 4));
    SetPos(CBeatCounter());
    // The pointer and the slot must belong together: a pointer outside the stave's stream walks
    // nothing, and a slot out of range throws CNiffWriterError.
    SetFirstBlock(manuscriptArea[stave], stave);
    // A skip of 1 steps over the first item, so a chord there gives no event.
    ReadScore(skip);
  }

  // Set before Walk; the expected events then stop at "end of staff".
  bool stopAtEndOfStaff = false;
  bool stopAtEndOfPage = false;
};

}  // namespace readertest

#endif

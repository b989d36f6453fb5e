// A NIFF call layer for tests: installed in place of the one that writes
// files, it records every call with its arguments, in order, as one line of
// text, "WriteBeam(0,2)", and answers true.
//
// Arguments are written as numbers (bools 0/1), RATIONALs as "n/d", chunk
// ids as their four characters in quotes, pointers as "*". Construction
// installs the recorder (NiffCalls() then reaches it) and destruction puts
// back the sink that was in use, so a test needs only a local recorder:
//
//   testsupport::RecordingNiffApi niff;
//   state->OnOutputStem(event);
//   EXPECT_EQ(niff.Calls(), (std::vector<std::string>{"WriteBeam(0,2)", ...}));
#ifndef TALLOWMERE_TESTS_SUPPORT_RECORDINGNIFFAPI_H
#define TALLOWMERE_TESTS_SUPPORT_RECORDINGNIFFAPI_H

#include <string>
#include <type_traits>
#include <vector>

#include "export/NiffApiSink.h"

namespace testsupport {

// An override hands its own name and arguments to Record, which picks a Text overload for each
// argument and appends one finished line to calls_. A new override has to pass its arguments in
// declaration order, because tests compare whole lines.
class RecordingNiffApi : public CNiffApiSink {
 public:
  // Installing is a side effect of initialising previous_, which is declared before calls_. The
  // list does not exist yet at that moment, so nothing may write through the sink until
  // construction is complete.
  RecordingNiffApi() : previous_(SetNiffApiSink(this)) {}
  // Recorders may nest if they are destroyed in reverse order: the inner one puts the outer one
  // back, and the outer one restores the sink from before both.
  ~RecordingNiffApi() override { SetNiffApiSink(previous_); }

  // The reference shows later calls as they arrive and goes empty on Clear(); copy the vector to
  // keep a snapshot.
  const std::vector<std::string>& Calls() const { return calls_; }
  // Only the text is dropped. The recorder stays installed, so a test can discard the calls of its
  // setup and go on recording.
  void Clear() { calls_.clear(); }
  // The calls whose text starts with `prefix` ("WriteBeam", "WriteTag").
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // This is a plain text prefix, so "WriteTag" also brings in WriteTagsSize and the whole
    // WriteTag family. Include the bracket, as in "WriteTie(", to match one method exactly. An
    // empty prefix returns the full list.
    for (const std::string& c : calls_)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  // Both overloads leave the same text, "WriteSetupSection(*)", so a test cannot tell from the
  // record which one was called.
  bool WriteSetupSection(FILE* stream) override { return Record("WriteSetupSection", stream); }
  bool WriteSetupSection(NIFFIOFile* file) override { return Record("WriteSetupSection", file); }
  // The two names are recorded as their offsets, not as strings, so an expectation has to know
  // where the strings lie in the table.
  bool WritePartDescription(SHORT partId, STROFFSET nameOffset, STROFFSET abbreviationOffset,
                            SIGNEDBYTE transpose) override {
    return Record("WritePartDescription", partId, nameOffset, abbreviationOffset, transpose);
  }
  // The table's contents are not looked at; the line only proves that the call was made and where
  // it fell in the order.
  bool WriteStringSection(niffapiStringTable* table) override {
    return Record("WriteStringSection", table);
  }
  bool WriteStringTable(niffapiStringTable* table) override {
    return Record("WriteStringTable", table);
  }
  bool EndNiffFile() override { return Record("EndNiffFile"); }
  bool BeginNewPage() override { return Record("BeginNewPage"); }
  bool EndPage() override { return Record("EndPage"); }
  bool BeginNewSystem() override { return Record("BeginNewSystem"); }
  bool EndSystem() override { return Record("EndSystem"); }
  // A six-line tablature staff of part 0 gives "BeginNewStaff(0,6,1)", the bool coming out as 1.
  bool BeginNewStaff(SHORT partId, BYTE lines, bool tab) override {
    return Record("BeginNewStaff", partId, lines, tab);
  }
  bool EndStaff() override { return Record("EndStaff"); }
  bool WriteTagTabStaff() override { return Record("WriteTagTabStaff"); }
  bool WriteClef(BYTE shape, SIGNEDBYTE staffStep, BYTE octave) override {
    return Record("WriteClef", shape, staffStep, octave);
  }
  bool WriteTimeSig(RATIONAL value) override { return Record("WriteTimeSig", value); }
  bool WriteKeySig(SIGNEDBYTE code) override { return Record("WriteKeySig", code); }
  bool WriteNoteStem() override { return Record("WriteNoteStem"); }
  bool WriteNotehead(BYTE shape, RATIONAL duration, SIGNEDBYTE staffStep) override {
    return Record("WriteNotehead", shape, duration, staffStep);
  }
  bool WriteRest(BYTE shape, RATIONAL duration) override {
    return Record("WriteRest", shape, duration);
  }
  bool WriteAccidental(BYTE shape) override { return Record("WriteAccidental", shape); }
  bool WriteAugmentationDot() override { return Record("WriteAugmentationDot"); }
  bool WriteArticulationMark(SHORT shape) override {
    return Record("WriteArticulationMark", shape);
  }
  bool WriteTabFretNumber(BYTE fret, int string) override {
    return Record("WriteTabFretNumber", fret, string);
  }
  bool WriteGuitarGrid(BYTE frets, BYTE strings, STROFFSET textOffset) override {
    return Record("WriteGuitarGrid", frets, strings, textOffset);
  }
  bool WriteGuitarChordSymbol(STROFFSET textOffset) override {
    return Record("WriteGuitarChordSymbol", textOffset);
  }
  bool WriteText(STROFFSET textOffset) override { return Record("WriteText", textOffset); }
  bool WriteLyric(STROFFSET textOffset, BYTE verse) override {
    return Record("WriteLyric", textOffset, verse);
  }
  bool WriteDynamic(BYTE code) override { return Record("WriteDynamic", code); }
  bool WriteEventTimeSlice(RATIONAL time) override { return Record("WriteEventTimeSlice", time); }
  // The five fields after the time keep the parameter order, so time 3/4 with only repeatBefore
  // set and a count of 2 reads "WriteBarline(3/4,1,0,0,0,2)".
  bool WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick,
                    bool laterThick, int count) override {
    return Record("WriteBarline", time, repeatBefore, repeatAfter, firstThick, laterThick, count);
  }
  bool WriteBeam(BYTE partsToLeft, BYTE partsToRight) override {
    return Record("WriteBeam", partsToLeft, partsToRight);
  }
  bool WriteTie() override { return Record("WriteTie"); }
  bool WriteSlur() override { return Record("WriteSlur"); }
  bool WriteHairpin(BYTE direction) override { return Record("WriteHairpin", direction); }
  bool WriteTuplet() override { return Record("WriteTuplet"); }
  bool WriteTagsSize(SHORT width, SHORT height) override {
    return Record("WriteTagsSize", width, height);
  }
  bool WriteTagAbsPlacement(SHORT horizontal, SHORT vertical) override {
    return Record("WriteTagAbsPlacement", horizontal, vertical);
  }
  // The id is wrapped first; passed bare it would take the arithmetic overload and be recorded as
  // a decimal number.
  bool WriteTagAnchorOverride(FOURCC chunkId) override {
    return Record("WriteTagAnchorOverride", FourCC(chunkId));
  }
  bool WriteTagVoiceID(int voice) override { return Record("WriteTagVoiceID", voice); }
  bool WriteTagStemDirection(bool down) override { return Record("WriteTagStemDirection", down); }
  bool WriteTagGraceNote() override { return Record("WriteTagGraceNote"); }
  bool WriteTagSmallSize() override { return Record("WriteTagSmallSize"); }
  bool WriteTagInvisible() override { return Record("WriteTagInvisible"); }
  bool WriteTagTieDirection(BYTE direction) override {
    return Record("WriteTagTieDirection", direction);
  }
  bool WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, BYTE grouping) override {
    return Record("WriteTagTupletDescription", ab, cd, grouping);
  }
  bool WriteTagMultiNodeSymbolTags(SHORT id, SHORT nodes) override {
    return Record("WriteTagMultiNodeSymbolTags", id, nodes);
  }
  bool WriteTagMultiNodeEndOfSystem() override { return Record("WriteTagMultiNodeEndOfSystem"); }
  bool WriteTagMultiNodeStartOfSystem() override {
    return Record("WriteTagMultiNodeStartOfSystem");
  }

 private:
  // A type of its own lets overload resolution tell a chunk id from any other integer.
  struct FourCCText {
    FOURCC value;
  };
  static FourCCText FourCC(FOURCC value) { return FourCCText{value}; }

  static std::string Text(const FourCCText& f) {
    std::string s = "'";
    // Characters are taken from the lowest byte up, so 0x64636261 becomes 'abcd'. Shifting the
    // value, instead of reading its memory, makes the result independent of the machine's byte
    // order.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((f.value >> (8 * i)) & 0xFF);
    return s + "'";
  }
  static std::string Text(RATIONAL r) {
    // The fraction is not reduced: 2/4 and 1/2 are different texts, so tests see exactly the
    // numerator and denominator the exporter passed.
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
  }
  // An address changes from run to run and would spoil text comparison, so the value is ignored. A
  // null pointer gives "*" too, and so would a C string.
  template <class T>
  static std::string Text(T*) {
    return "*";
  }
  // The enable_if keeps this overload to numbers and bools. The cast makes byte types print as
  // numbers, not characters, and would cut the fraction off a floating-point value.
  template <class T, class = std::enable_if_t<std::is_arithmetic<T>::value>>
  static std::string Text(T v) {
    return std::to_string(static_cast<long long>(v));
  }

  template <class... Args>
  bool Record(const char* name, Args... args) {
    // The braces expand the pack from left to right, which keeps argument order. With no arguments
    // the vector is empty and the line ends up as "EndPage()".
    std::vector<std::string> parts{Text(args)...};
    std::string line = std::string(name) + "(";
    // The comma goes in front of each part but the first and no space follows it, so expected
    // strings must be written without spaces.
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? "," : "") + parts[i];
    calls_.push_back(line + ")");
    // Success is reported whatever was passed, so an exporter's handling of a failed write is not
    // reached with this sink.
    return true;
  }

  // Not owned: it is only handed back on destruction, so that sink must outlive the recorder.
  CNiffApiSink* previous_;
  std::vector<std::string> calls_;
};

}  // namespace testsupport

#endif

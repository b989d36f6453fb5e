// Forwards every call of the default sink to the NIFF call layer.
#include "export/NiffApiSink.h"

// Each method hands its arguments on unchanged to one function of the call layer and returns that
// function's bool as it came, so success and failure are decided below this layer and nothing is
// remembered here. Writers reach the methods through NiffCalls(), which picks the installed sink
// or, with none installed, one shared forwarding object. The methods are virtual, so a derived
// sink may replace some and inherit real forwarding for the others. The one piece of changeable
// state is the pointer s_sink, which SetNiffApiSink alone writes.
bool CNiffApiSink::WriteSetupSection(FILE* stream) { return NiffApi_WriteSetupSection(stream); }
// The overload follows the pointer's type, here and again in the call below; a bare nullptr would
// fit both and not compile.
bool CNiffApiSink::WriteSetupSection(NIFFIOFile* file) { return NiffApi_WriteSetupSection(file); }
bool CNiffApiSink::WritePartDescription(SHORT partId, STROFFSET nameOffset,
                                        STROFFSET abbreviationOffset, SIGNEDBYTE transpose) {
  return NiffApi_WritePartDescription(partId, nameOffset, abbreviationOffset, transpose);
}
bool CNiffApiSink::WriteStringSection(niffapiStringTable* table) {
  return NiffApi_WriteStringSection(table);
}
bool CNiffApiSink::WriteStringTable(niffapiStringTable* table) {
  return NiffApi_WriteStringTable(table);
}
bool CNiffApiSink::EndNiffFile() { return NiffApi_EndNiffFile(); }
bool CNiffApiSink::BeginNewPage() { return NiffApi_BeginNewPage(); }
bool CNiffApiSink::EndPage() { return NiffApi_EndPage(); }
bool CNiffApiSink::BeginNewSystem() { return NiffApi_BeginNewSystem(); }
bool CNiffApiSink::EndSystem() { return NiffApi_EndSystem(); }
bool CNiffApiSink::BeginNewStaff(SHORT partId, BYTE lines, bool tab) {
  return NiffApi_BeginNewStaff(partId, lines, tab);
}
bool CNiffApiSink::EndStaff() { return NiffApi_EndStaff(); }
// The callee's prefix is spelled NIFFApi_ here, unlike its neighbours, so a case-sensitive search
// for NiffApi_ misses this call.
bool CNiffApiSink::WriteTagTabStaff() { return NIFFApi_WriteTagTabStaff(); }
bool CNiffApiSink::WriteClef(BYTE shape, SIGNEDBYTE staffStep, BYTE octave) {
  return NiffApi_WriteClef(shape, staffStep, octave);
}
bool CNiffApiSink::WriteTimeSig(RATIONAL value) { return NiffApi_WriteTimeSig(value); }
bool CNiffApiSink::WriteKeySig(SIGNEDBYTE code) { return NiffApi_WriteKeySig(code); }
bool CNiffApiSink::WriteNoteStem() { return NiffApi_WriteNoteStem(); }
bool CNiffApiSink::WriteNotehead(BYTE shape, RATIONAL duration, SIGNEDBYTE staffStep) {
  return NiffApi_WriteNotehead(shape, duration, staffStep);
}
bool CNiffApiSink::WriteRest(BYTE shape, RATIONAL duration) {
  return NiffApi_WriteRest(shape, duration);
}
bool CNiffApiSink::WriteAccidental(BYTE shape) { return NiffApi_WriteAccidental(shape); }
bool CNiffApiSink::WriteAugmentationDot() { return NiffApi_WriteAugmentationDot(); }
bool CNiffApiSink::WriteArticulationMark(SHORT shape) {
  return NiffApi_WriteArticulationMark(shape);
}
bool CNiffApiSink::WriteTabFretNumber(BYTE fret, int string) {
  return NiffApi_WriteTabFretNumber(fret, string);
}
bool CNiffApiSink::WriteGuitarGrid(BYTE frets, BYTE strings, STROFFSET textOffset) {
  return NiffApi_WriteGuitarGrid(frets, strings, textOffset);
}
bool CNiffApiSink::WriteGuitarChordSymbol(STROFFSET textOffset) {
  return NiffApi_WriteGuitarChordSymbol(textOffset);
}
bool CNiffApiSink::WriteText(STROFFSET textOffset) { return NiffApi_WriteText(textOffset); }
bool CNiffApiSink::WriteLyric(STROFFSET textOffset, BYTE verse) {
  return NiffApi_WriteLyric(textOffset, verse);
}
bool CNiffApiSink::WriteDynamic(BYTE code) { return NiffApi_WriteDynamic(code); }
bool CNiffApiSink::WriteEventTimeSlice(RATIONAL time) { return NiffApi_WriteEventTimeSlice(time); }
// Four bools in a row and then an int: a swapped pair would still compile, so the order has to
// match the declaration position by position.
bool CNiffApiSink::WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick,
                                bool laterThick, int count) {
  return NiffApi_WriteBarline(time, repeatBefore, repeatAfter, firstThick, laterThick, count);
}
bool CNiffApiSink::WriteBeam(BYTE partsToLeft, BYTE partsToRight) {
  return NiffApi_WriteBeam(partsToLeft, partsToRight);
}
bool CNiffApiSink::WriteTie() { return NiffApi_WriteTie(); }
bool CNiffApiSink::WriteSlur() { return NiffApi_WriteSlur(); }
bool CNiffApiSink::WriteHairpin(BYTE direction) { return NiffApi_WriteHairpin(direction); }
bool CNiffApiSink::WriteTuplet() { return NiffApi_WriteTuplet(); }
bool CNiffApiSink::WriteTagsSize(SHORT width, SHORT height) {
  return NiffApi_WriteTagsSize(width, height);
}
bool CNiffApiSink::WriteTagAbsPlacement(SHORT horizontal, SHORT vertical) {
  return NiffApi_WriteTagAbsPlacement(horizontal, vertical);
}
bool CNiffApiSink::WriteTagAnchorOverride(FOURCC chunkId) {
  return NiffApi_WriteTagAnchorOverride(chunkId);
}
bool CNiffApiSink::WriteTagVoiceID(int voice) { return NiffApi_WriteTagVoiceID(voice); }
bool CNiffApiSink::WriteTagStemDirection(bool down) { return NiffApi_WriteTagStemDirection(down); }
bool CNiffApiSink::WriteTagGraceNote() { return NiffApi_WriteTagGraceNote(); }
bool CNiffApiSink::WriteTagSmallSize() { return NiffApi_WriteTagSmallSize(); }
bool CNiffApiSink::WriteTagInvisible() { return NiffApi_WriteTagInvisible(); }
bool CNiffApiSink::WriteTagTieDirection(BYTE direction) {
  return NiffApi_WriteTagTieDirection(direction);
}
bool CNiffApiSink::WriteTagMultiNodeEndOfSystem() { return NiffApi_WriteTagMultiNodeEndOfSystem(); }
bool CNiffApiSink::WriteTagMultiNodeStartOfSystem() {
  return NiffApi_WriteTagMultiNodeStartOfSystem();
}
// ab and cd share a type, so the compiler cannot notice them exchanged.
bool CNiffApiSink::WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, BYTE grouping) {
  return NiffApi_WriteTagTupletDescription(ab, cd, grouping);
}
bool CNiffApiSink::WriteTagMultiNodeSymbolTags(SHORT id, SHORT nodes) {
  return NiffApi_WriteTagMultiNodeSymbolTags(id, nodes);
}

namespace {
// Not owned: nothing here deletes the sink, so whoever installs one must keep it alive until
// another takes its place, or NiffCalls() would answer a dangling reference.
CNiffApiSink* s_sink = nullptr;  // null: the forwarding sink

// Made on first use, so that no order of static construction can meet it unmade.
CNiffApiSink& Forwarding() {
  // The same object answers every time, so its address can be given out by SetNiffApiSink and
  // installed again later like that of any other sink.
  static CNiffApiSink forwarding;
  return forwarding;
}
}  // namespace

// The pointer is read anew at each call, so a change of sink takes effect with the next
// NiffCalls(); a reference kept from earlier still leads to the old sink.
CNiffApiSink& NiffCalls() { return s_sink ? *s_sink : Forwarding(); }

CNiffApiSink* SetNiffApiSink(CNiffApiSink* sink) {
  // Taken before the store below, which would otherwise make this the new sink. It is not null
  // even when none was installed: the forwarding object's address comes back, and installing that
  // behaves just as null does.
  CNiffApiSink* previous = &NiffCalls();
  s_sink = sink;
  return previous;
}

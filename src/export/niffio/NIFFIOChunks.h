// The NIFF 6b vocabulary: the fixed part of every chunk, the data of every
// tag, and the list types, each with its writer and reader.
//
// For a chunk <Name> with a fixed part there is a record niff<Name> with its
// fields in file order, NIFFIOWriteniff<Name>(file, record) and
// NIFFIOReadniff<Name>(file, record), and NIFFIOchunk<Name>(fields...),
// which starts the chunk in the current storage and writes the fixed part.
// The chunk stays pending: tags follow (NIFFIOtag<Name>(data...)), and the
// next start or end call finalises it. Lists: NIFFIOStart<Name> and
// NIFFIOEnd<Name>.
//
// The field lists below are the layouts: each NIFFIO_FIELDS_<Name>(F1, F)
// names the first field with F1 and the others with F, so that the same
// list gives the record, its parameter list, its writer and its reader.
#ifndef TALLOWMERE_EXPORT_NIFFIO_NIFFIOCHUNKS_H
#define TALLOWMERE_EXPORT_NIFFIO_NIFFIOCHUNKS_H

#include "export/niffio/NIFFIO.h"

// --- Chunk fixed parts ----------------------------------------------------------

#define NIFFIO_FIELDS_Accidental(F1, F) F1(BYTE, shape)
// The sizes of a chunk's fields must add up to its length in the default CLT, because
// NIFFIOSeekChunkTags finds the tags by that length. Here BYTE 1 + STROFFSET 4 = 5, as for 'altg'.
// A field added or resized needs the table changed too.
#define NIFFIO_FIELDS_AltEndingGraphic(F1, F) F1(BYTE, bracketShape) F(STROFFSET, textString)
#define NIFFIO_FIELDS_Arpeggio(F1, F) F1(BYTE, shape)
#define NIFFIO_FIELDS_Articulation(F1, F) F1(SHORT, shape)
// 1 + 1 + 2 = 4 bytes, the 'barl' length.
#define NIFFIO_FIELDS_Barline(F1, F) F1(BYTE, type) F(BYTE, extendsTo) F(SHORT, numberOfStaves)
#define NIFFIO_FIELDS_Beam(F1, F) F1(BYTE, beamPartsToLeft) F(BYTE, beamPartsToRight)
// NIFFIOStoreStbl sets a string's offset as it writes the string, so a caller that takes offsets
// from those entries must store the string table before this chunk.
#define NIFFIO_FIELDS_ChordSymbol(F1, F) F1(STROFFSET, textDescription)
// staffStep is signed and holds -128 to 127; the fields on either side of it are unsigned.
#define NIFFIO_FIELDS_Clef(F1, F) F1(BYTE, shape) F(SIGNEDBYTE, staffStep) F(BYTE, octaveNumber)
// The Chk ending keeps this apart from CustomGraphicTag: chunks and tags share the niff<Name>
// record names, so a name may occur only once in both lists together.
#define NIFFIO_FIELDS_CustomGraphicChk(F1, F) F1(SHORT, value)
// Six FONTIDX of 2 bytes and two BYTEs make 14, the 'dflt' length.
#define NIFFIO_FIELDS_DefaultValues(F1, F)                                                    \
  F1(FONTIDX, musicFont) F(FONTIDX, partNameFont) F(FONTIDX, lyricFont)                       \
  F(FONTIDX, chordSymbolFont) F(FONTIDX, measureNumberFont) F(FONTIDX, rehearsalMarkFont)     \
  F(BYTE, tupletGroupingSymbol) F(BYTE, tupletNumberStyle)
#define NIFFIO_FIELDS_Dynamic(F1, F) F1(BYTE, code)
#define NIFFIO_FIELDS_FiguredBass(F1, F) F1(STROFFSET, textDescription)
#define NIFFIO_FIELDS_Fingering(F1, F) F1(BYTE, shape)
// 4 + 2 + 2 + 2 + 1 = 11 bytes in the file. The record in memory may be larger through alignment,
// so sizeof does not give the CLT length.
#define NIFFIO_FIELDS_FontDescription(F1, F) \
  F1(STROFFSET, fontName) F(SHORT, size) F(SHORT, spaceHeight) F(SHORT, where) F(BYTE, style)
// 4 + 2 + 1 = 7 bytes; the code goes through NIFFIOWriteFOURCC, the others through the number
// writers.
#define NIFFIO_FIELDS_FontSymbol(F1, F) F1(FOURCC, fourcc) F(SHORT, shortValue) F(BYTE, byteValue)
#define NIFFIO_FIELDS_GuitarGrid(F1, F) \
  F1(BYTE, numberOfFrets) F(BYTE, numberOfStrings) F(STROFFSET, textString)
#define NIFFIO_FIELDS_GuitarTabNum(F1, F) F1(BYTE, number) F(SIGNEDBYTE, staffStep)
#define NIFFIO_FIELDS_Hairpin(F1, F) F1(BYTE, direction)
#define NIFFIO_FIELDS_HarpPedal(F1, F) F1(STROFFSET, pedalPositions)
#define NIFFIO_FIELDS_KeySignNonstandard(F1, F) F1(BYTE, numberOfChunks)
#define NIFFIO_FIELDS_KeySignature(F1, F) F1(SIGNEDBYTE, standardCode)
#define NIFFIO_FIELDS_Line(F1, F) F1(BYTE, shape)
#define NIFFIO_FIELDS_Lyric(F1, F) F1(STROFFSET, textString) F(BYTE, verse)
// 1 + 1 + 2 + 2 + 1 + 1 + 1 = 9 bytes, the 'meas' length; a FONTIDX counts 2, like a SHORT.
#define NIFFIO_FIELDS_MeasureNumbering(F1, F)                                              \
  F1(BYTE, measureNumbers) F(BYTE, frequency) F(SHORT, startingNumber) F(FONTIDX, fontID) \
  F(BYTE, alignment) F(BYTE, enclosure) F(BYTE, measureStart)
// One byte is written, yet the default CLT gives 'midi' -1. It is the only chunk with a field list
// here that takes no tags, so with that table NIFFIOSeekChunkTags refuses it.
#define NIFFIO_FIELDS_MidiDataStream(F1, F) F1(BYTE, value)
// A RATIONAL holds two SHORTs and counts 4 bytes, so the fixed part is 1 + 1 + 4 = 6.
#define NIFFIO_FIELDS_Notehead(F1, F) F1(BYTE, shape) F(SIGNEDBYTE, staffStep) F(RATIONAL, duration)
#define NIFFIO_FIELDS_OctaveSign(F1, F) \
  F1(BYTE, numberOfOctaves) F(BYTE, aboveOrBelow) F(BYTE, type) F(STROFFSET, textString)
#define NIFFIO_FIELDS_Ornament(F1, F) F1(SHORT, shape)
#define NIFFIO_FIELDS_Parenthesis(F1, F) F1(BYTE, code)
// 2 + 4 + 4 + 1 + 1 + 1 + 1 = 14 bytes, the 'part' length. The last three fields recur, in the
// same order, in the PartDescOverride tag.
#define NIFFIO_FIELDS_Part(F1, F)                                                           \
  F1(SHORT, partID) F(STROFFSET, name) F(STROFFSET, abbreviation) F(BYTE, numberOfStaves) \
  F(SIGNEDBYTE, midiChannel) F(SIGNEDBYTE, midiCable) F(SIGNEDBYTE, transpose)
#define NIFFIO_FIELDS_PedalOrgan(F1, F) F1(BYTE, code)
#define NIFFIO_FIELDS_PedalPiano(F1, F) F1(BYTE, code)
#define NIFFIO_FIELDS_RehearsalMark(F1, F) F1(STROFFSET, textString) F(BYTE, enclosure)
#define NIFFIO_FIELDS_RepeatSign(F1, F) F1(SHORT, graphicalCode) F(BYTE, logicalCode)
#define NIFFIO_FIELDS_Rest(F1, F) F1(BYTE, shape) F(SIGNEDBYTE, staffStep) F(RATIONAL, duration)
#define NIFFIO_FIELDS_StaffGrouping(F1, F) F1(BYTE, groupingType) F(SHORT, firstStaff) F(SHORT, lastStaff)
#define NIFFIO_FIELDS_SystemSeparation(F1, F) F1(BYTE, code)
#define NIFFIO_FIELDS_TempoMarkNonstandard(F1, F) F1(BYTE, numberOfChunks)
// 4 + 4 + 2 = 10 bytes, the 'tmpo' length.
#define NIFFIO_FIELDS_TempoMarking(F1, F) \
  F1(STROFFSET, textString) F(RATIONAL, beatUnit) F(SHORT, beatsPerMinute)
#define NIFFIO_FIELDS_Text(F1, F) F1(STROFFSET, textString)
#define NIFFIO_FIELDS_TimeSigNonstandard(F1, F) F1(BYTE, numberOfChunks)
// The top number is signed and the bottom one is not: -128 to 127 against 0 to 255.
#define NIFFIO_FIELDS_TimeSignature(F1, F) F1(SIGNEDBYTE, topNumber) F(BYTE, bottomNumber)
#define NIFFIO_FIELDS_TimeSlice(F1, F) F1(BYTE, type) F(RATIONAL, startTime)
// The same layout as Beam, but a list of its own, since each name yields its own record type and
// functions.
#define NIFFIO_FIELDS_Tremolo(F1, F) F1(BYTE, beamPartsToLeft) F(BYTE, beamPartsToRight)

// X(Name, id): the chunks whose fixed part has the fields above.
#define NIFFIO_CHUNKS_WITH_FIELDS(X)                                                            \
  X(Accidental, "acdl") X(AltEndingGraphic, "altg") X(Arpeggio, "arpg")                         \
  X(Articulation, "artc") X(Barline, "barl") X(Beam, "beam") X(ChordSymbol, "chrd")             \
  X(Clef, "clef") X(CustomGraphicChk, "cstg") X(DefaultValues, "dflt") X(Dynamic, "dynm")       \
  X(FiguredBass, "figb") X(Fingering, "fing") X(FontDescription, "fntd")                        \
  X(FontSymbol, "font") X(GuitarGrid, "gtgr") X(GuitarTabNum, "gttb") X(Hairpin, "hrpn")        \
  X(HarpPedal, "harp") X(KeySignNonstandard, "keyn") X(KeySignature, "keys") X(Line, "line")    \
  X(Lyric, "lyrc") X(MeasureNumbering, "meas") X(MidiDataStream, "midi") X(Notehead, "note")    \
  X(OctaveSign, "octv") X(Ornament, "ornm") X(Parenthesis, "pren") X(Part, "part")              \
  X(PedalOrgan, "pdlo") X(PedalPiano, "pdlp") X(RehearsalMark, "rhrs") X(RepeatSign, "rept")    \
  X(Rest, "rest") X(StaffGrouping, "stfg") X(SystemSeparation, "ssep")                          \
  X(TempoMarkNonstandard, "tmpn") X(TempoMarking, "tmpo") X(Text, "text")                       \
  X(TimeSigNonstandard, "timn") X(TimeSignature, "time") X(TimeSlice, "tmsl") X(Tremolo, "tmlo")

// X(Name, id): the chunks without a fixed part (their data, if any, is the
// caller's: the CLT entries, the strings, PostScript or EPS data).
#define NIFFIO_CHUNKS_WITHOUT_FIELDS(X)                                                     \
  X(AugDot, "augd") X(ChnkLenTable, "clt ") X(EpsGraphic, "epsg") X(Glissando, "glis")      \
  X(PageHeader, "pghd") X(Portamento, "port") X(PsType1Font, "pst1") X(PsType3Font, "pst3") \
  X(Slur, "slur") X(StaffHeader, "sthd") X(Stem, "stem") X(StringTable, "stbl")             \
  X(SystemHeader, "syhd") X(TagActivate, "taga") X(TagInactivate, "tagi") X(Tie, "tie ")    \
  X(Tuplet, "tupl")

// One entry of the 'clt ' chunk.
#define NIFFIO_FIELDS_ChklentabEntry(F1, F) F1(FOURCC, chunkName) F(LONG, offsetOfFirstTag)

// --- Tag data -------------------------------------------------------------------

#define NIFFIO_FIELDS_AbsPlacement(F1, F) F1(SHORT, horizontal) F(SHORT, vertical)
// Tag data has no entry in the CLT: the size byte stored with each tag gives its length. A list
// may therefore grow without a table change, as long as it stays within 255 bytes.
#define NIFFIO_FIELDS_AltEnding(F1, F) F1(BYTE, value)
#define NIFFIO_FIELDS_AnchorOverride(F1, F) F1(FOURCC, chunkId)
#define NIFFIO_FIELDS_ArticDirection(F1, F) F1(BYTE, value)
// Both parameters are SHORT, so the compiler does not catch a swapped pair.
#define NIFFIO_FIELDS_BezierIncoming(F1, F) F1(SHORT, horizontal) F(SHORT, vertical)
#define NIFFIO_FIELDS_BezierOutgoing(F1, F) F1(SHORT, horizontal) F(SHORT, vertical)
#define NIFFIO_FIELDS_ChordSymbolsOffset(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_CustomGraphicTag(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_FannedBeam(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_FigBassOffset(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_FontID(F1, F) F1(FONTIDX, value)
#define NIFFIO_FIELDS_GraceNote(F1, F) F1(RATIONAL, value)
#define NIFFIO_FIELDS_GuitarGridOffset(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_Height(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_ID(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_LineQuality(F1, F) F1(BYTE, value)
// Three data bytes are an odd count, so a pad byte follows them in the file.
#define NIFFIO_FIELDS_LogicalPlacement(F1, F) F1(BYTE, horizontal) F(BYTE, vertical) F(BYTE, proximity)
#define NIFFIO_FIELDS_LyricVerseOffset(F1, F) F1(SHORT, offset) F(BYTE, verse)
// 4 + 4 + 1 + 1 = 10 data bytes, an even count, so no pad byte follows.
#define NIFFIO_FIELDS_MidiPerformance(F1, F) \
  F1(LONG, startTime) F(LONG, duration) F(BYTE, pitch) F(BYTE, velocity)
#define NIFFIO_FIELDS_NumberOfFlags(F1, F) F1(BYTE, value)
#define NIFFIO_FIELDS_NumberOfNodes(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_NumStaffLines(F1, F) F1(BYTE, value)
#define NIFFIO_FIELDS_Ossia(F1, F) F1(BYTE, value)
#define NIFFIO_FIELDS_PartDescOverride(F1, F) \
  F1(SIGNEDBYTE, midiChannel) F(SIGNEDBYTE, midiCable) F(SIGNEDBYTE, transpose)
#define NIFFIO_FIELDS_PartID(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_RefPtOverride(F1, F) \
  F1(BYTE, anchorHorizontal) F(BYTE, anchorVertical) F(BYTE, dependentHorizontal) F(BYTE, dependentVertical)
#define NIFFIO_FIELDS_RehearsalOffset(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_RestNumeral(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_StaffStep(F1, F) F1(SIGNEDBYTE, value)
#define NIFFIO_FIELDS_Thickness(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_TieDirection(F1, F) F1(BYTE, value)
// 4 + 4 + 1 = 9 data bytes, so a pad byte follows.
#define NIFFIO_FIELDS_TupletDesc(F1, F) \
  F1(RATIONAL, transformRatioAB) F(RATIONAL, transformRatioCD) F(BYTE, groupingSymbol)
#define NIFFIO_FIELDS_NumberStyle(F1, F) F1(BYTE, value)
#define NIFFIO_FIELDS_VoiceID(F1, F) F1(SHORT, value)
#define NIFFIO_FIELDS_Width(F1, F) F1(SHORT, value)

// X(Name, id): tags with data of the fields above (CustomFontChar, which
// holds two raw characters, is declared by hand below).
#define NIFFIO_TAGS_WITH_FIELDS(X)                                                          \
  X(AbsPlacement, 1) X(AltEnding, 2) X(AnchorOverride, 3) X(ArticDirection, 4)              \
  X(BezierIncoming, 5) X(BezierOutgoing, 6) X(ChordSymbolsOffset, 7) X(CustomGraphicTag, 9) \
  X(FannedBeam, 11) X(FigBassOffset, 12) X(FontID, 13) X(GraceNote, 14)                     \
  X(GuitarGridOffset, 15) X(Height, 17) X(ID, 18) X(LineQuality, 21)                        \
  X(LogicalPlacement, 22) X(LyricVerseOffset, 23) X(MidiPerformance, 24)                    \
  X(NumberOfFlags, 27) X(NumberOfNodes, 28) X(NumStaffLines, 29) X(Ossia, 30)               \
  X(PartDescOverride, 31) X(PartID, 32) X(RefPtOverride, 33) X(RehearsalOffset, 34)         \
  X(RestNumeral, 35) X(StaffStep, 42) X(Thickness, 43) X(TieDirection, 44)                  \
  X(TupletDesc, 45) X(NumberStyle, 46) X(VoiceID, 47) X(Width, 48)

// X(Name, id): tags with no data.
#define NIFFIO_TAGS_WITHOUT_FIELDS(X)                                                      \
  X(EndOfSystem, 10) X(GuitarTabTag, 16) X(Invisible, 19) X(LargeSize, 20)                 \
  X(MultiNodeEndOfSyst, 25) X(MultiNodeStartOfSyst, 26) X(Silent, 36) X(SlashedStem, 37)   \
  X(SmallSize, 38) X(SpacingByPart, 39) X(SplitStem, 40) X(StaffName, 41)

// X(Name, type): the list types inside the form.
#define NIFFIO_LISTS(X)                                                                   \
  X(SetupSection, "setp") X(Parts, "prts") X(RiffInfo, "INFO") X(Groupings, "grup")        \
  X(FontDescs, "fnts") X(CustomGraphics, "grph") X(DataSection, "data") X(Page, "page")    \
  X(System, "syst") X(Staff, "staf")

// --- Declarations -----------------------------------------------------------------

#define NIFFIO_MEMBER_(type, name) type name;
// The field lists have no separators, so F has to bring the comma: Clef gives BYTE shape ,
// SIGNEDBYTE staffStep , BYTE octaveNumber. F1 exists because the first parameter must not start
// with one.
#define NIFFIO_PARAM1_(type, name) type name
#define NIFFIO_PARAM_(type, name) , type name

// The members stand in file order, but alignment may leave gaps between them, as between a BYTE
// and a STROFFSET. Records must therefore pass through the generated writer and reader, which also
// see to the big-endian order, and not be copied to or from the file as blocks.
#define NIFFIO_DECLARE_RECORD_(Name)                                   \
  struct niff##Name {                                                  \
    NIFFIO_FIELDS_##Name(NIFFIO_MEMBER_, NIFFIO_MEMBER_)               \
  };                                                                   \
  bool NIFFIOWriteniff##Name(NIFFIOFile* pnf, const niff##Name* record); \
  bool NIFFIOReadniff##Name(NIFFIOFile* pnf, niff##Name* record);

// Adding a chunk takes a NIFFIO_FIELDS_ list, an entry in NIFFIO_CHUNKS_WITH_FIELDS and one in
// kDefaultCLT; the record, its writer and reader and the chunk function follow from the first two.
#define NIFFIO_DECLARE_CHUNK_(Name, id) \
  NIFFIO_DECLARE_RECORD_(Name)          \
  bool NIFFIOchunk##Name(NIFFIO_FIELDS_##Name(NIFFIO_PARAM1_, NIFFIO_PARAM_));
#define NIFFIO_DECLARE_BARE_CHUNK_(Name, id) bool NIFFIOchunk##Name();
#define NIFFIO_DECLARE_TAG_(Name, id) \
  NIFFIO_DECLARE_RECORD_(Name)        \
  bool NIFFIOtag##Name(NIFFIO_FIELDS_##Name(NIFFIO_PARAM1_, NIFFIO_PARAM_));
#define NIFFIO_DECLARE_BARE_TAG_(Name, id) bool NIFFIOtag##Name();
// The type goes unused here; only the defining macro turns it into a FOURCC.
#define NIFFIO_DECLARE_LIST_(Name, type) \
  bool NIFFIOStart##Name();              \
  bool NIFFIOEnd##Name();
// Ends in a comma so that the enumerators of both tag lists and the handwritten one can follow one
// another.
#define NIFFIO_TAG_ID_(Name, id) NIFFIO_TAG_##Name = id,

// The ids 1 to 48 occur once each across the two lists and CustomFontChar. C++ accepts equal
// enumerators, so a repeated id would compile unnoticed. A new id must also fit the BYTE that
// StartTag takes, at most 255.
enum NIFFIOTagId {
  NIFFIO_TAGS_WITH_FIELDS(NIFFIO_TAG_ID_) NIFFIO_TAGS_WITHOUT_FIELDS(NIFFIO_TAG_ID_)
  NIFFIO_TAG_CustomFontChar = 8,
};

// Every name list is expanded here to declare and in NIFFIOChunks.cpp to define. ChklentabEntry
// stands outside the lists because it is a record without a chunk id of its own.
NIFFIO_CHUNKS_WITH_FIELDS(NIFFIO_DECLARE_CHUNK_)
NIFFIO_CHUNKS_WITHOUT_FIELDS(NIFFIO_DECLARE_BARE_CHUNK_)
NIFFIO_DECLARE_RECORD_(ChklentabEntry)
NIFFIO_TAGS_WITH_FIELDS(NIFFIO_DECLARE_TAG_)
NIFFIO_TAGS_WITHOUT_FIELDS(NIFFIO_DECLARE_BARE_TAG_)
NIFFIO_LISTS(NIFFIO_DECLARE_LIST_)

// 'nnfo': the version is 8 raw characters, zero-padded.
struct niffNiffInfo {
  // Not a C string when all 8 characters are used, since no room is left for a terminator; code
  // that prints it has to limit the length.
  CHAR NIFFVersion[8];
  BYTE programType;
  BYTE standardUnits;
  SHORT absoluteUnits;
  SHORT midiClocksPerQuarter;
};
bool NIFFIOWriteniffNiffInfo(NIFFIOFile* pnf, const niffNiffInfo* record);
// Fills the version with the 8 bytes as read and adds no terminator. On false the record may be
// partly filled.
bool NIFFIOReadniffNiffInfo(NIFFIOFile* pnf, niffNiffInfo* record);
// Copies at most 8 characters of `version` (null counts as empty).
bool NIFFIOchunkNiffInfo(const char* version, BYTE programType, BYTE standardUnits, SHORT absoluteUnits,
                         SHORT midiClocksPerQuarter);

// Tag 8: a font and 2 raw characters.
struct niffCustomFontChar {
  FONTIDX font;
  // As with the version above, two characters fill the array and leave no terminator.
  CHAR characters[2];
};
bool NIFFIOWriteniffCustomFontChar(NIFFIOFile* pnf, const niffCustomFontChar* record);
bool NIFFIOReadniffCustomFontChar(NIFFIOFile* pnf, niffCustomFontChar* record);
// Copies at most 2 characters of `characters`, padding with zero bytes.
bool NIFFIOtagCustomFontChar(FONTIDX font, const char* characters);

// The form "RIFX" "NIFF".
bool NIFFIOStartNiff();
// The form lies at the bottom of the list stack and this ends the innermost open list, so every
// other list must be ended first.
bool NIFFIOEndNiff();

#endif

// The program's NIFF calls over the I/O library's current storage.
#include "export/niffio/NiffApi.h"

#include "Code/Unicode/Utils/UniString.h"
#include "platform/Msgs.h"

// Turns the program's score calls into NIFF lists, chunks and tags in the current storage, which
// pStore holds between calls. NiffApi_WriteSetupSection must come first, then the part
// descriptions, then NiffApi_WriteStringSection, which moves on to the data section, then pages,
// systems and staves, and last NiffApi_EndNiffFile. Failures do not stop this sequence. They
// collect in s_failed, so the final call reports them even if the caller ignored earlier results.
NIFFIOStorage* pStore = nullptr;

namespace {

bool s_failed = false;   // something in this file failed
bool s_alerted = false;  // its alert has been shown

// A list or header call failed: the first such failure of a file is shown.
bool Fail(const char* text) {
  // Set before the alert test, so later failures count even though no further alert is shown.
  s_failed = true;
  if (!s_alerted) {
    s_alerted = true;
    OutputError(text);
  }
  return false;
}

// Any other call: remembered, not shown.
bool Note(bool ok) {
  if (!ok) s_failed = true;
  return ok;
}

// Gives back the outcome unchanged, so it can stand to the left of "&& ok" and still run after an
// earlier failure.
bool Check(bool ok, const char* text) { return ok ? true : Fail(text); }

// Resets the state for a new file. Both flags are cleared here and nowhere else, so the first
// failure of the next file alerts again.
bool Begin() {
  // A file abandoned half-way (an export that threw) left its storage.
  if (pStore) NIFFIOStorageDelete(pStore);
  pStore = nullptr;
  s_failed = false;
  s_alerted = false;
  return true;
}

bool StartFile() {
  // Each step is evaluated before "&& ok", so all five run even after one fails. That keeps the
  // open lists in step with the end calls that come later.
  bool ok = Check(NIFFIOStartNiff(), "NIFFIOStoreFormNiff failed");
  ok = Check(NIFFIOStartSetupSection(), "NIFFIOStartSetupSection failed") && ok;
  ok = Check(NIFFIOStoreDefaultCLT(), "NIFFIOStoreDefaultCLT failed") && ok;
  ok = Check(NIFFIOchunkNiffInfo("6b", 2, 1, 100, -1), "NIFFIOStoreListSetupSection failed") && ok;
  ok = Check(NIFFIOStartParts(), "NIFFIOStartParts failed") && ok;
  return ok;
}

}  // namespace

void OutputError(const char* text) { Error_Report(0, AnsiToUnicode(text)); }

bool NiffApi_WriteSetupSection(FILE* stream) {
  Begin();
  // This storage makes itself current and owns the file object it builds, so deleting the storage
  // deletes that object too.
  pStore = NIFFIOStorageNewSTDC(stream);
  if (!pStore) return Fail("Can't create new NIFFIOStorage");
  return StartFile();
}

bool NiffApi_WriteSetupSection(NIFFIOFile* file) {
  Begin();
  // A storage made this way does not own its file: NiffApi_EndNiffFile leaves the caller's object
  // alive.
  pStore = NIFFIOStorageNew();
  // With a null file the empty storage stays in pStore until NiffApi_EndNiffFile or the next Begin
  // deletes it.
  if (!pStore || !file) return Fail("Can't create new NIFFIOStorage");
  NIFFIOStorageInit(pStore, file);
  // Needed before StartFile, since the library calls work on the current storage and not on
  // pStore.
  NIFFIOStorageSetCurrent(pStore);
  return StartFile();
}

// The offsets must be known in advance, because the strings are written later by
// NiffApi_WriteStringSection. Each string takes its length plus one byte: after "ab" at 0 comes 3.
bool NiffApi_WritePartDescription(SHORT partId, STROFFSET nameOffset, STROFFSET abbreviationOffset,
                                  SIGNEDBYTE transpose) {
  return Check(NIFFIOchunkPart(partId, nameOffset, abbreviationOffset, 1, -1, -1, transpose),
               "NIFFIOchunkPart failed");
}

bool NiffApi_WriteStringSection(niffapiStringTable* table) {
  // The part list is closed first so that the string table lands beside it in the setup section,
  // not inside it.
  bool ok = Check(NIFFIOEndParts(), "NIFFIOEndParts() failed");
  ok = NiffApi_WriteStringTable(table) && ok;
  ok = Note(NIFFIOEndSetupSection()) && ok;
  ok = Note(NIFFIOStartDataSection()) && ok;
  return ok;
}

bool NiffApi_WriteStringTable(niffapiStringTable* table) {
  bool ok = Check(NIFFIOchunkStringTable(), "NIFFIOStringTable failed");
  int count = table ? table->count : 0;
  // The strings go into the chunk just started, which stays pending until the next start or end
  // call closes it. A null or empty table leaves a chunk without strings and is no failure.
  if (count > 0 && NIFFIOStoreStbl(table->entries, count) < count) ok = Fail("Couldn't write strings");
  return ok;
}

bool NiffApi_EndNiffFile() {
  bool ok = Note(NIFFIOEndDataSection());
  ok = Note(NIFFIOEndNiff()) && ok;
  // Lists a caller left open would leave the form unfinished: close them,
  // but the file does not have the structure it was meant to have.
  while (NIFFIOStorageIsListPending()) {
    // Each call pops one list even if it cannot be finalized, so the loop ends.
    NIFFIOStorageListEnd();
    ok = Note(false);
  }
  // Comes after the closing calls, which need the storage. It also clears the library's current
  // storage.
  NIFFIOStorageDelete(pStore);
  pStore = nullptr;
  // A clean ending is not enough: one failure remembered since Begin makes the whole file count as
  // failed.
  return ok && !s_failed;
}

// --- Data section -----------------------------------------------------------------

bool NiffApi_BeginNewPage() {
  bool ok = Check(NIFFIOStartPage(), "NIFFIOStartPage() failed");
  // The header is attempted even if the page list failed to start, and either failure gives false.
  return Check(NIFFIOchunkPageHeader(), "NIFFIOchunkPageHeader() failed") && ok;
}

bool NiffApi_EndPage() { return Check(NIFFIOEndPage(), "NIFFIOEndPage() failed"); }

bool NiffApi_BeginNewSystem() {
  bool ok = Check(NIFFIOStartSystem(), "NIFFIOStartSystem() failed");
  return Check(NIFFIOchunkSystemHeader(), "NIFFIOchunkSystemHeader() failed") && ok;
}

bool NiffApi_EndSystem() { return Note(NIFFIOEndSystem()); }
bool NiffApi_EndStaff() { return Note(NIFFIOEndStaff()); }

bool NiffApi_BeginNewStaff(SHORT partId, BYTE lines, bool tab) {
  bool ok = Check(NIFFIOStartStaff(), "NIFFIOStartStaff() failed");
  ok = Check(NIFFIOchunkStaffHeader(), "NIFFIOchunkStaffHeader() failed") && ok;
  // Tags belong to the pending chunk, so these must follow the staff header before another chunk
  // starts.
  ok = Note(NIFFIOtagPartID(partId)) && ok;
  ok = Note(NIFFIOtagNumStaffLines(lines)) && ok;
  if (tab) ok = NIFFApi_WriteTagTabStaff() && ok;
  return ok;
}

bool NIFFApi_WriteTagTabStaff() { return Note(NIFFIOtagGuitarTabTag()); }

// Applies to the chunk written last, so call it right after that symbol and before the next one.
bool NiffApi_WriteTagsSize(SHORT width, SHORT height) {
  bool ok = Note(NIFFIOtagWidth(width));
  return Note(NIFFIOtagHeight(height)) && ok;
}

bool NiffApi_WriteTagAbsPlacement(SHORT horizontal, SHORT vertical) {
  return Note(NIFFIOtagAbsPlacement(horizontal, vertical));
}

bool NiffApi_WriteTagAnchorOverride(FOURCC chunkId) { return Note(NIFFIOtagAnchorOverride(chunkId)); }

bool NiffApi_WriteClef(BYTE shape, SIGNEDBYTE staffStep, BYTE octave) {
  return Note(NIFFIOchunkClef(shape, staffStep, octave));
}

bool NiffApi_WriteTimeSig(RATIONAL value) {
  // Both parts are narrowed to a byte: the numerator must fit -128 to 127 and the denominator 0 to
  // 255. 12/8 passes as 12 and 8.
  return Note(NIFFIOchunkTimeSignature(static_cast<SIGNEDBYTE>(value.numerator),
                                       static_cast<BYTE>(value.denominator)));
}

bool NiffApi_WriteKeySig(SIGNEDBYTE code) { return Note(NIFFIOchunkKeySignature(code)); }
bool NiffApi_WriteNoteStem() { return Note(NIFFIOchunkStem()); }

bool NiffApi_WriteNotehead(BYTE shape, RATIONAL duration, SIGNEDBYTE staffStep) {
  // The library takes the staff step before the duration, the reverse of this function's order.
  return Note(NIFFIOchunkNotehead(shape, staffStep, duration));
}

bool NiffApi_WriteRest(BYTE shape, RATIONAL duration) { return Note(NIFFIOchunkRest(shape, 0, duration)); }
bool NiffApi_WriteAccidental(BYTE shape) { return Note(NIFFIOchunkAccidental(shape)); }
bool NiffApi_WriteAugmentationDot() { return Note(NIFFIOchunkAugDot()); }
bool NiffApi_WriteArticulationMark(SHORT shape) { return Note(NIFFIOchunkArticulation(shape)); }

bool NiffApi_WriteTabFretNumber(BYTE fret, int string) {
  // The string number is doubled, so string 3 gives 6. The signed byte holds the result up to
  // string 63.
  return Note(NIFFIOchunkGuitarTabNum(fret, static_cast<SIGNEDBYTE>(string * 2)));
}

bool NiffApi_WriteGuitarGrid(BYTE frets, BYTE strings, STROFFSET textOffset) {
  return Note(NIFFIOchunkGuitarGrid(frets, strings, textOffset));
}

bool NiffApi_WriteGuitarChordSymbol(STROFFSET textOffset) { return Note(NIFFIOchunkChordSymbol(textOffset)); }
bool NiffApi_WriteText(STROFFSET textOffset) { return Note(NIFFIOchunkText(textOffset)); }
bool NiffApi_WriteLyric(STROFFSET textOffset, BYTE verse) { return Note(NIFFIOchunkLyric(textOffset, verse)); }
bool NiffApi_WriteDynamic(BYTE code) { return Note(NIFFIOchunkDynamic(code)); }
bool NiffApi_WriteEventTimeSlice(RATIONAL time) { return Note(NIFFIOchunkTimeSlice(2, time)); }

bool NiffApi_WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick,
                          bool laterThick, int count) {
  bool ok = true;
  if (repeatBefore) ok = Note(NIFFIOchunkRepeatSign(10, 0)) && ok;
  for (int i = 0; i < count; ++i) {
    // Only the first line uses firstThick. With count 2, firstThick false and laterThick true, the
    // types written are 1 and then 2.
    bool thick = i == 0 ? firstThick : laterThick;
    ok = Note(NIFFIOchunkBarline(thick ? 2 : 1, 1, 1)) && ok;
  }
  if (repeatAfter) ok = Note(NIFFIOchunkRepeatSign(10, 0)) && ok;
  // Written last and for any count, so a count of 0 still leaves a time slice.
  return Note(NIFFIOchunkTimeSlice(1, time)) && ok;
}

bool NiffApi_WriteBeam(BYTE partsToLeft, BYTE partsToRight) {
  return Note(NIFFIOchunkBeam(partsToLeft, partsToRight));
}
bool NiffApi_WriteTie() { return Note(NIFFIOchunkTie()); }
bool NiffApi_WriteSlur() { return Note(NIFFIOchunkSlur()); }
bool NiffApi_WriteHairpin(BYTE direction) { return Note(NIFFIOchunkHairpin(direction)); }
bool NiffApi_WriteTuplet() { return Note(NIFFIOchunkTuplet()); }

bool NiffApi_WriteTagVoiceID(int voice) {
  // -1 stands for no voice: nothing is written and the call succeeds.
  if (voice == -1) return true;
  return Note(NIFFIOtagVoiceID(static_cast<SHORT>(voice)));
}

bool NiffApi_WriteTagStemDirection(bool down) { return Note(NIFFIOtagLogicalPlacement(0, down ? 2 : 1, 0)); }
bool NiffApi_WriteTagGraceNote() { return Note(NIFFIOtagGraceNote(NIFFIOMakeRATIONAL(0, 1))); }
bool NiffApi_WriteTagSmallSize() { return Note(NIFFIOtagSmallSize()); }
bool NiffApi_WriteTagInvisible() { return Note(NIFFIOtagInvisible()); }
bool NiffApi_WriteTagTieDirection(BYTE direction) { return Note(NIFFIOtagTieDirection(direction)); }
bool NiffApi_WriteTagMultiNodeEndOfSystem() { return Note(NIFFIOtagMultiNodeEndOfSyst()); }
bool NiffApi_WriteTagMultiNodeStartOfSystem() { return Note(NIFFIOtagMultiNodeStartOfSyst()); }

bool NiffApi_WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, BYTE grouping) {
  return Note(NIFFIOtagTupletDesc(ab, cd, grouping));
}

// Call it straight after the symbol's chunk, to which both tags belong. A node count of 0 leaves
// out the second tag: (5, 3) writes both, (5, 0) only the id.
bool NiffApi_WriteTagMultiNodeSymbolTags(SHORT id, SHORT nodes) {
  bool ok = Note(NIFFIOtagID(id));
  if (nodes != 0) ok = Note(NIFFIOtagNumberOfNodes(nodes)) && ok;
  return ok;
}

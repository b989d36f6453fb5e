// The program's NIFF calls: one call per list, chunk or tag of the export.
//
// NiffApi_WriteSetupSection makes the one storage of the layer (pStore) on
// the given stream and starts the file; NiffApi_EndNiffFile ends it and
// deletes the storage. In between, each call writes into that storage; a
// chunk stays pending until the next chunk or list call, so the tags written
// after a chunk belong to it.
//
// Failures: the list and header calls show their fixed text in the stop
// alert, but only the first failure of a file is shown (a failing stream
// makes every later call fail too, and one alert says it all). Every call
// answers whether it wrote what it should, and NiffApi_EndNiffFile answers
// false when anything in the file failed, so a saver never keeps a broken
// file as saved. The caller opens and closes the stream.
//
// Main thread only: pStore and the library's current storage are
// process-wide, so one NIFF file is written at a time.
#ifndef TALLOWMERE_EXPORT_NIFFIO_NIFFAPI_H
#define TALLOWMERE_EXPORT_NIFFIO_NIFFAPI_H

#include <cstdio>

#include "export/niffio/NIFFIOChunks.h"

extern NIFFIOStorage* pStore;

// Shows an 8-bit text (system code page) in the stop alert.
void OutputError(const char* text);

// --- Setup section ------------------------------------------------------------

bool NiffApi_WriteSetupSection(FILE* stream);
// The same on a file object of the caller's own stream (not owned by the
// storage; the caller deletes it after NiffApi_EndNiffFile).
bool NiffApi_WriteSetupSection(NIFFIOFile* file);
bool NiffApi_WritePartDescription(SHORT partId, STROFFSET nameOffset, STROFFSET abbreviationOffset,
                                  SIGNEDBYTE transpose);
// Ends "prts", writes the string table, ends "setp" and starts "data".
bool NiffApi_WriteStringSection(niffapiStringTable* table);
// A 'stbl' chunk with every string; sets each entry's offset.
bool NiffApi_WriteStringTable(niffapiStringTable* table);
// Ends "data" and the form and deletes the storage; false when any call of
// this file failed.
bool NiffApi_EndNiffFile();

// --- Data section -------------------------------------------------------------

bool NiffApi_BeginNewPage();
bool NiffApi_EndPage();
bool NiffApi_BeginNewSystem();
bool NiffApi_EndSystem();
bool NiffApi_BeginNewStaff(SHORT partId, BYTE lines, bool tab);
bool NiffApi_EndStaff();
bool NIFFApi_WriteTagTabStaff();

bool NiffApi_WriteTagsSize(SHORT width, SHORT height);
bool NiffApi_WriteTagAbsPlacement(SHORT horizontal, SHORT vertical);
bool NiffApi_WriteTagAnchorOverride(FOURCC chunkId);

bool NiffApi_WriteClef(BYTE shape, SIGNEDBYTE staffStep, BYTE octave);
// Top number = the numerator, bottom number = the denominator, one byte each.
bool NiffApi_WriteTimeSig(RATIONAL value);
bool NiffApi_WriteKeySig(SIGNEDBYTE code);
bool NiffApi_WriteNoteStem();
bool NiffApi_WriteNotehead(BYTE shape, RATIONAL duration, SIGNEDBYTE staffStep);
bool NiffApi_WriteRest(BYTE shape, RATIONAL duration);  // staff step 0
bool NiffApi_WriteAccidental(BYTE shape);
bool NiffApi_WriteAugmentationDot();
bool NiffApi_WriteArticulationMark(SHORT shape);
bool NiffApi_WriteTabFretNumber(BYTE fret, int string);  // staff step = string * 2
bool NiffApi_WriteGuitarGrid(BYTE frets, BYTE strings, STROFFSET textOffset);
bool NiffApi_WriteGuitarChordSymbol(STROFFSET textOffset);
bool NiffApi_WriteText(STROFFSET textOffset);
bool NiffApi_WriteLyric(STROFFSET textOffset, BYTE verse);
bool NiffApi_WriteDynamic(BYTE code);
bool NiffApi_WriteEventTimeSlice(RATIONAL time);  // 'tmsl' type 2
// An optional 'rept' (10, 0) before, `count` 'barl' chunks (the first thick
// when firstThick, the others when laterThick), an optional 'rept' after,
// then a measure-start 'tmsl' (type 1) at `time`.
bool NiffApi_WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick,
                          bool laterThick, int count);
bool NiffApi_WriteBeam(BYTE partsToLeft, BYTE partsToRight);
bool NiffApi_WriteTie();
bool NiffApi_WriteSlur();
bool NiffApi_WriteHairpin(BYTE direction);
bool NiffApi_WriteTuplet();

bool NiffApi_WriteTagVoiceID(int voice);  // no tag for voice -1 (all voices)
bool NiffApi_WriteTagStemDirection(bool down);  // LogicalPlacement (0, 2 or 1, 0)
bool NiffApi_WriteTagGraceNote();  // GraceNote 0/1
bool NiffApi_WriteTagSmallSize();
bool NiffApi_WriteTagInvisible();
bool NiffApi_WriteTagTieDirection(BYTE direction);
// The parts of a symbol that goes on over a system break.
bool NiffApi_WriteTagMultiNodeEndOfSystem();
bool NiffApi_WriteTagMultiNodeStartOfSystem();
bool NiffApi_WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, BYTE grouping);
// Tag ID, and tag NumberOfNodes only when nodes is not 0.
bool NiffApi_WriteTagMultiNodeSymbolTags(SHORT id, SHORT nodes);

#endif

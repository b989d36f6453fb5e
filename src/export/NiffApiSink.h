// The seam between the NIFF writers and the NIFF call layer.
//
// The descriptions, the symbol states and the NIFF writing reader make every
// NiffApi_ call through NiffCalls(), the sink in use. The default sink
// forwards each call, unchanged, to the NiffApi_ function of the same name
// (export/niffio/NiffApi.h); a test installs a sink of its own that records
// the calls instead of writing a file. One method per NiffApi_ call, named
// after it without the prefix, with the same arguments and result.
//
// Main thread only, like the call layer itself.
#ifndef TALLOWMERE_EXPORT_NIFFAPISINK_H
#define TALLOWMERE_EXPORT_NIFFAPISINK_H

#include <cstdio>

#include "export/niffio/NiffApi.h"

class CNiffApiSink {
 public:
  CNiffApiSink() = default;
  CNiffApiSink(const CNiffApiSink&) = delete;
  CNiffApiSink& operator=(const CNiffApiSink&) = delete;
  virtual ~CNiffApiSink() = default;

  // Setup section.
  virtual bool WriteSetupSection(FILE* stream);
  virtual bool WriteSetupSection(NIFFIOFile* file);
  virtual bool WritePartDescription(SHORT partId, STROFFSET nameOffset,
                                    STROFFSET abbreviationOffset, SIGNEDBYTE transpose);
  virtual bool WriteStringSection(niffapiStringTable* table);
  virtual bool WriteStringTable(niffapiStringTable* table);
  virtual bool EndNiffFile();

  // Data section: lists.
  virtual bool BeginNewPage();
  virtual bool EndPage();
  virtual bool BeginNewSystem();
  virtual bool EndSystem();
  virtual bool BeginNewStaff(SHORT partId, BYTE lines, bool tab);
  virtual bool EndStaff();
  virtual bool WriteTagTabStaff();

  // Chunks.
  virtual bool WriteClef(BYTE shape, SIGNEDBYTE staffStep, BYTE octave);
  virtual bool WriteTimeSig(RATIONAL value);
  virtual bool WriteKeySig(SIGNEDBYTE code);
  virtual bool WriteNoteStem();
  virtual bool WriteNotehead(BYTE shape, RATIONAL duration, SIGNEDBYTE staffStep);
  virtual bool WriteRest(BYTE shape, RATIONAL duration);
  virtual bool WriteAccidental(BYTE shape);
  virtual bool WriteAugmentationDot();
  virtual bool WriteArticulationMark(SHORT shape);
  virtual bool WriteTabFretNumber(BYTE fret, int string);
  virtual bool WriteGuitarGrid(BYTE frets, BYTE strings, STROFFSET textOffset);
  virtual bool WriteGuitarChordSymbol(STROFFSET textOffset);
  virtual bool WriteText(STROFFSET textOffset);
  virtual bool WriteLyric(STROFFSET textOffset, BYTE verse);
  virtual bool WriteDynamic(BYTE code);
  virtual bool WriteEventTimeSlice(RATIONAL time);
  virtual bool WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick,
                            bool laterThick, int count);
  virtual bool WriteBeam(BYTE partsToLeft, BYTE partsToRight);
  virtual bool WriteTie();
  virtual bool WriteSlur();
  virtual bool WriteHairpin(BYTE direction);
  virtual bool WriteTuplet();

  // Tags of the pending chunk.
  virtual bool WriteTagsSize(SHORT width, SHORT height);
  virtual bool WriteTagAbsPlacement(SHORT horizontal, SHORT vertical);
  virtual bool WriteTagAnchorOverride(FOURCC chunkId);
  virtual bool WriteTagVoiceID(int voice);
  virtual bool WriteTagStemDirection(bool down);
  virtual bool WriteTagGraceNote();
  virtual bool WriteTagSmallSize();
  virtual bool WriteTagInvisible();
  virtual bool WriteTagTieDirection(BYTE direction);
  virtual bool WriteTagMultiNodeEndOfSystem();
  virtual bool WriteTagMultiNodeStartOfSystem();
  virtual bool WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, BYTE grouping);
  virtual bool WriteTagMultiNodeSymbolTags(SHORT id, SHORT nodes);
};

// The sink in use: the forwarding one unless a test installed its own.
CNiffApiSink& NiffCalls();
// Installs `sink` (null: the forwarding one again) and answers the sink that
// was in use, so that the caller can put it back.
CNiffApiSink* SetNiffApiSink(CNiffApiSink* sink);

#endif

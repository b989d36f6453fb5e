// exptmxml: the engine's MusicXML writers, partwise MusicXML 1.0 and 1.1.
//
// Exptmxml.cpp: the document, its parts and measures, attributes, the walk
// over a bar with its forwards, backups and end-of-bar corrections,
// multi-bar rests, clefs, barlines and endings; for 1.1 also the defaults,
// measure widths, print elements with system and staff distances, and
// cue, hidden and shown staves.
// Exptmxml_notes.cpp: notes with their beams, notations and lyrics.
// Exptmxml_dirs.cpp: directions (dynamics, wedges, coda and segno, words)
// and harmony from chord-symbol texts.
// Exptmxml_lines.cpp: indented lines, element lines, the conversion of the
// model's ISO 8859-1 texts, and the module state.
//
// The writers work on a prepared model only (preparescoreforsdkoutput,
// Outstage.h) and never change it. Each version keeps its own state. The
// document is written to a temporary file beside the path and renamed over
// it only once it is whole, so a failed export leaves an older file as it
// was.
#ifndef TALLOWMERE_CODE_VARDEN_EXPTMXML_H
#define TALLOWMERE_CODE_VARDEN_EXPTMXML_H

#include "Code/Varden/Mscript.h"

enum { EXPTMXML_10 = 0, EXPTMXML_11 = 1 };

// Null on success; "Xopenxml" (the file cannot be made), "Xwritexml" (a
// write, the close or the rename failed) or "Xunprepxml" (the model has not
// been prepared for output: a bar without its length, a stave without its
// output slot).
const char* exptmxml_mscripttofile(const MScriptScore* score, const char* path, int version);
// Measures of the first part in the last export (a multi-bar rest counts
// each of its measures).
int exptmxml_measureswritten();
// The line breaks asked of the writers; by default the engine's
// configuration (system breaks on, page breaks off). A negative value
// returns to the configuration.
void exptmxml_setbreaks(int systembreaks, int pagebreaks);
// The model's ISO 8859-1 text as XML character data in UTF-8: the five
// markup characters as entities, space to tilde and 160 to 255 kept,
// anything else dropped; at most 169 bytes and one character more. Kept
// in static storage until the next call.
const char* exptmxml_textISOtoUTF8(const char* text);

#endif

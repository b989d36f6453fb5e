// The engine's output stage as the score model sees it: preparation of the
// model for output and its file writers. Preparation is rationalising
// (Mscrutil.h), timing (Timevoic.h), attaching (Attach.h) and the pitches
// and bar start times (Exptutil.h). The writers take UTF-16 paths here;
// the MIDI file's `extra` is its start bar (an exptmidi_barplace, or null).
#ifndef TALLOWMERE_CODE_VARDEN_OUTSTAGE_H
#define TALLOWMERE_CODE_VARDEN_OUTSTAGE_H

struct MScriptScore;

void exptniff_tidyup();
// Rationalises the score, times it (looking for triplets when the engine's
// configuration asks to), attaches its objects and fills in pitches and bar
// start times; null, or the rationalising step's tag (the rest is then not
// done). *changed (when given) tells whether staves were invented.
const char* preparescoreforsdkoutput(MScriptScore* score, int* changed = nullptr);
const char* mscrptio_outputscore(MScriptScore* score, const char16_t* path);
const char* exptMIDI_mscripttofile(MScriptScore* score, const char16_t* path, int playback, void* extra);
const char* exptMXML_mscripttofile(MScriptScore* score, const char16_t* path);
const char* exptMXML11_mscripttofile(MScriptScore* score, const char16_t* path);
const char* exptNIFFg_mscripttofile(MScriptScore* score, const char16_t* path);

#endif

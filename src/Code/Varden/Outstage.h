// The engine's output stage as the score model sees it: preparation of the
// model for output and its file writers. The stage is not built yet: the
// preparation steps leave the model as it is and every writer but the score
// text file's answers "Xnooutstage" without touching the path. The timing
// step is the real one (Timevoic.h).
#ifndef TALLOWMERE_CODE_VARDEN_OUTSTAGE_H
#define TALLOWMERE_CODE_VARDEN_OUTSTAGE_H

struct MScriptScore;

void exptniff_tidyup();
const char* mscrutil_rationalisescore(MScriptScore* score, int out);
void timevoic_doscore(MScriptScore* score, int lookfortriplets);
void attach_all(MScriptScore* score);
void exptutil_augmentscore(MScriptScore* score);
const char* mscrptio_outputscore(MScriptScore* score, const char16_t* path);
const char* exptMIDI_mscripttofile(MScriptScore* score, const char16_t* path, int playback, void* extra);
const char* exptMXML_mscripttofile(MScriptScore* score, const char16_t* path);
const char* exptMXML11_mscripttofile(MScriptScore* score, const char16_t* path);
const char* exptNIFFg_mscripttofile(MScriptScore* score, const char16_t* path);

#endif

// The output stage's entries until the stage is built; see Outstage.h.
#include "Code/Varden/Outstage.h"

namespace {
const char kNotBuilt[] = "Xnooutstage";
}

void exptniff_tidyup() {}
const char* mscrutil_rationalisescore(MScriptScore*, int) { return nullptr; }
void timevoic_doscore(MScriptScore*, int) {}
void attach_all(MScriptScore*) {}
void exptutil_augmentscore(MScriptScore*) {}
const char* mscrptio_outputscore(MScriptScore*, const char16_t*) { return kNotBuilt; }
const char* exptMIDI_mscripttofile(MScriptScore*, const char16_t*, int, void*) { return kNotBuilt; }
const char* exptMXML_mscripttofile(MScriptScore*, const char16_t*) { return kNotBuilt; }
const char* exptMXML11_mscripttofile(MScriptScore*, const char16_t*) { return kNotBuilt; }
const char* exptNIFFg_mscripttofile(MScriptScore*, const char16_t*) { return kNotBuilt; }

// ocrtext: the text reader's set-up.
//
// Until the text reader exists its set-up only makes sure that its data is
// there: the header of the learned text references (textlref_init), the
// language data of the lyric language and the user dictionary (spell_init).
#ifndef TALLOWMERE_CODE_VARDEN_OCRTEXT_H
#define TALLOWMERE_CODE_VARDEN_OCRTEXT_H

// Null, or "Xreaddat" (learned text file), "Xspllinit" (language data)
// or "Xudicinit" (user dictionary).
const char* ocrtext_init(const char* language);
void ocrtext_tidyup();

#endif

// ocrtext: the text reader's set-up.
//
// Until the text reader exists its set-up only makes sure that its data is
// there: the learned text references, the language data of the lyric
// language (loaded, with the user dictionary, by spell_init) and the user
// dictionary.
#ifndef TALLOWMERE_CODE_VARDEN_OCRTEXT_H
#define TALLOWMERE_CODE_VARDEN_OCRTEXT_H

// Null, or "Xreaddat" (no learned text file), "Xspllinit" (language data)
// or "Xudicinit" (user dictionary).
const char* ocrtext_init(const char* language);
void ocrtext_tidyup();

#endif

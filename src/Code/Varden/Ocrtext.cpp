// ocrtext: the text reader's set-up (its data files).
#include "Code/Varden/Ocrtext.h"

#include "Code/Varden/Spell.h"
#include "Code/Varden/Textlref.h"

const char* ocrtext_init(const char* language) {
  if (const char* tag = textlref_init()) return tag;
  return spell_init(language);
}

void ocrtext_tidyup() {}

// ocrtext: the line reader's entry.
#include "Code/Varden/Ocrtext.h"

#include <cstring>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Posnscal.h"
#include "Code/Varden/Segpaths.h"
#include "Code/Varden/Segspell.h"

namespace {

// The last result; its words block stays allocated until freewords runs.
readlinerec thereadline = {0, 0, 0, 0, nullptr};

// The returned copy shares its words pointer with thereadline, so the caller must not free it. The
// line image is needed just for the reading and goes at once.
readlinerec readcurrent(int mode) {
  readline_readline(&thereadline, mode);
  readline_freelineim();
  return thereadline;
}

// Every read starts here, which ends the life of the words an earlier read returned. Clearing the
// record leaves a count of 0 beside a null pointer.
void freewords() {
  heapmem_free(&thereadline.words);
  std::memset(&thereadline, 0, sizeof thereadline);
}

}  // namespace

const char* ocrtext_init(const char* language) {
  // The first tag wins: readline_setup is not run after a failed readline_init.
  if (const char* tag = readline_init(language)) return tag;
  return readline_setup();
}

readlinerec ocrtext_readimage(unsigned char* image, int mode) {
  freewords();
  const int w = onebpp_gen_getwidth(image), h = onebpp_gen_getheight(image);
  readline_makelineim(onebpp_gen_getrowptr(image, 0), onebpp_gen_getnofwordsinrow(image), w, h);
  return readcurrent(mode);
}

readlinerec ocrtext_readbits(const uint32_t* bits, int wordsperrow, int w, int h, int mode) {
  freewords();
  readline_makelineim(bits, wordsperrow, w, h);
  return readcurrent(mode);
}

void ocrtext_tidyup() {
  badwords_tidyup();
  candlist_tidyup();
  findcuts_tidyup();
  lettersg_tidyup();
  posnscal_tidyup();
  readline_tidyup();
  segpaths_tidyup();
  wordseg_tidyup();
  segspell_tidyup();
  freewords();
}

// A drawn page of text for the text finder's tests: two five-line staves, a
// line of rendered lyric syllables ("Lit - tle lamb, lit - tle lamb") under
// the first and a line of rendered chord names ("C Am Dm G7 C F") above the
// second.
#ifndef TALLOWMERE_TESTS_TEXTDATA_TEXTPAGE_H
#define TALLOWMERE_TESTS_TEXTDATA_TEXTPAGE_H

#include <string>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Origccs.h"
#include "LineEval.h"
#include "LineRender.h"

namespace textpage {

constexpr int kSpacing = 16, kWidth = 1200, kHeight = 420;
constexpr int kTops[2] = {60, 260};

inline void Blit(pagegen::Bitmap* page, const linerender::Line& line, int top, int left) {
  for (int r = 0; r < line.image.height; ++r)
    for (int c = 0; c < line.image.width; ++c)
      if (line.image.get(r, c)) page->set(top + r, left + c);
}

// Draws the page (the line reader must be started); false with a message.
inline bool Draw(pagegen::Bitmap* page, std::string* error) {
  linerender::Line lyrics, chords;
  if (!linerender::RenderWords({"Lit", "-", "tle", "lamb,", "lit", "-", "tle", "lamb"}, 0, 0, 22, 7, &lyrics, error) ||
      !linerender::RenderWords({"C", "Am", "Dm", "G7", "C", "F"}, 0, 0, 22, 7, &chords, error))
    return false;
  *page = pagegen::Bitmap(kWidth, kHeight);
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 5; ++k)
      for (int c = 40; c < kWidth - 40; ++c) page->set(kTops[s] + kSpacing * k, c);
  Blit(page, lyrics, kTops[0] + 4 * kSpacing + 30, 100);
  Blit(page, chords, kTops[1] - chords.image.height - 30, 100);
  return true;
}

// Hands the page and its two staves to the engine and finds its text (both
// kinds); run it under the engine's protection. Answers the page set-up's
// failure, or null.
inline const char* FindText(const pagegen::Bitmap& page) {
  if (const char* e = onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(page.bits.data()), kWidth,
                                                kHeight, 0))
    return e;
  for (int s = 0; s < 2; ++s) {
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = 5;
    m->left = 40;
    m->right = kWidth - 40;
    m->systemnum = s;
    m->spacing = kSpacing * 1024;
    m->thickness = 1024;
    for (int k = 0; k < 5; ++k)
      for (int c = 0; c < kWidth; ++c) m->rposns[k][c] = (kTops[s] + kSpacing * k) * 1024;
    keepnewstavelinemodel();
  }
  findscal_setdominant(kSpacing * 1024);
  findscal_setmaximum(kSpacing * 1024);
  origccs_findccs();
  findtext_find(1, 1);
  return nullptr;
}

// Lets go of what FindText set up.
inline void Tidy() {
  findtext_tidyup();
  origccs_loseccs();
  findstav_tidyup();
  onebpp_tidyup();
}

}  // namespace textpage

#endif

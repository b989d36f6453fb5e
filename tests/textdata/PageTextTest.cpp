// Text finding with the line reader on a drawn page: a line of rendered
// lyric syllables under the first stave and a line of rendered chord names
// above the second become a lyric line and six chord-name stave texts,
// and the syllables reach the score model with their hyphens.
#ifdef TM_HAVE_LINERENDER
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Origccs.h"
#include "Code/Varden/Slurtext.h"
#include "LineEval.h"
#include "LineRender.h"

namespace {

constexpr int kSpacing = 16, kWidth = 1200, kHeight = 420;
constexpr int kTops[2] = {60, 260};

void Blit(pagegen::Bitmap* page, const linerender::Line& line, int top, int left) {
  for (int r = 0; r < line.image.height; ++r)
    for (int c = 0; c < line.image.width; ++c)
      if (line.image.get(r, c)) page->set(top + r, left + c);
}

TEST(PageText, LyricsAndChordNamesFromRenderedLines) {
  ASSERT_EQ(linerender::StartReader(), nullptr);
  linerender::Line lyrics, chords;
  std::string error;
  ASSERT_TRUE(linerender::RenderWords({"Lit", "-", "tle", "lamb,", "lit", "-", "tle", "lamb"}, 0, 0, 22, 7, &lyrics,
                                      &error))
      << error;
  ASSERT_TRUE(linerender::RenderWords({"C", "Am", "Dm", "G7", "C", "F"}, 0, 0, 22, 7, &chords, &error)) << error;
  pagegen::Bitmap page(kWidth, kHeight);
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 5; ++k)
      for (int c = 40; c < kWidth - 40; ++c) page.set(kTops[s] + kSpacing * k, c);
  Blit(&page, lyrics, 60 + 4 * kSpacing + 30, 100);
  Blit(&page, chords, kTops[1] - chords.image.height - 30, 100);

  bool done = false;
  const int how = environ_protect([&] {
    ASSERT_EQ(onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(page.bits.data()), kWidth, kHeight, 0),
              nullptr);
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

    ASSERT_EQ(findtext_noflyriclines(), 1);
    std::vector<std::string> words;
    for (int k = 0; k < findtext_lyriclinenwords(0); ++k) words.push_back(findtext_lyricwordtext(findtext_wordindex(0, k)));
    EXPECT_EQ(words, (std::vector<std::string>{"Lit", "-", "tle", "lamb,", "lit", "-", "tle", "lamb"}));
    std::vector<std::string> names;
    for (int i = 0; i < findtext_nofstavetextlines(); ++i) {
      EXPECT_EQ(findtext_stavetextlinetype(i), 1);
      names.push_back(findtext_stavetextwordtext(findtext_wordindex(i, 0)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"C", "Am", "Dm", "G7", "C", "F"}));

    mscript_makeemptyscore("a score");
    mscript_addpage("page.tif");
    slurtext_interplyrics();
    slurtext_interpstavetext();
    std::vector<std::string> syllables;
    for (int i = 0; i < mscript_noflyricelements(0, 0, 0, 0); ++i)
      syllables.push_back(mscript_getlyricelement(0, 0, 0, 0, i).text$);
    EXPECT_EQ(syllables, (std::vector<std::string>{"Lit-", "tle", "lamb,", "lit-", "tle", "lamb"}));
    EXPECT_EQ(mscript_nofstavetexts(0, 1, 0), 6);  // the chord names go to the stave below them
    done = true;
  });
  EXPECT_EQ(how, ENVIRON_DONE);
  EXPECT_TRUE(done);
  mscript_tidyup();
  findtext_tidyup();
  origccs_loseccs();
  findstav_tidyup();
  onebpp_tidyup();
  linerender::StopReader();
}

}  // namespace
#endif

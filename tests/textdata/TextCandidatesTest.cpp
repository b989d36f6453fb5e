// The words the text finder reads become candidates of the graph: a
// vertex each, lyric words first, each as sure as its line shared among
// its words.
#ifdef TM_HAVE_LINERENDER
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Origccs.h"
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

TEST(TextCandidates, EveryWordIsAVertex) {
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
    const int n = findtext_lyriclinenwords(0);
    int words = n;
    for (int i = 0; i < findtext_nofstavetextlines(); ++i) words += findtext_stavetextlinenwords(i);
    makemocg_addtextinterps();
    EXPECT_EQ(mocgraph_nofvertices(), words);
    EXPECT_GT(words, n);
    // Lyric words come first, in line and word order.
    EXPECT_EQ(mocgraph_vertexfrommoi(MOC_LYRICWORD, findtext_wordindex(0, 0)), 0);
    const int w = findtext_wordindex(0, 2);
    const double p = ambigres_baseptrue(MOC_LYRICWORD, w);
    EXPECT_NEAR(ambigres_contextualptrue(mocgraph_vertexfrommoi(MOC_LYRICWORD, w)),
                std::fmin(0.9999, std::fmax(0.0001, std::pow(p, 1.0 / n))), 1e-12);
    done = true;
  });
  EXPECT_EQ(how, ENVIRON_DONE);
  EXPECT_TRUE(done);
  mocgraph_tidyup();
  findtext_tidyup();
  origccs_loseccs();
  findstav_tidyup();
  onebpp_tidyup();
  linerender::StopReader();
}

}  // namespace
#endif

// The words the text finder reads become candidates of the graph: a
// vertex each, lyric words first, each as sure as its line shared among
// its words.
#ifdef TM_HAVE_LINERENDER
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "TextPage.h"

namespace {

TEST(TextCandidates, EveryWordIsAVertex) {
  ASSERT_EQ(linerender::StartReader(), nullptr);
  pagegen::Bitmap page;
  std::string error;
  ASSERT_TRUE(textpage::Draw(&page, &error)) << error;

  bool done = false;
  const int how = environ_protect([&] {
    ASSERT_EQ(textpage::FindText(page), nullptr);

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
  textpage::Tidy();
  linerender::StopReader();
}

}  // namespace
#endif

// Text finding with the line reader on a drawn page: a line of rendered
// lyric syllables under the first stave and a line of rendered chord names
// above the second become a lyric line and six chord-name stave texts,
// and the syllables reach the score model with their hyphens.
#ifdef TM_HAVE_LINERENDER
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Slurtext.h"
#include "TextPage.h"

namespace {

TEST(PageText, LyricsAndChordNamesFromRenderedLines) {
  ASSERT_EQ(linerender::StartReader(), nullptr);
  pagegen::Bitmap page;
  std::string error;
  ASSERT_TRUE(textpage::Draw(&page, &error)) << error;

  bool done = false;
  const int how = environ_protect([&] {
    ASSERT_EQ(textpage::FindText(page), nullptr);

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
  textpage::Tidy();
  linerender::StopReader();
}

}  // namespace
#endif

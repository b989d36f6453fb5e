// Text finding on a drawn page with a scripted line reader (each word a
// run of black columns, its text taken from the mode's script), and the
// lyric and stave-text interpreters into the score model.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Origccs.h"
#include "Code/Varden/Slurtext.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "VardenFixture.h"

namespace {

std::vector<std::string> g_script[4];  // texts of the words, by mode
// Texts of the narrow lyric reads after a line's (over 200 columns), one a read.
std::vector<std::string> g_reread;
size_t g_rereads = 0;
bool g_lineread = false;
int g_cost[4];
int g_capheight = 0;  // the capital height the reader measures; 0 the image's height
std::vector<int> g_modes;  // the modes read, in order
readwordrec g_words[64];

readlinerec ScriptedReader(unsigned char* image, int mode) {
  g_modes.push_back(mode);
  const int w = onebpp_gen_getwidth(image), h = onebpp_gen_getheight(image);
  readlinerec line{};
  line.capheight = g_capheight > 0 ? g_capheight : h;
  line.words = g_words;
  if (!g_script[mode].empty() && g_script[mode][0] == "<none>") return line;
  const bool reread = mode == 0 && g_lineread && w < 50 && g_rereads < g_reread.size();
  if (mode == 0 && w > 200) g_lineread = true;
  int c = 0;
  while (c < w && line.nofwords < 64) {
    while (c < w && !onebpp_gen_blackinrect(image, 0, c, h, c + 1)) ++c;
    if (c >= w) break;
    const int left = c;
    int white = 0;
    while (c < w && white < 8) {
      white = onebpp_gen_blackinrect(image, 0, c, h, c + 1) ? 0 : white + 1;
      ++c;
    }
    readwordrec& word = g_words[line.nofwords];
    word = readwordrec{};
    word.left = left;
    word.right = c - white;
    word.top = 0;
    word.bottom = word.baseline = h;
    word.cost = g_cost[mode];
    const std::vector<std::string>& s = g_script[mode];
    const std::string text = reread ? g_reread[g_rereads++]
                             : size_t(line.nofwords) < s.size() ? s[size_t(line.nofwords)] : "x";
    std::snprintf(word.text, sizeof word.text, "%s", text.c_str());
    ++line.nofwords;
  }
  line.words = g_words;
  return line;
}

constexpr int kRows[3] = {60, 200, 360};

class Findtext : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    for (auto& s : g_script) s.clear();
    g_reread.clear();
    g_rereads = 0;
    g_lineread = false;
    for (int& c : g_cost) c = 100;
    g_capheight = 0;
    g_modes.clear();
    findtext_setreader(ScriptedReader);
    // The shipped language data tells letters from other characters.
    getfpath_init((std::string(TM_RESOURCES) + "/Varden").c_str());
    userdict_setusercopy(nullptr, nullptr);
    ASSERT_EQ(spell_init("English"), nullptr);
  }
  void TearDown() override {
    findtext_setreader(nullptr);
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
    getfpath_tidyup();
    VardenTest::TearDown();
  }
  // Three staves 12 px apart from column 40 to 600, and blobs 20 x 15 px
  // (a word each) with their bottoms on `row` at the given columns; and
  // strokes (top row, first column, column past the last, rows).
  struct Flat {
    int row, left, right, rows = 3;
  };
  void Page(const std::vector<std::pair<int, std::vector<int>>>& lines, const std::vector<Flat>& flats = {}) {
    PageBits bits(640, 460);
    for (int s = 0; s < 3; ++s)
      for (int k = 0; k < 5; ++k) bits.hline(kRows[s] + 12 * k, 40, 600);
    for (const auto& l : lines)
      for (int c : l.second)
        for (int r = l.first - 15; r < l.first; ++r) bits.hline(r, c, c + 20);
    for (const Flat& f : flats)
      for (int r = f.row; r < f.row + f.rows; ++r) bits.hline(r, f.left, f.right);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), 640, 460, 0), nullptr);
    for (int s = 0; s < 3; ++s) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 40;
      m->right = 600;
      m->systemnum = s;
      m->spacing = 12 * 1024;
      m->thickness = 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < 640; ++c) m->rposns[k][c] = (kRows[s] + 12 * k) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(12 * 1024);
    findscal_setmaximum(12 * 1024);
    origccs_findccs();
  }
  static std::vector<std::string> StaveTexts(int type) {
    std::vector<std::string> out;
    for (int i = 0; i < findtext_nofstavetextlines(); ++i)
      if (findtext_stavetextlinetype(i) == type)
        for (int k = 0; k < findtext_stavetextlinenwords(i); ++k)
          out.push_back(findtext_stavetextwordtext(findtext_wordindex(i, k)));
    return out;
  }
  static void Model() {
    mscript_tidyup();
    mscript_makeemptyscore("a score");
    mscript_addpage("page.tif");
  }
};

TEST_F(Findtext, SwitchesChooseWhatIsFound) {
  const std::vector<int> chords = {100, 200, 300};
  struct Case {
    int lyrics, stavetext;
    int lyriclines, chordtexts;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 3}, {1, 1, 0, 3}};
  for (const Case& c : cases) {
    Page({{185, chords}});
    for (auto& s : g_script) s = {"C", "Am", "G7"};
    const int64_t before = heapmem_blocksheld();
    findtext_find(c.lyrics, c.stavetext);
    EXPECT_EQ(findtext_noflyriclines(), c.lyriclines) << c.lyrics << c.stavetext;
    EXPECT_EQ(int(StaveTexts(1).size()), c.chordtexts) << c.lyrics << c.stavetext;
    EXPECT_EQ(int(StaveTexts(0).size()), 0);
    if (!c.lyrics && !c.stavetext) {
      EXPECT_EQ(heapmem_blocksheld(), before);  // nothing allocated
      EXPECT_TRUE(g_modes.empty());
    }
    if (!c.stavetext) {
      for (int m : g_modes) EXPECT_NE(m, 2);  // chord names never looked for
    }
    if (c.chordtexts == 3) {
      EXPECT_EQ(StaveTexts(1), (std::vector<std::string>{"C", "Am", "G7"}));
      const geometry_box b = findtext_stavetextwordbbox(findtext_wordindex(1, 0));
      EXPECT_EQ(b.left, 200);
      EXPECT_EQ(b.bottom, 185);
      EXPECT_EQ(findtext_stavetextlinebotlft(1).column, 200);
      EXPECT_EQ(findtext_stavetextlinebotrgt(1).column, 220);
    }
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
    g_modes.clear();
  }
}

TEST_F(Findtext, ALineReadingAsBothGoesToTheLowerMeanCost) {
  struct Case {
    int lyriccost, chordcost;
    bool lyrics;
  } cases[] = {{100, 100, false}, {90, 100, true}, {100, 90, false}};
  for (const Case& c : cases) {
    Page({{185, {100, 200, 300}}});
    g_script[0] = {"Amen", "Dear", "Gee"};
    g_script[2] = {"Am", "D", "G"};
    g_cost[0] = c.lyriccost;
    g_cost[2] = c.chordcost;
    findtext_find(1, 1);
    EXPECT_EQ(findtext_noflyriclines(), c.lyrics ? 1 : 0) << c.lyriccost;
    EXPECT_EQ(StaveTexts(1).size(), c.lyrics ? 0u : 3u) << c.lyriccost;
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
  }
}

TEST_F(Findtext, ALyricLineBelowTheLastStaveWithNoneAboveIsRefused) {
  Page({{435, {100, 200, 300, 400}}});
  g_script[0] = {"lo", "ve", "ly", "day"};
  findtext_find(1, 0);
  EXPECT_EQ(findtext_noflyriclines(), 0);
}

TEST_F(Findtext, WordsSpreadWideJustOverAStaveAreNoLyricLine) {
  // Staves 1 and 2 have their top lines at rows 200 and 360, 12 px apart.
  const struct {
    int row;
    std::vector<int> columns;
    int lyriclines;
  } cases[] = {
      {185, {100, 400}, 0},  // just over stave 1, far apart: expressions
      {185, {100, 200}, 1},  // near together: syllables
      {130, {100, 400}, 1},  // nearer the stave above: its lyrics
  };
  for (const auto& c : cases) {
    Page({{c.row, c.columns}});
    g_script[0] = {"dolce", "cantabile"};
    findtext_find(1, 0);
    EXPECT_EQ(findtext_noflyriclines(), c.lyriclines) << c.row << " " << c.columns[1];
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
  }
}

TEST_F(Findtext, AShortRowOfDirectionsMisreadAsLyricsIsLeftToTheStaveTexts) {
  // Two words under stave 0, where its lyrics would hang.
  const struct {
    std::vector<std::string> lyric, stave;
    int lyriclines;
  } cases[] = {
      {{"dolee", "dolee"}, {"dolce", "dolce"}, 0},  // the stave-text reading knows both
      {{"dolce", "dolce"}, {"dolce", "dolce"}, 1},  // the lyric reading knows them itself
      {{"dolee", "dolee"}, {"dolce", "dolee"}, 1},  // one word unknown either way
  };
  for (const auto& c : cases) {
    Page({{130, {100, 200}}});
    ASSERT_EQ(spell_init("English"), nullptr);  // the frame's tidy-up ends the dictionary
    g_script[0] = c.lyric;
    g_script[1] = c.stave;
    findtext_find(1, 1);
    EXPECT_EQ(findtext_noflyriclines(), c.lyriclines) << c.lyric[0] << " " << c.stave[1];
    if (c.lyriclines == 0) {
      EXPECT_EQ(StaveTexts(0), (std::vector<std::string>{"dolce", "dolce"}));
    }
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
  }
}

TEST_F(Findtext, TheDotOfAnIHighAboveTheBaselineJoinsItsLineOnAFineScan) {
  // Baseline 1000; the dot ends 1.7 spacings above it, as in a lyric's type.
  const struct {
    int spacing;
    bool dot, taken;
  } cases[] = {{41, true, true}, {41, false, false}, {21, true, false}};
  for (const auto& c : cases) {
    findscal_setdominant(c.spacing * 1024);
    const int bottom = 1000 - c.spacing * 17 / 10;
    EXPECT_EQ(findtext_inlonglineband(geometry_box{100, bottom - 8, 108, bottom}, 1000, c.dot), c.taken)
        << c.spacing << c.dot;
  }
  findscal_setdominant(41 * 1024);
  EXPECT_TRUE(findtext_inlonglineband(geometry_box{100, 950, 140, 1000}, 1000, false)) << "a letter";
  EXPECT_FALSE(findtext_inlonglineband(geometry_box{100, 900, 140, 920}, 1000, true)) << "over two spacings up";
}

TEST_F(Findtext, LyricsWordsAndTheirIndex) {
  EXPECT_EQ(findtext_wordindex(3, 12), 3012);
  EXPECT_EQ(findtext_linefromwordindex(3012), 3);
  Page({{185, {100, 140, 180, 220}}});
  g_script[0] = {"lo", "-", "ve", "ly"};
  findtext_find(1, 1);
  ASSERT_EQ(findtext_noflyriclines(), 1);
  ASSERT_EQ(findtext_lyriclinenwords(0), 4);
  EXPECT_EQ(findtext_lyriclinepointsize(0), 15 * 1741);
  EXPECT_EQ(findtext_nofstavetextlines(), 0);
  EXPECT_TRUE(FailsCheck([] { findtext_lyricwordtext(findtext_wordindex(0, 4)); }));
  EXPECT_TRUE(FailsCheck([] { findtext_lyriclinestyle(1); }));
  EXPECT_TRUE(FailsCheck([] { findtext_find(1, 1); }));  // the stores are held

  Model();
  slurtext_interplyrics();
  ASSERT_EQ(mscript_noflyriclines(0, 0, 0), 1);  // under stave 0 (each stave a system)
  std::vector<std::string> texts;
  for (int i = 0; i < mscript_noflyricelements(0, 0, 0, 0); ++i) texts.push_back(mscript_getlyricelement(0, 0, 0, 0, i).text$);
  EXPECT_EQ(texts, (std::vector<std::string>{"lo-", "ve", "ly"}));

  // Removed words keep their boxes; a line of empty words adds nothing.
  const geometry_box before = findtext_lyricwordbbox(2);
  for (int k = 0; k < 4; ++k) findtext_removelyricword(k);
  EXPECT_STREQ(findtext_lyricwordtext(2), "");
  EXPECT_EQ(findtext_lyricwordbbox(2).left, before.left);
  EXPECT_EQ(findtext_lyriclinenwords(0), 4);
  Model();
  slurtext_interplyrics();
  EXPECT_EQ(mscript_noflyriclines(0, 0, 0), 0);
}

TEST_F(Findtext, ALoneChordNameIsAChordText) {
  // "F" has no two letters side by side: only the chord test keeps it.
  Page({{150, {100}}});
  g_script[0] = {"."};  // no baseline votes, so no long line
  g_script[1] = {"F"};
  findtext_find(1, 1);
  ASSERT_EQ(findtext_nofstavetextlines(), 1);
  EXPECT_EQ(findtext_stavetextlinetype(0), 1);
  EXPECT_STREQ(findtext_stavetextwordtext(0), "F");
}

TEST_F(Findtext, AStaveTextKeepsTheWordsThatFitAHundredCharacters) {
  Page({{185, {200, 235, 270, 305, 340}}});
  g_script[0] = {"."};
  g_script[1] = {std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), std::string(30, 'd'), "ff"};
  findtext_find(1, 1);
  ASSERT_EQ(findtext_nofstavetextlines(), 1);
  Model();
  slurtext_interpstavetext();
  ASSERT_EQ(mscript_nofstavetexts(0, 0, 0) + mscript_nofstavetexts(0, 1, 0), 1);
  const int y = mscript_nofstavetexts(0, 0, 0) == 1 ? 0 : 1;
  const MScriptStaveText t = mscript_getstavetext(0, y, 0, 0);
  EXPECT_EQ(std::string(t.text$), std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(30, 'c') + " ff");
  EXPECT_EQ(t.type, 0);
  EXPECT_EQ(y, 1);  // nearer the stave below
}

TEST_F(Findtext, OddPagesGiveDefinedResults) {
  // More short lines than the stave-text store holds: the first 100 kept.
  std::vector<std::pair<int, std::vector<int>>> many;
  std::vector<int> columns;
  for (int k = 0; k < 11; ++k) columns.push_back(40 + 50 * k);
  for (int row : {130, 150, 170, 190, 270, 290, 310, 330, 350, 430, 450}) many.push_back({row, columns});
  Page(many);
  g_script[0] = {"<none>"};  // nothing read first, so room for 100 only
  g_script[1] = {"ab"};
  findtext_find(1, 1);
  EXPECT_EQ(findtext_nofstavetextlines(), 100);
  findtext_tidyup();
  origccs_loseccs();
  TidyEngineFrame();

  // Text in the page's first and last rows, and lines touching a stave.
  Page({{15, {100, 130, 160}}, {460, {100, 130, 160}}, {70, {300, 330, 360}}});
  for (auto& s : g_script) s = {"lo", "ve", "ly"};
  findtext_find(1, 1);
  EXPECT_EQ(g_failedChecks, 0);
  for (int i = 0; i < findtext_nofstavetextlines(); ++i) {
    const geometry_box b = findtext_stavetextwordbbox(findtext_wordindex(i, 0));
    EXPECT_TRUE(b.top < 60 || b.bottom > 410) << b.top;  // never the line on the stave
  }
}

TEST_F(Findtext, LigaturesSharpsAndQuotesAreConverted) {
  char out[32];
  findtext_convertligsharpsquotesetc("C\x87 B\x88 \x9E\x9F \x90\x91\x94\x95\x8F\xE9", out, 32);
  EXPECT_STREQ(out, "C# Bb fifl ''\"\"\xE9");
  findtext_convertligsharpsquotesetc(std::string(31, '\x9E').c_str(), out, 32);
  EXPECT_EQ(std::strlen(out), 31u);  // truncated to the word's room
}

}  // namespace

TEST_F(Findtext, HyphensInsideALyricWordCutItIntoSyllables) {
  // Read words (0x96 the en dash) against the elements they give, and the
  // left column of the second element: at the end of the hyphen's ink when
  // the page shows it, else by the letters' share of the word's box.
  const struct {
    std::vector<int> blobs;
    std::vector<Flat> hyphens;
    std::vector<std::string> words, elements;
    int secondleft;
  } cases[] = {
      {{100, 142}, {{176, 127, 137}}, {"gold-en"}, {"gold-", "en"}, 137},
      {{100, 142}, {{176, 127, 137}}, {"gent4y"}, {"gent-", "ly"}, 137},  // the hyphen and l read as a 4
      {{100, 124}, {}, {"gent4y"}, {"gent4y"}, 300},  // no hyphen in the ink
      {{100, 124}, {}, {"a\x96way"}, {"a-", "way"}, 117},
      {{100, 200}, {}, {"won", "\x96" "der"}, {"won-", "der"}, 200},
      {{100, 140, 180}, {}, {"lo", "-", "ve"}, {"lo-", "ve"}, 180},
  };
  // Two more words end each line, as a lyric line has.
  for (const auto& c : cases) {
    std::vector<int> blobs = c.blobs;
    blobs.insert(blobs.end(), {300, 340});
    Page({{185, blobs}}, c.hyphens);
    g_script[0] = c.words;
    g_script[0].insert(g_script[0].end(), {"sun", "day"});
    std::vector<std::string> elements = c.elements;
    elements.insert(elements.end(), {"sun", "day"});
    findtext_find(1, 0);
    Model();
    slurtext_interplyrics();
    std::vector<std::string> texts;
    int secondleft = -1;
    if (mscript_noflyriclines(0, 0, 0) > 0)
      for (int i = 0; i < mscript_noflyricelements(0, 0, 0, 0); ++i) {
        texts.push_back(mscript_getlyricelement(0, 0, 0, 0, i).text$);
        if (i == 1) secondleft = mscript_getlyricelement(0, 0, 0, 0, i).box.left;
      }
    EXPECT_EQ(texts, elements) << c.words[0];
    EXPECT_EQ(secondleft, c.secondleft) << c.words[0];
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
  }
}

TEST_F(Findtext, ALyricWordReadAcrossTwoNotesIsCutBetweenThem) {
  // One word of blobs six columns apart (the reader parts words at eight),
  // then two more words, over heads of the stave above centred at the
  // given columns. Each piece is read again ("1norn", "ing"); the line's
  // letters stay.
  const struct {
    std::vector<int> blobs, heads;
    std::vector<std::string> words;
    int secondleft;
  } cases[] = {
      {{100, 126}, {110, 136}, {"morn", "ing", "sun", "day"}, 126},
      {{100, 126, 152}, {110, 149}, {"morn", "ing", "sun", "day"}, 126},  // a letter gap as wide
      {{100, 126}, {110}, {"morning", "sun", "day"}, 300},                // one note
      {{100, 126}, {123, 200}, {"morning", "sun", "day"}, 300},           // centred under the first: a melisma
  };
  for (const auto& c : cases) {
    std::vector<int> blobs = c.blobs;
    blobs.insert(blobs.end(), {300, 340});
    Page({{185, blobs}});
    lnheadpt_init();
    for (int column : c.heads) findhead_storehead(FINDHEAD_SOLID, column - 10, column + 10, 84, 0);
    g_script[0] = {"morning", "sun", "day"};
    g_reread = {"1norn", "ing"};
    g_rereads = 0;
    g_lineread = false;
    findtext_find(1, 0);
    ASSERT_EQ(findtext_noflyriclines(), 1) << c.heads.size();
    std::vector<std::string> words;
    for (int k = 0; k < findtext_lyriclinenwords(0); ++k) words.push_back(findtext_lyricwordtext(findtext_wordindex(0, k)));
    EXPECT_EQ(words, c.words) << c.heads[0];
    EXPECT_EQ(findtext_lyricwordbbox(findtext_wordindex(0, 1)).left, c.secondleft) << c.heads[0];
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
    g_modes.clear();
  }
}

TEST_F(Findtext, AShortLineOfSmallLettersOnlyIsMeasuredByThem) {
  // The reader measures the line 15 px high against a spacing of 20: too
  // small for capitals, the right size for small letters.
  const struct {
    const char* text;
    size_t kept;
  } cases[] = {{"espressivo", 1}, {"dolce", 0}, {"Espressivo", 0}};
  for (const auto& c : cases) {
    Page({{150, {300}}});
    findscal_setdominant(20 * 1024);
    for (auto& s : g_script) s = {c.text};
    findtext_find(0, 1);
    EXPECT_EQ(StaveTexts(0).size(), c.kept) << c.text;
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
  }
  // Such a line is stave text, not a vote for a row of lyrics.
  Page({{150, {100, 140, 180, 220}}});
  findscal_setdominant(20 * 1024);
  for (auto& s : g_script) s = {"esp", "ressivo", "mesa", "verso"};
  findtext_find(1, 1);
  EXPECT_EQ(findtext_noflyriclines(), 0);
  EXPECT_EQ(StaveTexts(0), (std::vector<std::string>{"esp", "ressivo", "mesa", "verso"}));
}

TEST_F(Findtext, AShortLineMeasuredAtItsSmallLettersIsMeasuredByItsTallOnes) {
  // The reader puts the capital height at 7 px against a spacing of 12;
  // the words' boxes stand 15 px over the baseline. A dictionary word with a
  // letter of capital height shows the line's size; one of small letters
  // only is measured by them, 7 px a small letter's height, too small still;
  // a word the dictionary lacks ("bZZ." for "pizz.") shows nothing.
  const struct {
    const char* text;
    size_t kept;
  } cases[] = {{"cantabile", 1}, {"legato", 1}, {"sempre", 0}, {"bZZ.", 0}};
  for (const auto& c : cases) {
    Page({{150, {300}}});
    ASSERT_EQ(spell_init("English"), nullptr);  // the frame's tidy-up ends the dictionary
    g_capheight = 7;
    for (auto& s : g_script) s = {c.text};
    findtext_find(0, 1);
    EXPECT_EQ(StaveTexts(0).size(), c.kept) << c.text;
    findtext_tidyup();
    origccs_loseccs();
    TidyEngineFrame();
  }
}

TEST_F(Findtext, AChordNameTakesInItsRaisedFigure) {
  // Chord names on row 185; the 7 of the last, 6 x 20 px, is raised to end
  // a spacing and a quarter over the baseline, above the letters' band of
  // a long line.
  Page({{185, {100, 200, 300, 400, 500}}}, {{152, 522, 528, 20}});
  g_script[2] = {"C", "Am", "F", "C", "G7"};
  findtext_find(0, 1);
  ASSERT_EQ(StaveTexts(1), (std::vector<std::string>{"C", "Am", "F", "C", "G7"}));
  EXPECT_EQ(findtext_stavetextwordbbox(findtext_wordindex(4, 0)).top, 152);
  EXPECT_EQ(findtext_stavetextwordbbox(findtext_wordindex(4, 0)).right, 528);
  findtext_tidyup();
  origccs_loseccs();
  TidyEngineFrame();
  // A row of words 29 px above the chord names (a tempo mark) lies nearer
  // the 7's box than the chord names' row; the 7 stands right after the G.
  Page({{156, {60, 90, 120, 150, 180, 210}}, {185, {100, 200, 300, 400, 500}}}, {{152, 522, 528, 20}});
  g_script[2] = {"C", "Am", "F", "C", "G7"};
  findtext_find(0, 1);
  int last = -1;
  for (int i = 0; i < findtext_nofstavetextlines(); ++i)
    if (findtext_stavetextlinetype(i) == 1) last = i;
  ASSERT_GE(last, 0);
  EXPECT_EQ(findtext_stavetextwordbbox(findtext_wordindex(last, 0)).right, 528);
}

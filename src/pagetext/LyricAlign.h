// Lyric lines: the syllables under a stave are read word by word, each with
// its own baseline and style marks; alignment puts the words of one line on
// the line's baseline and gives them the line's style.
//
//   alignLyrics  groups the page's lyrics (type 13) into lines by baseline
//                (within T = dpi / 24 of the line's mean), gives every text
//                of a line the mean baseline and makes style codes 13 and 15
//                uniform by majority; possible lyrics (type 9) on a line join
//                it when TT_Lyrics confirms them
//   TT_Lyrics    whether a text is a lyric: a syllable of the engine's lyric
//                lines, or a possible lyric on a line that reads as a word;
//                typed 13 and attached to the note above (TextReading.cpp)
//
// At most 128 lines are formed. A text whose baseline lies within a line
// already formed (inclusive at both ends) is not looked at again. With a
// tolerance of 0 (a page under 24 dpi) no baselines can agree and nothing
// is aligned.
#ifndef TALLOWMERE_PAGETEXT_LYRICALIGN_H
#define TALLOWMERE_PAGETEXT_LYRICALIGN_H

#include "pagetext/TextClassify.h"

constexpr int kMaxLyricLines = 128;

void alignLyrics(TextPage& page);
// `confirm` is 0 from the cascade (true claims the text), 1 from alignment
// (true joins a possible lyric to its line).
bool TT_Lyrics(TextRec& text, TextPage& page, int confirm);

#endif

// The page-level texts of printed music and the numbers of the music itself.
//
//   TT_Title, TT_Composer, TT_Lyricist, TT_ComLyr     titles and credits
//   TT_Copyright, checkCopyrightText                  copyright notices
//   beginsWithExpandedCopyright, containsExpandedCopyright,
//   convertCopyrightSymbols                           "(C)" and "@" as signs
//   TT_General, checkMiscellaneousText                general texts below
//   TT_PageNum, TT_BarNum                             page and bar numbers
//   TT_Miscellaneous                                  possible lyrics
//
// Each classifier answers true when it claims the text (the cascade stops
// for it). The page-level ones (title, composer, lyricist, copyright,
// general, page number) take the final type only with `commit`, the
// cascade's last-system flag; without it they may claim a text and leave it
// for the last system. Every one answers false at once for a text the
// engine delivered. The first and last staves are the page's first and last;
// top and bottom lines are a stave's `y1` and `y2`.
//
// Edge cases:
//  1. The composer test divides the left margin by the right one, the
//     lyricist test the right by the left: a text touching that edge of the
//     image (margin 0 or less) is flush there. Flush right is a composer and
//     flush left a lyricist when the other margin is positive; a text
//     touching both edges is neither.
//  2. A copyright word that reads as empty from the strings file marks
//     nothing (an empty word would be found in every text).
#ifndef TALLOWMERE_PAGETEXT_CREDITS_H
#define TALLOWMERE_PAGETEXT_CREDITS_H

#include "pagetext/TextClassify.h"

// Message numbers of the words that mark a copyright notice.
constexpr int kMsgCopyrightSign = 689;   // read with at most 16 units
constexpr int kMsgCopyrightWord = 690;   // at most 64 units
constexpr int kMsgRightsReserved = 750;  // at most 64 units

bool TT_Title(TextRec& text, const TextPage& page, bool commit);
bool TT_Composer(TextRec& text, const TextPage& page, bool commit);
bool TT_Lyricist(TextRec& text, const TextPage& page, bool commit);
// A combined composer-and-lyricist credit: not told apart, always false.
bool TT_ComLyr(TextRec& text, const TextPage& page, bool commit);
bool TT_Copyright(TextRec& text, const TextPage& page, bool commit);
bool TT_General(TextRec& text, const TextPage& page, bool commit);
bool TT_PageNum(TextRec& text, const TextPage& page, bool commit);
bool TT_BarNum(TextRec& text, TextPage& page);
bool TT_Miscellaneous(TextRec& text, TextPage& page);

// Every text at or below the topmost copyright notice (type 4), but for
// discarded texts and floating symbols, becomes a copyright notice.
void checkCopyrightText(text16* shorts, int shortCount, text256* longs, int longCount);
// Every lyric at or below the topmost general text (type 18) becomes a
// general text (an engine lyric is discarded).
void checkMiscellaneousText(text16* shorts, int shortCount, text256* longs, int longCount);

// "(C)" spelled out: "(", a C letter (C, c, C with cedilla, acute,
// circumflex, dot or caron), then ")", "J" or "j".
bool beginsWithExpandedCopyright(const char16_t* text);
bool containsExpandedCopyright(const char16_t* text);
// With copyright reading on: every spelled-out sign and every "@" becomes
// U+00A9, in place. With it off the text is left.
void convertCopyrightSymbols(char16_t* text);

#endif

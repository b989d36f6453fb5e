#include "pagetext/Credits.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "export/InstrumentTable.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextTypes.h"
#include "platform/Msgs.h"

namespace {

// Both helpers need a page with at least one stave: a staveCount of zero would make LastStave
// index element -1.
const stave& FirstStave(const TextPage& p) { return p.staves[0]; }
const stave& LastStave(const TextPage& p) { return p.staves[p.staveCount - 1]; }

int CountIf(const TextRec& t, bool (*test)(char16_t)) {
  int n = 0;
  for (int k = 0; k < t.capacity && t.text[k] != 0; ++k)
    if (test(t.text[k])) ++n;
  return n;
}

// The text without control codes and with look-alike letters as digits.
std::u16string CleanNumber(const TextRec& t) {
  char16_t buf[kLongTextUnits];
  stripControlCodes(t.text, buf, size_t(std::min(t.capacity, kLongTextUnits)));
  LettToNum(buf, size_t(kLongTextUnits));
  return std::u16string(buf);
}

bool Digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a decimal number from the start (leading white space and a sign
// allowed, stopping at the first non-digit) as the C library would; values
// past 99999 read as 100000, enough to tell 9999 from 10000 and more.
long ReadLeadingNumber(const std::u16string& s) {
  // A text without a leading number gives 0, the same as a written zero, so callers treat the two
  // alike. "-12a" gives -12.
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || (s[i] >= 9 && s[i] <= 13))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  long v = 0;
  // Capping at each digit keeps v small however many digits follow: "1234567" reaches 12345, then
  // 100000, and stays there.
  for (; i < s.size() && Digit(s[i]); ++i) v = std::min(100000L, v * 10 + (s[i] - u'0'));
  return negative ? -v : v;
}

// The nearest stave by centre, when it is the group's first stave or a later
// one of its system; -1 otherwise.
int GroupStaveNearest(const TextPage& p, int y) {
  // A nearest stave outside the group gives -1 rather than the next nearest one, so the text is
  // left for the group that holds that stave.
  const int s = NearestStaveByCentre(p.staves, p.staveCount, y);
  return p.InGroup(s) ? s : -1;
}

int Centre(const stave& s) { return (s.y1 + s.y2) / 2; }

bool Reading(int which) { return ReadTextType[which] != 0; }

// A copyright word from the strings file, as long as it reads as words.
bool ContainsMessage(const char16_t* text, int msgno, int units) {
  char16_t word[65] = {};
  Msgs_Lookup(int16_t(msgno), word, std::min(units, 65));
  return word[0] != 0 && stringContains(text, word);
}

bool CopyrightLetter(char16_t c) {
  return c == u'C' || c == u'c' || c == 0x00C7 || c == 0x00E7 || (c >= 0x0106 && c <= 0x010D);
}

}  // namespace

// --- Titles and credits --------------------------------------------------------

bool TT_Title(TextRec& t, const TextPage& p, bool commit) {
  if (t.FromEngine()) return false;
  static const char16_t* const kRoman[] = {u"I", u"II", u"IV", u"V", u"VI", u"IX", u"X", u"XI", u"XX"};
  bool roman = false;
  const int length = t.Length();
  for (int pos = 0; pos < std::min(length, 2) && !roman; ++pos) {
    // Only the start is compared, without regard to case, at the first or second character. "III"
    // passes through "I" and "(V)" through its second character, and so does a word such as
    // "Vivace". This lets short movement numbers past the minimum of three letters or digits.
    const std::u16string from(t.text + pos, size_t(length - pos));
    for (const char16_t* r : kRoman)
      if (_Uni_strnicmp(from.c_str(), r, std::char_traits<char16_t>::length(r)) == 0) roman = true;
  }
  if (!roman && CountIf(t, IsAlphanumeric) <= 2) return false;
  if (!(t.bottom < FirstStave(p).y1)) return false;
  // Unlike the credit tests below, this one sets a type even without commit: a candidate, or
  // discarded when title reading is off.
  if (!Reading(kReadTitles)) t.type = kTextDiscarded;
  else t.type = commit ? kTextTitle : kTextTitleCandidate;
  return true;
}

bool TT_Composer(TextRec& t, const TextPage& p, bool commit) {
  if (t.FromEngine()) return false;
  if (CountIf(t, IsAlphabetic) < 3 || !(t.bottom < FirstStave(p).y1)) return false;
  // Both margins are whole pixels and the division drops the remainder, so the left margin must be
  // at least twice the right. 399 to 200 gives 1 and is refused; 400 to 200 gives 2 and passes.
  const int leftMargin = t.left, rightMargin = p.width - t.right;
  // A text flush with the right edge has no right margin to divide by.
  const bool right = rightMargin <= 0 ? leftMargin > 0 : leftMargin / rightMargin > 1;
  if (!right) return false;
  if (commit) t.type = Reading(kReadComposer) ? kTextComposer : kTextDiscarded;
  return true;
}

bool TT_Lyricist(TextRec& t, const TextPage& p, bool commit) {
  if (t.FromEngine()) return false;
  if (CountIf(t, IsAlphabetic) < 2 || !(t.bottom < FirstStave(p).y1)) return false;
  // The composer test mirrored: 150 on the left and 300 on the right gives 2 and passes, while 299
  // gives 1. Two letters are enough here, against three for a composer.
  const int leftMargin = t.left, rightMargin = p.width - t.right;
  const bool left = leftMargin <= 0 ? rightMargin > 0 : rightMargin / leftMargin > 1;
  if (!left) return false;
  if (commit) t.type = Reading(kReadLyricist) ? kTextLyricist : kTextDiscarded;
  return true;
}

bool TT_ComLyr(TextRec&, const TextPage&, bool) { return false; }

// --- Copyright -------------------------------------------------------------------

bool beginsWithExpandedCopyright(const char16_t* text) {
  // The checks run in order and stop at the first zero, so no character past the terminator is
  // read.
  if (text[0] == 0 || text[1] == 0 || text[2] == 0) return false;
  return text[0] == u'(' && (text[2] == u')' || text[2] == u'J' || text[2] == u'j') && CopyrightLetter(text[1]);
}

bool containsExpandedCopyright(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text);
  // Adding 3 to i, rather than taking 3 from the unsigned n, keeps a text shorter than three
  // characters from wrapping to a huge limit.
  for (size_t i = 0; i + 3 <= n; ++i)
    if (beginsWithExpandedCopyright(text + i)) return true;
  return false;
}

void convertCopyrightSymbols(char16_t* text) {
  if (!Reading(kReadCopyright)) return;
  std::u16string out;
  // Three characters or one become one, so the result is never longer than the input and fits back
  // in the same buffer. "(C) 1990 @" becomes two signs around the year.
  for (size_t i = 0; text[i] != 0;) {
    if (beginsWithExpandedCopyright(text + i)) {
      out += char16_t(0x00A9);
      i += 3;
    } else {
      out += text[i] == u'@' ? char16_t(0x00A9) : text[i];
      ++i;
    }
  }
  std::copy(out.begin(), out.end(), text);
  text[out.size()] = 0;
}

bool TT_Copyright(TextRec& t, const TextPage& p, bool commit) {
  if (t.FromEngine()) return false;
  // A text starting exactly on the last stave's bottom line still qualifies here; TT_General needs
  // it to start lower.
  if (t.top < LastStave(p).y2) return false;
  const std::u16string text(t.text, size_t(t.Length()));
  const bool notice = ContainsMessage(text.c_str(), kMsgCopyrightSign, 16) ||
                      ContainsMessage(text.c_str(), kMsgCopyrightWord, 64) ||
                      text.find(u'@') != std::u16string::npos ||
                      ContainsMessage(text.c_str(), kMsgRightsReserved, 64) || containsExpandedCopyright(text.c_str());
  if (!notice) return false;
  // Without commit the text is claimed but its spelling stays untouched, so the same signs can be
  // recognised again on the final call.
  if (!commit) return true;
  if (Reading(kReadCopyright)) {
    convertCopyrightSymbols(t.text);
    t.type = kTextCopyright;
  } else {
    t.type = kTextDiscarded;
  }
  return true;
}

template <typename F>
static void EachText(text16* shorts, int shortCount, text256* longs, int longCount, F f) {
  for (int i = 0; i < longCount; ++i) {
    TextRec t = MakeLongRec(longs, i);
    f(t);
  }
  for (int i = 0; i < shortCount; ++i) {
    TextRec t = MakeShortRec(shorts, i);
    f(t);
  }
}

void checkCopyrightText(text16* shorts, int shortCount, text256* longs, int longCount) {
  int topmost = INT_MAX;
  EachText(shorts, shortCount, longs, longCount, [&](TextRec& t) {
    if (t.type == kTextCopyright) topmost = std::min<int>(topmost, t.top);
  });
  if (topmost == INT_MAX) return;
  EachText(shorts, shortCount, longs, longCount, [&](TextRec& t) {
    if (t.type != kTextDiscarded && !IsFloatingSymbolType(t.type) && t.top >= topmost) t.type = kTextCopyright;
  });
}

// --- General texts ------------------------------------------------------------

bool TT_General(TextRec& t, const TextPage& p, bool commit) {
  if (t.FromEngine()) return false;
  if (!(t.top > LastStave(p).y2)) return false;
  if (commit) t.type = Reading(kReadGeneralTexts) ? kTextGeneral : kTextDiscarded;
  return true;
}

void checkMiscellaneousText(text16* shorts, int shortCount, text256* longs, int longCount) {
  int topmost = INT_MAX;
  EachText(shorts, shortCount, longs, longCount, [&](TextRec& t) {
    if (t.type == kTextGeneral) topmost = std::min<int>(topmost, t.top);
  });
  if (topmost == INT_MAX) return;
  EachText(shorts, shortCount, longs, longCount, [&](TextRec& t) {
    // Only lyrics change here; other types below the topmost general text keep theirs.
    if (t.type == kTextLyric && t.top >= topmost) t.type = t.FromEngine() ? kTextDiscarded : kTextGeneral;
  });
}

// --- Page and bar numbers ---------------------------------------------------------

bool TT_PageNum(TextRec& t, const TextPage& p, bool commit) {
  if (t.FromEngine()) return false;
  if (!(t.bottom < FirstStave(p).y1 || t.top > LastStave(p).y2)) return false;
  // At 300 dpi a page number must be at least 15 pixels high.
  if (t.Height() < p.dpi / 20) return false;
  const int length = t.Length();
  if (length > 15) return false;
  const std::u16string clean = CleanNumber(t);
  // The first run of digits is taken as the number, and up to five other characters may surround
  // it. "- 12 -" has six characters and two digits, leaving four, and passes.
  const size_t start = clean.find_first_of(u"0123456789");
  if (start == std::u16string::npos) return false;
  size_t end = start;
  while (end < clean.size() && Digit(clean[end])) ++end;
  const int digits = int(end - start);
  if (length - digits > 5) return false;
  const long value = ReadLeadingNumber(clean.substr(start, size_t(digits)));
  if (value < 1 || value > 9999) return false;
  // Distance to the nearer side, chosen by the text's left edge: on a page 2400 wide, a text from
  // 2200 to 2300 gets 100. It is stored even without commit.
  t.edgeDistance = int16_t(t.left <= p.width / 2 ? t.left : p.width - t.right);
  if (commit) t.type = kTextPageNumber;
  return true;
}

bool TT_BarNum(TextRec& t, TextPage& p) {
  if (t.FromEngine()) return false;
  if (t.Length() > 15) return false;
  const std::u16string clean = CleanNumber(t);
  const long value = ReadLeadingNumber(clean);
  // Zero also covers a text that does not begin with a number, and the reader's cap of 100000
  // falls in the refused range.
  if (value == 0 || value >= 10000) return false;
  // Look-alike letters make a number of a word too ("Oskar" reads 05kar):
  // a bar number is mostly digits once they are turned.
  if (2 * std::count_if(clean.begin(), clean.end(), Digit) <=
      std::count_if(clean.begin(), clean.end(), [](char16_t c) { return c != u' '; }))
    return false;
  const int s = GroupStaveNearest(p, t.CentreY());
  if (s < 0) return false;
  const stave& S = p.staves[s];
  // The number must end at or above the stave's top line, with its centre within 180 pixels of the
  // stave's centre at 300 dpi.
  if (!(t.bottom <= S.y1) || std::abs(Centre(S) - t.CentreY()) > p.dpi * 60 / 100) return false;
  const int x = t.CentreX();
  // Near the start of the stave no further proof is asked. Farther in, a symbol with a code from
  // 48 to 57 on the same stave must be centred within half an inch of the text, 150 pixels at 300
  // dpi.
  if (t.left - S.xst > p.dpi / 2) {
    bool barline = false;
    for (int i = 0; i < *p.symbolCount && !barline; ++i) {
      const symbol& y = p.symbols[i];
      barline = y.code >= 48 && y.code <= 57 && y.stave + 1 == S.ingroup && std::abs((y.x1 + y.x2) / 2 - x) <= p.dpi / 2;
    }
    if (!barline) return false;
  }
  // Picks the last note starting left of the text, or the stave's leftmost when there is none.
  // With notes at 100, 300 and 500, a text at 350 goes to 300 and one at 80 goes to 100. Notes
  // with a full item list are left out of both choices.
  int best = -1, leftmost = -1;
  for (int i = 0; i < *p.noteCount; ++i) {
    const note& N = p.notes[i];
    if (N.dodgy > 5 || N.stave + 1 != S.ingroup || N.nItems > kAttachedItems - 1) continue;
    if (leftmost < 0 || N.x1 < p.notes[leftmost].x1) leftmost = i;
    if (N.x1 < t.left && (best < 0 || N.x1 > p.notes[best].x1)) best = i;
  }
  if (best < 0) best = leftmost;
  if (best < 0) return false;
  note& N = p.notes[best];
  AttachItem(N.items, &N.nItems, kAttachBarNumber, t.ref);
  t.Set(clean.c_str(), int(clean.size()));
  // The number now belongs to the note through t.ref, so the text no longer counts as a free text
  // of its own.
  t.type = kTextDiscarded;
  return true;
}

// --- Possible lyrics ----------------------------------------------------------------

bool TT_Miscellaneous(TextRec& t, TextPage& p) {
  if (t.FromEngine()) return false;
  // With general texts off this returns false and leaves the type alone, where TT_General would
  // discard the text.
  if (!Reading(kReadGeneralTexts) || t.Length() <= 2 || CountIf(t, IsAlphanumeric) == 0) return false;
  const int s = GroupStaveNearest(p, t.CentreY());
  if (s < 0) return false;
  const int x = t.CentreX();
  int best = -1;
  long bestD = 0;
  for (int i = 0; i < *p.noteCount; ++i) {
    const note& N = p.notes[i];
    if (N.dodgy > 5 || N.stave + 1 != p.staves[s].ingroup || N.nItems > kAttachedItems - 1) continue;
    // Only the sideways distance between centres counts, and it has no upper limit: any usable
    // note on the stave will do. For a text centred at 300, a note at 280 beats one at 330; on a
    // tie the earlier note in the table stays.
    const long d = std::labs(long((N.x1 + N.x2) / 2) - x);
    if (best < 0 || d < bestD) best = i, bestD = d;
  }
  if (best < 0) return false;
  note& N = p.notes[best];
  AttachItem(N.items, &N.nItems, kAttachPossibleLyric, t.ref);
  t.type = kTextPossibleLyric;
  return true;
}

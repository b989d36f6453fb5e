// Performance directions printed as words: tempo marks (with metronome
// marks), playing techniques and expression words (dynamics among them).
//
// A text is of a kind when one of its words is in that kind's word list.
// The lists are our own (resources/words/{tempo,technique,expression}.txt,
// UTF-8, a word a line, '#' starts a comment line), loaded at start-up; a
// missing list leaves its test answering no, and the load says so once on
// standard error. A word longer than 255 bytes cannot be a list word (the
// lists are 8-bit words of at most 255 bytes) and is skipped.
//
// The tests also normalise the text into `output`: known words take the
// capitals of their own style (SameCapitals), look-alike dynamics are
// corrected ("rnf" read for "mf"), white space becomes string 615, digits
// and stray punctuation go. Sizes are pixels of the page being read:
// u = readScan's dpi / 20 is the smallest width and height of a direction.
#ifndef TALLOWMERE_PAGETEXT_DIRECTIONWORDS_H
#define TALLOWMERE_PAGETEXT_DIRECTIONWORDS_H

#include <string>
#include <vector>

#include <cstdint>

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// One word list: the words as UTF-16, in file order; `loaded` false when
// its file was missing or unreadable.
struct DirectionWordList {
  std::vector<std::u16string> words;
  bool loaded = false;
};
extern DirectionWordList tempotext, techntext, expresstext;

// The string that stands for white space in a normalised copy.
constexpr int kMsgWordSeparator = 615;
// Room of a normalised copy (units, the terminator included).
constexpr int kDirectionOutput = 512;

// Loads the three lists from `folder` (the resource folder; the lists are
// in its "words" folder). False when any list is missing; one message on
// standard error names what was missing or skipped.
bool LoadDirectionWords(const std::string& folder);
// Loads them from the program's resource folder (start-up).
bool LoadDirectionWordsAtStartup();
// Empties the three lists (quitting, tests).
void FreeDirectionWords();

// The tests: true when the text is of the kind; `output` (kDirectionOutput
// units) receives the normalised copy. The tempo test turns a "j" that
// introduces a metronome mark into control code 4 in `text` itself.
bool couldBeTempoText(char16_t* text, int left, int top, int right, int bottom, char16_t* output);
bool couldBeTechniqueText(const char16_t* text, int left, int top, int right, int bottom, char16_t* output);
bool couldBeExpressionText(const char16_t* text, int left, int top, int right, int bottom, char16_t* output);

// True when every word of the text (style codes, white space, digits and
// other punctuation set aside) is a word of one of the three lists, all of
// the same list: a text that can only be a direction.
bool IsDirectionWord(const char16_t* text);
// Whether the text is a misread word of the lists, as the direction tests
// take it (one letter off a word of five or six letters, two off a longer
// one, "rn" for m).
bool IsNearDirectionWord(const char16_t* text);

// True when the Asian reading of a text wins over its Latin reading: not
// for a lone enclosure-shaped character (U+56D7 to U+571E), nor when the
// Latin reading is an expression, technique or tempo text.
bool keepAsianString(const char16_t* asian, const char16_t* latin, int left, int top, int right, int bottom);

// `word` recased after `model`'s style (mostly small letters: first unit
// kept, later capitals lowered; else all capitals), a Roman numeral word
// in capitals. The result lives in a buffer of the calling thread, valid
// until its next call; at most 255 units are kept.
const char16_t* SameCapitals(const char16_t* model, const char16_t* word);

// No Asian text languages are read: these answer no.
bool isAsianLanguage(const char* language);
bool IsAsianLanguage(int language);
bool asianDicFilesPresent(const char* language);

// One flag per text language (nonzero: the engine holds its language data).
constexpr int kTextLanguages = 137;
extern unsigned char g_DRSLanguageAvailable[kTextLanguages];
// Sets the flag of each language whose name (string 800 + number) names an
// engine language with its data present.
void checkAvailableDRSLanguages();

// Cascade classifiers of a stave group's texts (the classification calls
// them for each untyped text): a text that its test accepts is typed 8
// (tempo), 7 (technique), 6 (a dynamic) or 15 (another expression), given
// its normalised copy after its style codes, and attached to the nearest
// live note of its stave; true when the text was claimed. Syllables of the
// engine's lyric lines are left to the lyrics.
struct TextRec;
struct TextPage;
bool TT_Tempo(TextRec& text, TextPage& page);
bool TT_Technique(TextRec& text, TextPage& page);
bool TT_Expression(TextRec& text, TextPage& page);

// The types the classifiers give: the page builder writes them as dynamic,
// technique, tempo and expression items.
enum : uint16_t { kTextDynamic = 6, kTextTechnique = 7, kTextTempo = 8, kTextExpression = 15 };
// The attached kinds of a lyric and of the directions on their notes (the
// page builder takes the item from the text's type).
enum : int16_t {
  kAttachLyric = 19,
  kAttachDynamic = 20,
  kAttachTechnique = 21,
  kAttachTempo = 22,
  kAttachExpression = 28,
};

// Attaches text `ref` as `kind` to the live note of the group's staves
// nearest the box (the nearest stave first, then along it; with `above`
// only notes whose head lies above the box's top, on staves above it);
// false when there is none or the note is full.
bool AttachToNearestNote(const stave* staves, int staveCount, note* notes, int noteCount, int first, int ref,
                         int16_t kind, int left, int top, int right, int bottom, bool above);

// The number of letters to put in, take out or change to make a into b.
size_t EditDistance(const std::u16string& a, const std::u16string& b);

#endif

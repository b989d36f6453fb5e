// userdict: word buffer, sorted offsets, lookups and the dictionary file.
//
// The buffer starts at 12,000 bytes and grows by 12,000 whenever fewer than
// 33 are free before an addition; the offset table starts at 6,000 entries
// and grows by 6,000. Merging a file appends every word, then sorts once
// and removes exact repeats, which also shrinks both blocks to what is used
// plus one growth step's worth of room.
//
// The order is case-insensitive with ties broken byte by byte: equal keys
// must sit side by side in a fixed order, else a repeat could survive the
// sort (the library sort is not stable).
#include "Code/Varden/Userdict.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Sort.h"
#include "Code/Varden/Spell.h"

namespace {

enum { WORDROOM = 12000, OFFSETROOM = 6000, MAXWORD = 31, SHRINKOFFSETS = 1500 };

char* userdictwordsFM = nullptr;
int wordsused = 0;
int wordscapacity = 0;
int32_t* userdictoffsetsFM = nullptr;
int nofuserdictwords = 0;
int nofdictoffsetstheresroomfor = 0;

std::string usercopy;
userdict_writer usercopywriter = nullptr;

const char* word(int i) { return userdictwordsFM + userdictoffsetsFM[i]; }

int lowercompare(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    int cx = spell_tolower(*x), cy = spell_tolower(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

int bytecompare(const char* a, const char* b) {
  int c = std::strcmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int compareoffsets(const void* a, const void* b) {
  const char* x = userdictwordsFM + *static_cast<const int32_t*>(a);
  const char* y = userdictwordsFM + *static_cast<const int32_t*>(b);
  int c = lowercompare(x, y);
  return c != 0 ? c : bytecompare(x, y);
}

void sortwords() { qksort(userdictoffsetsFM, nofuserdictwords, sizeof(int32_t), compareoffsets); }

int lengthofmatch(const char* a, const char* b) {
  int n = 0;
  while (a[n] != 0 && spell_tolower(static_cast<unsigned char>(a[n])) == spell_tolower(static_cast<unsigned char>(b[n])))
    ++n;
  return n;
}

// Binary search by the lowered words. A miss answers -1, or with `nearest`
// the best of the last probe and its two neighbours by shared start.
int searchforword(const char* w, bool nearest) {
  int lo = 0, hi = nofuserdictwords - 1, probe = -1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    probe = mid;
    int c = lowercompare(w, word(mid));
    if (c == 0) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (!nearest || probe < 0) return -1;
  int best = probe, bestlength = lengthofmatch(w, word(probe));
  if (probe > 0 && lengthofmatch(w, word(probe - 1)) > bestlength) {
    best = probe - 1;
    bestlength = lengthofmatch(w, word(best));
  }
  if (probe + 1 < nofuserdictwords && lengthofmatch(w, word(probe + 1)) > bestlength) best = probe + 1;
  return best;
}

// The first of the words equal to w case-insensitively (the list sorted),
// and how many there are.
int equalrange(const char* w, int* count) {
  int lo = 0, hi = nofuserdictwords;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (lowercompare(word(mid), w) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int n = 0;
  while (lo + n < nofuserdictwords && lowercompare(word(lo + n), w) == 0) ++n;
  *count = n;
  return lo;
}

int exactindex(const char* w) {
  int n = 0, first = equalrange(w, &n);
  for (int i = first; i < first + n; ++i)
    if (std::strcmp(word(i), w) == 0) return i;
  return -1;
}

bool keepchar(unsigned char c) { return spell_charmustbeword(c) || spell_charmustbenumber(c); }

// The word with the characters that belong to neither words nor numbers cut
// from both ends; false when nothing is left or it is too long.
bool normalise(const char* token, char* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(token);
  size_t n = std::strlen(token);
  size_t first = 0;
  while (first < n && !keepchar(s[first])) ++first;
  while (n > first && !keepchar(s[n - 1])) --n;
  if (n == first || n - first > MAXWORD) return false;
  std::memcpy(out, token + first, n - first);
  out[n - first] = 0;
  return true;
}

bool growblocks(int length) {
  if (wordscapacity - wordsused < 33 || wordscapacity - wordsused < length + 1) {
    if (!sheapmem_extend(&userdictwordsFM, wordscapacity + WORDROOM)) return false;
    wordscapacity += WORDROOM;
  }
  if (nofuserdictwords + 1 >= nofdictoffsetstheresroomfor) {
    int room = nofdictoffsetstheresroomfor + OFFSETROOM;
    if (!sheapmem_extend(&userdictoffsetsFM, room * static_cast<int>(sizeof(int32_t)))) return false;
    nofdictoffsetstheresroomfor = room;
  }
  return true;
}

// Appends a normalised word (no sorting). With `lookup`, a word already
// stored byte for byte is not added again.
const char* tackonword(const char* token, bool lookup, int* added) {
  if (added != nullptr) *added = 0;
  char w[MAXWORD + 1];
  if (!normalise(token, w)) return nullptr;
  if (lookup && exactindex(w) >= 0) return nullptr;
  int length = static_cast<int>(std::strlen(w));
  if (!growblocks(length)) return "Xmemudic";
  std::memcpy(userdictwordsFM + wordsused, w, static_cast<size_t>(length) + 1);
  userdictoffsetsFM[nofuserdictwords++] = wordsused;
  wordsused += length + 1;
  if (added != nullptr) *added = 1;
  return nullptr;
}

const char* removerepeats() {
  char* words = nullptr;
  int32_t* offsets = nullptr;
  if (!sheapmem_alloc(&words, wordscapacity)) return "Xudicfile";
  if (!sheapmem_alloc(&offsets, nofdictoffsetstheresroomfor * static_cast<int>(sizeof(int32_t)))) {
    sheapmem_free(&words);
    return "Xudicfile";
  }
  std::memcpy(words, userdictwordsFM, static_cast<size_t>(wordsused));
  std::memcpy(offsets, userdictoffsetsFM, sizeof(int32_t) * static_cast<size_t>(nofuserdictwords));
  int count = nofuserdictwords;
  nofuserdictwords = 0;
  wordsused = 0;
  for (int i = 0; i < count; ++i) {
    const char* w = words + offsets[i];
    if (i > 0 && std::strcmp(w, words + offsets[i - 1]) == 0) continue;
    size_t length = std::strlen(w);
    std::memcpy(userdictwordsFM + wordsused, w, length + 1);
    userdictoffsetsFM[nofuserdictwords++] = wordsused;
    wordsused += static_cast<int>(length) + 1;
  }
  sheapmem_free(&words);
  sheapmem_free(&offsets);
  int capacity = wordsused + WORDROOM < wordscapacity ? wordsused + WORDROOM : wordscapacity;
  int room = nofuserdictwords + SHRINKOFFSETS < nofdictoffsetstheresroomfor ? nofuserdictwords + SHRINKOFFSETS
                                                                            : nofdictoffsetstheresroomfor;
  if (sheapmem_extend(&userdictwordsFM, capacity)) wordscapacity = capacity;
  if (sheapmem_extend(&userdictoffsetsFM, room * static_cast<int>(sizeof(int32_t))))
    nofdictoffsetstheresroomfor = room;
  return nullptr;
}

bool iswhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next white-space-separated token; 0 at the end, else its full length
// (only the first 31 characters are stored).
int readtoken(FILE* f, char* buf) {
  int c;
  do c = std::fgetc(f);
  while (c != EOF && iswhite(c));
  int n = 0;
  while (c != EOF && !iswhite(c)) {
    if (n < MAXWORD) buf[n] = static_cast<char>(c);
    ++n;
    c = std::fgetc(f);
  }
  buf[n < MAXWORD ? n : MAXWORD] = 0;
  return n;
}

const char* mergefile(FILE* f) {
  const char* tag = nullptr;
  char buf[MAXWORD + 1];
  for (;;) {
    int n = readtoken(f, buf);
    if (n == 0) break;
    if (n > MAXWORD) continue;  // not a word of ours: never cut into two
    if (std::memchr(buf, 0, static_cast<size_t>(n)) != nullptr) continue;  // a zero byte inside
    tag = tackonword(buf, false, nullptr);
    if (tag != nullptr) break;
  }
  if (tag == nullptr && std::ferror(f)) tag = "Xudicfile";
  sortwords();
  const char* repeats = removerepeats();
  return tag != nullptr ? tag : repeats;
}

void freeblocks() {
  sheapmem_free(&userdictwordsFM);
  sheapmem_free(&userdictoffsetsFM);
  wordsused = wordscapacity = 0;
  nofuserdictwords = nofdictoffsetstheresroomfor = 0;
}

bool allocblocks() {
  if (!sheapmem_alloc(&userdictwordsFM, WORDROOM) ||
      !sheapmem_alloc(&userdictoffsetsFM, OFFSETROOM * static_cast<int>(sizeof(int32_t)))) {
    freeblocks();
    return false;
  }
  wordscapacity = WORDROOM;
  nofdictoffsetstheresroomfor = OFFSETROOM;
  return true;
}

}  // namespace

void userdict_setusercopy(const char* path, userdict_writer writer) {
  usercopy = path != nullptr ? path : "";
  usercopywriter = writer;
}

const char* userdict_init() {
  freeblocks();
  if (!allocblocks()) return "Xudicinit";
  FILE* f = usercopy.empty() ? nullptr : std::fopen(usercopy.c_str(), "rb");
  if (f == nullptr) f = getfpath_fopen(getfpath_userdict(), "rb");
  if (f == nullptr) return "Xudicinit";
  const char* tag = mergefile(f);
  std::fclose(f);
  return tag;
}

void userdict_tidyup() { freeblocks(); }

int userdict_match(const char* core, int type) {
  tm_insist(type >= 0 && type <= 4);
  if (core == nullptr || type == 4 || nofuserdictwords == 0) return 0;
  int n = 0, first = equalrange(core, &n);
  for (int i = first; i < first + n; ++i) {
    const char* w = word(i);
    switch (type) {
      case 0:
      case 3:
        if (std::strcmp(w, core) == 0) return 1;
        break;
      case 1:
        if (core[0] != 0 && std::strcmp(w + 1, core + 1) == 0) return 1;
        break;
      default:
        return 1;
    }
  }
  return 0;
}

int userdict_nearest(const char* w) {
  if (w == nullptr || nofuserdictwords == 0) return -1;
  return searchforword(w, true);
}

void userdict_getword(char* out, int size, int i) {
  if (out == nullptr || size <= 0) return;
  out[0] = 0;
  if (i < 0 || i >= nofuserdictwords) return;
  const char* w = word(i);
  size_t n = std::strlen(w);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(out, w, n);
  out[n] = 0;
}

int userdict_nofwords() { return nofuserdictwords; }

const char* userdict_addword(const char* w, int* added) {
  if (added != nullptr) *added = 0;
  if (w == nullptr || userdictwordsFM == nullptr || std::strlen(w) > MAXWORD) return nullptr;
  const char* tag = tackonword(w, true, added);
  sortwords();
  return tag;
}

void userdict_delword(const char* w) {
  if (w == nullptr || nofuserdictwords == 0) return;
  int i = exactindex(w);
  if (i < 0) i = searchforword(w, false);
  if (i < 0) return;
  std::memmove(userdictoffsetsFM + i, userdictoffsetsFM + i + 1,
               sizeof(int32_t) * static_cast<size_t>(nofuserdictwords - i - 1));
  --nofuserdictwords;
}

const char* userdict_addfile(const char* path) {
  // Before set-up the file starts an empty dictionary.
  if (userdictwordsFM == nullptr && !allocblocks()) return "Xudicfile";
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) return "Xudicfile";
  const char* tag = mergefile(f);
  std::fclose(f);
  return tag;
}

const char* userdict_save() {
  if (usercopy.empty() || usercopywriter == nullptr) return "Xsavudict";
  std::string text;
  for (int i = 0; i < nofuserdictwords; ++i) {
    text += word(i);
    text += '\n';
  }
  if (text.size() > 0x7FFFFFFF) return "Xsavudict";
  return usercopywriter(usercopy.c_str(), text.data(), static_cast<int>(text.size())) ? nullptr : "Xsavudict";
}

int userdict_bytesused() { return wordsused; }

// textlref: loading the learned text references and their queries.
//
// Notes:
//  1. The whole file is checked before anything is kept: its counts must
//     account for its size exactly, and each level must fit the classifier's
//     working lists and point only inside the level below. The counts are
//     never trusted alone, so a damaged file cannot make the classifier read
//     or write past its blocks.
//  2. The class-to-character table is built by walking every code 0..255:
//     a character gets its highest-numbered class, and code 0 (the answer
//     for classes past the last) ends up with class 255 when there are fewer
//     than 256 classes.
#include "Code/Varden/Textlref.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"

namespace {

const char* const kNoHeader = "Xreaddat";
const char* const kRefused = "Xrdocrdat";
const char* const kLoaded = "Xnewldocr";
// Classes are looked up through 256 character codes; a file may hold a few
// more, but not so many that its blocks leave the allocator's sizes.
const int kMostClasses = 65536;

// Header words and description stand apart from the record blocks: textlref_init fills them
// without loading any record, and freeblocks leaves them as they are.
int32_t lrndinfofhdr[TEXTLREF_NHEADERWORDS];
// One byte longer than the field on file, so the zero that readheader adds has its own place.
char description[TEXTLREF_DESCSIZE + 1];

// The four blocks are allocated together once a file has passed its checks and are freed together.
// A non-null pointer here is what marks a file as loaded.
classrefdata* classrefdataFM = nullptr;
mainrefpatt* mainrefpattsFM = nullptr;
fastrefpatt* fastrefpattsFM = nullptr;
vfastrefpatt* vfastrefpattsFM = nullptr;
int nofclasses = 0, nofmain = 0, noffast = 0, nofvfast = 0;
// Answers ascii_to_class. It is rebuilt by each successful set-up and not cleared by freeblocks.
int classesfromascii[256];

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters:
// bytes 44, 1, 0, 0 give 300. The shifts are done unsigned because a top byte of 128 or more would
// overflow a signed int.
int32_t word(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void readheader(const unsigned char* p) {
  for (int k = 0; k < TEXTLREF_NHEADERWORDS; ++k) lrndinfofhdr[k] = word(p + 4 * k);
  std::memcpy(description, p + 24, TEXTLREF_DESCSIZE);
  description[TEXTLREF_DESCSIZE] = 0;
}

// Zeroing the counts with the blocks makes the range checks in the record accessors fail after
// tidy-up, and makes class_to_ascii answer 0.
void freeblocks() {
  sheapmem_free(&classrefdataFM);
  sheapmem_free(&mainrefpattsFM);
  sheapmem_free(&fastrefpattsFM);
  sheapmem_free(&vfastrefpattsFM);
  nofclasses = nofmain = noffast = nofvfast = 0;
}

bool blocksexist() {
  return classrefdataFM != nullptr || mainrefpattsFM != nullptr || fastrefpattsFM != nullptr ||
         vfastrefpattsFM != nullptr;
}

// The expected size of a file with these header words, or -1 when the
// counts themselves are out of bounds.
int64_t expectedsize(const unsigned char* p) {
  // One record of each kind gives 104 + 112 + 244 + 104 + 48 = 612. With the counts at their
  // limits the sum is 8,331,720, which is why callers may pass an accepted size on as an int.
  const int32_t c = word(p + 4), m = word(p + 12), f = word(p + 16), v = word(p + 20);
  if (c < 0 || c > kMostClasses) return -1;
  if (m < 0 || m > TEXTLREF_MAXREFS || f < 0 || f > TEXTLREF_MAXREFS || v < 0 || v > TEXTLREF_MAXREFS) return -1;
  return TEXTLREF_HEADERSIZE + int64_t(TCLASS_SIZE) * c + int64_t(TMAINREF_SIZE) * m + int64_t(TFASTREF_SIZE) * f +
         int64_t(TVFASTREF_SIZE) * v;
}

// An empty range passes, even at the very end: with 5 records below, 5 to 5 is accepted and 4 to 6
// is not.
bool rangeinside(int32_t first, int32_t end, int below) { return first >= 0 && first <= end && end <= below; }

// Marks whole paths from the top down, so a main reference that no very-fast reference leads to
// stays unused even if its character is included. The loops index without checks and rely on the
// ranges having been validated by textlref_setupbytes.
void fillinrefpattusedflags() {
  for (int i = 0; i < nofmain; ++i) mainrefpattsFM[i].used = 0;
  for (int i = 0; i < noffast; ++i) fastrefpattsFM[i].used = 0;
  for (int i = 0; i < nofvfast; ++i) vfastrefpattsFM[i].used = 0;
  for (int v = 0; v < nofvfast; ++v) {
    vfastrefpatt& vr = vfastrefpattsFM[v];
    for (int f = vr.first; f < vr.end; ++f) {
      fastrefpatt& fr = fastrefpattsFM[f];
      for (int m = fr.first; m < fr.end; ++m) {
        mainrefpatt& mr = mainrefpattsFM[m];
        if (config_includechar(mr.ascii)) mr.used = fr.used = vr.used = 1;
      }
    }
  }
}

// Answers a block the caller must free, or null with the tag saying why. The size is set once a
// block has been allocated.
unsigned char* readwhole(const char* path, size_t* size, const char** tag) {
  *tag = nullptr;
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) {
    *tag = kNoHeader;
    return nullptr;
  }
  unsigned char head[TEXTLREF_HEADERSIZE];
  // Measured before anything is read, so the count covers the header too and can be compared with
  // expectedsize directly.
  const int64_t n = getfpath_bytesleft(f);
  unsigned char* block = nullptr;
  if (n < TEXTLREF_HEADERSIZE || std::fread(head, 1, sizeof head, f) != sizeof head) {
    *tag = kNoHeader;
  } else if (expectedsize(head) != n) {
    *tag = kRefused;
  } else {
    // Reached when the header's counts agree with the file's length, so damaged counts cannot ask
    // for a huge block.
    sheapmem_alloc(&block, int(n));
    // The header has already been read from the stream, so it is copied in and the rest of the
    // file is read in behind it.
    std::memcpy(block, head, sizeof head);
    const size_t rest = size_t(n) - sizeof head;
    if (std::fread(block + sizeof head, 1, rest, f) != rest) {
      sheapmem_free(&block);
      *tag = kRefused;
    }
    *size = size_t(n);
  }
  std::fclose(f);
  return block;
}

}  // namespace

// Touches the header words and description alone. They are replaced after a complete read, so a
// failed call leaves the earlier ones standing.
const char* textlref_initfile(const char* path) {
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) return kNoHeader;
  unsigned char head[TEXTLREF_HEADERSIZE];
  const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (!whole) return kNoHeader;
  readheader(head);
  return nullptr;
}

const char* textlref_init() { return textlref_initfile(getfpath_textlearned()); }

const char* textlref_setupbytes(const unsigned char* bytes, size_t size) {
  // A second file is not loaded over the first; textlref_tidyup has to come between them.
  if (blocksexist()) return kLoaded;
  if (bytes == nullptr || size < TEXTLREF_HEADERSIZE) return kNoHeader;
  const int64_t expected = expectedsize(bytes);
  // The negative answer is ruled out first because the conversion to unsigned would turn -1 into a
  // huge size.
  if (expected < 0 || uint64_t(expected) != size) return kRefused;
  if (std::memchr(bytes + 24, 0, TEXTLREF_DESCSIZE) == nullptr) return kRefused;
  const int c = word(bytes + 4), m = word(bytes + 12), f = word(bytes + 16), v = word(bytes + 20);

  // Check every record before keeping any.
  const unsigned char* const classes = bytes + TEXTLREF_HEADERSIZE;
  // The sections follow one another without gaps. With 2 classes and 3 main references, the mains
  // start at 104 + 224 = 328 and the fasts at 328 + 732 = 1060.
  const unsigned char* const mains = classes + size_t(TCLASS_SIZE) * c;
  const unsigned char* const fasts = mains + size_t(TMAINREF_SIZE) * m;
  const unsigned char* const vfasts = fasts + size_t(TFASTREF_SIZE) * f;
  // A class number past the last class is accepted here. class_to_ascii answers 0 for it, but
  // textlref_classrec fails its check, so test such a number before asking for its record.
  for (int i = 0; i < m; ++i)
    if (word(mains + size_t(TMAINREF_SIZE) * i) < 0) return kRefused;
  for (int i = 0; i < f; ++i) {
    const unsigned char* p = fasts + size_t(TFASTREF_SIZE) * i;
    if (!rangeinside(word(p), word(p + 4), m)) return kRefused;
  }
  for (int i = 0; i < v; ++i) {
    const unsigned char* p = vfasts + size_t(TVFASTREF_SIZE) * i;
    if (!rangeinside(word(p), word(p + 4), f)) return kRefused;
  }

  // The checks are over: from here on the function has no refusal to give, so the header, blocks
  // and counts change together.
  readheader(bytes);
  // An empty level still asks for one byte, so the allocator is not asked for a block of size
  // zero.
  sheapmem_alloc(&classrefdataFM, c > 0 ? c * TCLASS_SIZE : 1);
  sheapmem_alloc(&mainrefpattsFM, m > 0 ? m * TMAINREF_SIZE : 1);
  sheapmem_alloc(&fastrefpattsFM, f > 0 ? f * TFASTREF_SIZE : 1);
  sheapmem_alloc(&vfastrefpattsFM, v > 0 ? v * TVFASTREF_SIZE : 1);
  // Records are decoded field by field, which keeps the result independent of the host's byte
  // order. The memset leaves the padding zero.
  for (int i = 0; i < c; ++i) {
    const unsigned char* p = classes + size_t(TCLASS_SIZE) * i;
    classrefdata& r = classrefdataFM[i];
    std::memset(&r, 0, sizeof r);
    r.ascii = p[0];
    // Measure k takes 16 bytes from offset 4: the angle spread of measure 2 is at 4 + 32 + 12 =
    // 48.
    for (int k = 0; k < 5; ++k)
      for (int j = 0; j < 4; ++j) r.measures[k][j] = word(p + 4 + 16 * k + 4 * j);
    r.modelA[0] = word(p + 84);
    r.modelA[1] = word(p + 88);
    r.modelB[0] = word(p + 92);
    r.modelB[1] = word(p + 96);
    for (int j = 0; j < 3; ++j) r.unused[j] = word(p + 100 + 4 * j);
  }
  for (int i = 0; i < m; ++i) {
    const unsigned char* p = mains + size_t(TMAINREF_SIZE) * i;
    mainrefpatt& r = mainrefpattsFM[i];
    std::memset(&r, 0, sizeof r);
    // Offsets 9 to 11 are padding and the file's used byte at 240 is not read;
    // fillinrefpattusedflags sets the flag instead.
    r.refclass = word(p);
    r.unused = word(p + 4);
    r.ascii = p[8];
    r.unused2[0] = word(p + 12);
    r.unused2[1] = word(p + 16);
    r.mindist = word(p + 20);
    r.stylebits = uint32_t(word(p + 24));
    for (int k = 0; k < TEXTLREF_NFONTWORDS; ++k) r.fontbits[k] = uint32_t(word(p + 28 + 4 * k));
    for (int k = 0; k < TMAINREF_NWORDS; ++k) r.features[k] = uint32_t(word(p + 48 + 4 * k));
  }
  for (int i = 0; i < f; ++i) {
    const unsigned char* p = fasts + size_t(TFASTREF_SIZE) * i;
    fastrefpatt& r = fastrefpattsFM[i];
    std::memset(&r, 0, sizeof r);
    r.first = word(p);
    r.end = word(p + 4);
    r.cutmean = word(p + 8);
    r.cutspread = word(p + 12);
    r.unused = word(p + 16);
    for (int k = 0; k < TFASTREF_NWORDS; ++k) r.features[k] = uint32_t(word(p + 20 + 4 * k));
  }
  for (int i = 0; i < v; ++i) {
    const unsigned char* p = vfasts + size_t(TVFASTREF_SIZE) * i;
    vfastrefpatt& r = vfastrefpattsFM[i];
    std::memset(&r, 0, sizeof r);
    r.first = word(p);
    r.end = word(p + 4);
    r.cutmean = word(p + 8);
    r.cutspread = word(p + 12);
    r.unused = word(p + 16);
    for (int k = 0; k < TVFASTREF_NWORDS; ++k) r.features[k] = uint32_t(word(p + 20 + 4 * k));
  }
  // The counts must be set before the table and the flags below are built: class_to_ascii answers
  // 0 for a class at or past nofclasses, and the flag loops run up to these counts.
  nofclasses = c;
  nofmain = m;
  noffast = f;
  nofvfast = v;

  // Characters that no class stands for keep class 0, so ascii_to_class cannot tell them from the
  // character of class 0.
  std::memset(classesfromascii, 0, sizeof classesfromascii);
  for (int k = 0; k < 256; ++k) classesfromascii[class_to_ascii(k) & 255] = k;
  fillinrefpattusedflags();
  return nullptr;
}

const char* textlref_setupfile(const char* path) {
  // Asked before the file is opened, so a repeated call costs no read.
  if (blocksexist()) return kLoaded;
  size_t size = 0;
  const char* tag = nullptr;
  unsigned char* bytes = readwhole(path, &size, &tag);
  if (bytes == nullptr) return tag;
  tag = textlref_setupbytes(bytes, size);
  // The set-up decoded the bytes into its own blocks, so the raw copy is freed whether the file
  // was taken or refused.
  sheapmem_free(&bytes);
  return tag;
}

const char* textlref_setup() { return textlref_setupfile(getfpath_textlearned()); }

void textlref_tidyup() { freeblocks(); }

int textlref_nofclasses() { return nofclasses; }
int textlref_nofmain() { return nofmain; }
int textlref_noffast() { return noffast; }
int textlref_nofvfast() { return nofvfast; }

// The pointer leads into the loaded block and is good until textlref_tidyup. The same holds for
// the three accessors below.
const classrefdata* textlref_classrec(int c) {
  tm_insist(c >= 0 && c < nofclasses);
  return &classrefdataFM[c];
}
const mainrefpatt* textlref_mainref(int i) {
  tm_insist(i >= 0 && i < nofmain);
  return &mainrefpattsFM[i];
}
const fastrefpatt* textlref_fastref(int i) {
  tm_insist(i >= 0 && i < noffast);
  return &fastrefpattsFM[i];
}
const vfastrefpatt* textlref_vfastref(int i) {
  tm_insist(i >= 0 && i < nofvfast);
  return &vfastrefpattsFM[i];
}

// These accessors go through textlref_mainref, so an index out of range fails its check before a
// field is read.
int textlref_classofmref(int i) { return textlref_mainref(i)->refclass; }
int textlref_asciiofmref(int i) { return textlref_mainref(i)->ascii; }
int textlref_mainrefused(int i) { return textlref_mainref(i)->used; }
int textlref_mainrefmindist(int i) { return textlref_mainref(i)->mindist; }
int textlref_stylebitsofref(int i) { return int(textlref_mainref(i)->stylebits); }
int textlref_refhasfont(int i, int font) {
  tm_insist(font >= 0 && font < 32 * TEXTLREF_NFONTWORDS);
  // Font 37 is bit 5 of word 1.
  return (textlref_mainref(i)->fontbits[font / 32] >> (font % 32)) & 1u;
}
// Takes off the reference's own minimum distance, so a letter closer than that gives a negative
// result.
int textlref_adjustmaindist(int d, int i) { return d - textlref_mainrefmindist(i); }
int textlref_mainrefdist(const unsigned char* main, int i) {
  // The reference holds its features packed two to a 32-bit word, 48 words for 96 features, while
  // the letter's vector has one byte a feature.
  return edgefeat_refdist(main, textlref_mainref(i)->features, 96);
}

int textlref_fastrefused(int i) { return textlref_fastref(i)->used; }
int textlref_fastrefdist(const unsigned char* fast, int i) {
  return edgefeat_refdist(fast, textlref_fastref(i)->features, 40);
}
void textlref_mainoffast(int i, int* first, int* end) {
  const fastrefpatt* r = textlref_fastref(i);
  *first = r->first;
  *end = r->end;
}
static int cutoff(int32_t mean, int32_t spread) {
  // The mean plus about 13.7 spreads: mean 500 and spread 30 give 932,000 / 1024 = 910. The sum is
  // done in 64 bits and clamped because set-up does not check these two words from the file.
  const int64_t v = (int64_t(mean) * 1024 + int64_t(spread) * 14000) / 1024;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}
int textlref_fastrefcutoff(int i) {
  const fastrefpatt* r = textlref_fastref(i);
  return cutoff(r->cutmean, r->cutspread);
}

int textlref_vfastrefused(int i) { return textlref_vfastref(i)->used; }
int textlref_vfastrefdist(const unsigned char* veryfast, int i) {
  return edgefeat_refdist(veryfast, textlref_vfastref(i)->features, 12);
}
void textlref_fastofvfast(int i, int* first, int* end) {
  const vfastrefpatt* r = textlref_vfastref(i);
  *first = r->first;
  *end = r->end;
}
int textlref_vfastrefcutoff(int i) {
  const vfastrefpatt* r = textlref_vfastref(i);
  return cutoff(r->cutmean, r->cutspread);
}

int class_to_ascii(int c) {
  tm_insist(c >= 0);
  if (c >= nofclasses) return 0;
  return classrefdataFM[c].ascii;
}

// The mask keeps a negative plain char inside the table: -23 looks up 233.
int ascii_to_class(int ch) { return classesfromascii[ch & 255]; }

static void readmeasure(int k, int c, int* a, int* b, int* d, int* e) {
  const classrefdata* r = textlref_classrec(c);
  *a = r->measures[k][0];
  *b = r->measures[k][1];
  *d = r->measures[k][2];
  *e = r->measures[k][3];
}
void read_bot_abot_ref(int c, int* a, int* b, int* d, int* e) { readmeasure(0, c, a, b, d, e); }
void read_top_atop_ref(int c, int* a, int* b, int* d, int* e) { readmeasure(1, c, a, b, d, e); }
void read_top_Btop_ref(int c, int* a, int* b, int* d, int* e) { readmeasure(2, c, a, b, d, e); }
void read_aBhtDIVht_ref(int c, int* a, int* b, int* d, int* e) { readmeasure(3, c, a, b, d, e); }
void read_enwdDIVwd_ref(int c, int* a, int* b, int* d, int* e) { readmeasure(4, c, a, b, d, e); }

// |value - mean| x 1024 / spread, truncating; a spread below 1 from a file
// counts as 1 rather than dividing by zero.
static int64_t zscore(int64_t value, int32_t mean, int32_t spread) {
  // Subtracted in 64 bits so that extreme file values cannot overflow. A value of 130 against mean
  // 100 and spread 20 gives 30 x 1024 / 20 = 1536, that is 1.5 spreads.
  int64_t diff = value - mean;
  if (diff < 0) diff = -diff;
  return diff * 1024 / (spread < 1 ? 1 : spread);
}

// The values must be in the order of the class's measures and in angle form, since columns 2 and 3
// are read. For example, weight 1024 on a measure two spreads off, the rest exact: z is 2048, its
// square over 1024 is 4096, and the result is 4096 x 40 / 1024 = 160.
int textlref_posndist(int c, const int values[5], const int weights[5]) {
  const classrefdata* r = textlref_classrec(c);
  int64_t s = 0;
  for (int k = 0; k < 5; ++k) {
    const int64_t z = zscore(values[k], r->measures[k][2], r->measures[k][3]);
    // The square is held at that of 6000, a little under six spreads, so one wildly wrong measure
    // cannot swamp the other four and the square cannot overflow.
    const int64_t z2 = z > 6000 ? 36000000 : z * z;
    s += int64_t(weights[k]) * (z2 / 1024);
  }
  const int64_t d = (s / 1024) * 40 / 1024;
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : int(d);
}

void textlref_weightdists(int boldness, int c, int* a, int* b) {
  const classrefdata* r = textlref_classrec(c);
  // A boldness two spreads from the mean gives z = 2048 and a result of 4096.
  auto dist = [&](const int32_t* model) {
    const int64_t z = zscore(boldness, model[0], model[1]);
    // Beyond about 1.5 million the square leaves 64 bits' comfort; the
    // answer is capped long before anyone compares it.
    if (z > 1500000) return INT_MAX;
    const int64_t v = z * z / 1024;
    // The quotient passes INT_MAX from a z of about 1.48 million, just below the test above, so
    // this clamp is still needed.
    return v > INT_MAX ? INT_MAX : int(v);
  };
  *a = dist(r->modelA);
  *b = dist(r->modelB);
}

// Describes the last header read, whether or not its records were loaded. The next header read
// overwrites the same buffer.
const char* textlref_getdesc() { return description; }

// Writes into the caller's buffer and leaves the loaded header alone. On failure the buffer is
// untouched.
const char* textlref_descfromfile(const char* path, char* text) {
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) return kNoHeader;
  unsigned char head[TEXTLREF_HEADERSIZE];
  const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (!whole) return kNoHeader;
  std::memcpy(text, head + 24, TEXTLREF_DESCSIZE);
  // The last byte is forced to zero because this path does not check that the description ends
  // within its field; at most 79 characters come out.
  text[TEXTLREF_DESCSIZE - 1] = 0;
  return nullptr;
}

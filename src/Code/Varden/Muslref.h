// muslref: the learned references of fixed-size music symbols and of
// noteheads, their queries and distances.
//
// The two files ("Learned/fssOLD" or "fssSTD", "Learned/nhOLD" or "nhSTD",
// the OLD pair when old-style symbols are configured) are defined here, once:
// the loaders below read them and the writer of the data tools writes them
// from these constants. All words are 32-bit little-endian.
//
//   fixed-size symbols: N (word), then N records of 248 bytes
//     0 class (signed)            4 unused           8 name, 32 bytes, zero
//     padded (the first 8 characters are the short name)   40 type code (only
//     the low 16 bits are kept)   44 47 feature words: 94 (mean, spread
//     class) pairs as Edgefeat.h packs them, words 45-46 for bytes 90-93 of
//     the music feature vector    232 smallest width, 236 largest width,
//     240 smallest height, 244 largest height, percent of the stave spacing
//   noteheads: M (word), then M records of 204 bytes
//     0 head type (only the low byte is kept, read as a signed byte)
//     4 unused   8 category (0 always, 1 old style, 2 elliptical, 3 cue or
//     grace)   12 three unused words   24 45 feature words (borderless main
//     features)
//
// A file is taken only when its size is exactly 4 + 248 N (4 + 204 M) for a
// count N (M) of at least 0, and N is at most 800 (the classifier's match
// table). Anything else, like a file that will not open, is refused with
// "Xrdomrdat" and nothing of it is kept. The loaders take a byte buffer or a
// file.
#ifndef TALLOWMERE_CODE_VARDEN_MUSLREF_H
#define TALLOWMERE_CODE_VARDEN_MUSLREF_H

#include <cstddef>
#include <cstdint>

enum {
  MUSLREF_HEADERSIZE = 4,
  MUSLREF_MAXFSS = 800,

  FSSREF_SIZE = 248,
  FSSREF_CLASS = 0,
  FSSREF_UNUSED = 4,
  FSSREF_NAME = 8,
  FSSREF_NAMESIZE = 32,
  FSSREF_SHORTNAMESIZE = 8,
  FSSREF_TYPE = 40,
  FSSREF_FEATURES = 44,
  FSSREF_NWORDS = 47,
  FSSREF_NMAINWORDS = 45,
  FSSREF_MINWIDTH = 232,
  FSSREF_MAXWIDTH = 236,
  FSSREF_MINHEIGHT = 240,
  FSSREF_MAXHEIGHT = 244,

  NHREF_SIZE = 204,
  NHREF_TYPE = 0,
  NHREF_UNUSED = 4,
  NHREF_CATEGORY = 8,
  NHREF_SPARE = 12,  // three words
  NHREF_NSPARE = 3,
  NHREF_FEATURES = 24,
  NHREF_NWORDS = 45,
};

// A fixed-size symbol reference in memory (the record of the file).
struct fssrefpatt {
  int32_t refclass;
  int32_t unused;
  char name[FSSREF_NAMESIZE];
  int32_t type;  // low 16 bits of the file's word
  uint32_t features[FSSREF_NWORDS];
  int32_t minwidth, maxwidth, minheight, maxheight;  // percent of the spacing
};
static_assert(sizeof(fssrefpatt) == FSSREF_SIZE, "the record is the file's");

struct nheadrefpatt {
  int32_t headtype;  // the file's low byte, signed
  int32_t unused;
  int32_t category;
  int32_t spare[NHREF_NSPARE];
  uint32_t features[NHREF_NWORDS];
};
static_assert(sizeof(nheadrefpatt) == NHREF_SIZE, "the record is the file's");

// Both files from the data folder; "Xrdomrdat" when either is refused (then
// neither is kept).
const char* muslref_init();
void muslref_tidyup();

// One file from a buffer or a path; replaces what that kind held.
const char* muslref_loadfss(const unsigned char* bytes, size_t size);
const char* muslref_loadnh(const unsigned char* bytes, size_t size);
const char* muslref_loadfssfile(const char* path);
const char* muslref_loadnhfile(const char* path);

int muslref_nofmain();
const fssrefpatt* muslref_fssref(int i);
// The whole block (muslref_nofmain records, null when empty), for the
// classifier's loop over every reference.
const fssrefpatt* muslref_fssrefs();
int muslref_fsscodeofmref(int i);
int muslref_classofmref(int i);
// spacing x smallest <= size x 102400 <= spacing x largest, for w and h.
int muslref_withinsizebounds(int w, int h, int spacing, int i);
// The same tests on a record itself.
inline int muslref_patwithinsizebounds(const fssrefpatt* r, int w, int h, int spacing) {
  // In 64 bits: the bounds come from a file and may be anything.
  const int64_t sw = int64_t(w) * 102400, sh = int64_t(h) * 102400, s = spacing;
  return s * r->minwidth <= sw && sw <= s * r->maxwidth && s * r->minheight <= sh && sh <= s * r->maxheight;
}
int muslref_patrefdistupto(const unsigned char* features, const fssrefpatt* r, int limit);
// The 90 main features plus 8 times the four size features.
int muslref_mainrefdist(const unsigned char* features, int i);
// The same, but may stop once the sum passes limit (every term is at least
// 0): the answer is exact when it is at most limit, else some value above.
int muslref_mainrefdistupto(const unsigned char* features, int i, int limit);

int muslref_nofnhrefs();
const nheadrefpatt* muslref_nhref(int i);
int muslref_nheadrefdist(const unsigned char* features, int i);
int muslref_nhtypeofnhref(int i);
int muslref_categoryofnhref(int i);

// Time-signature digits: a top number 402-407, 409, 412; a bottom number
// 402, 404, 408, 416.
int muslref_symbolistoptimesig(int code);
int muslref_symbolisbottimesig(int code);
// 1000 + 10 x top + log2(bottom); any other digit is a failed check.
int muslref_timesigtypefromtopbot(int top, int bottom);
// The short name of a type code, in one static buffer overwritten by every
// call: the first 8 characters of the first reference of that code, else
// "3/16", "ksig3#", "ksig2b" forms, else "??".
const char* muslref_shortnamefromfsstype(int code);

#endif

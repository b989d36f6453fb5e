// textlref: the learned text references ("Learned/Text"), a three-level
// hierarchy (very fast, fast, main) over character classes, with each
// class's size, position and stroke-weight statistics.
//
// The file, defined here once (the trainer writes it from these constants).
// All words are 32-bit little-endian; padding is read and dropped.
//   0    six words: unused, classes C, unused, main references M, fast F,
//        very fast V
//   24   description, 80 bytes, zero-terminated
//   104  C class records of 112 bytes: 0 character; 4 + 16 k (k = 0..4)
//        measure k: ratio mean, ratio spread (1/1024), angle mean, angle
//        spread (intatan2 units); 84 stroke-weight model A mean, spread;
//        92 model B mean, spread; 100 three unused words
//   then M main references of 244 bytes: 0 class; 4 unused; 8 character;
//        12 two unused words; 20 minimum distance; 24 style bits (bit k:
//        style k, k = 0..11); 28 five words of font bits; 48 48 feature
//        words (Edgefeat.h's packing of the 96 main features); 240 used byte
//   then F fast references of 104 bytes: 0 first main, 4 end main
//        (exclusive), 8 cutoff mean, 12 cutoff spread, 16 unused, 20 twenty
//        feature words, 100 used byte
//   then V very-fast references of 48 bytes: the same over the fast level
//        with six feature words, 44 used byte
//
// Set-up takes a file only when its size is exactly 104 + 112 C + 244 M +
// 104 F + 48 V, no level holds more than 2,504 references (the classifier's
// working lists), every fast and very-fast range lies inside the level below
// it, no class number is negative and the description holds its zero; else
// it answers "Xrdocrdat" and keeps nothing. The used flags on file are
// ignored: a reference is used when it leads down to a main reference whose
// character the configured character map includes.
#ifndef TALLOWMERE_CODE_VARDEN_TEXTLREF_H
#define TALLOWMERE_CODE_VARDEN_TEXTLREF_H

#include <cstddef>
#include <cstdint>

enum {
  TEXTLREF_HEADERSIZE = 104,
  TEXTLREF_NHEADERWORDS = 6,
  TEXTLREF_DESCSIZE = 80,
  TEXTLREF_MAXREFS = 2504,
  TEXTLREF_NSTYLES = 12,
  TEXTLREF_NFONTWORDS = 5,

  TCLASS_SIZE = 112,
  TMAINREF_SIZE = 244,
  TFASTREF_SIZE = 104,
  TVFASTREF_SIZE = 48,
  TMAINREF_NWORDS = 48,
  TFASTREF_NWORDS = 20,
  TVFASTREF_NWORDS = 6,
};

struct classrefdata {
  unsigned char ascii;
  unsigned char pad[3];
  int32_t measures[5][4];  // ratio mean, ratio spread, angle mean, angle spread
  int32_t modelA[2];       // mean, spread of the boldness
  int32_t modelB[2];
  int32_t unused[3];
};
static_assert(sizeof(classrefdata) == TCLASS_SIZE, "the record is the file's");

struct mainrefpatt {
  int32_t refclass;
  int32_t unused;
  unsigned char ascii;
  unsigned char pad[3];
  int32_t unused2[2];
  int32_t mindist;
  uint32_t stylebits;
  uint32_t fontbits[TEXTLREF_NFONTWORDS];
  uint32_t features[TMAINREF_NWORDS];
  unsigned char used;
  unsigned char pad2[3];
};
static_assert(sizeof(mainrefpatt) == TMAINREF_SIZE, "the record is the file's");

struct fastrefpatt {
  int32_t first, end;
  int32_t cutmean, cutspread;
  int32_t unused;
  uint32_t features[TFASTREF_NWORDS];
  unsigned char used;
  unsigned char pad[3];
};
static_assert(sizeof(fastrefpatt) == TFASTREF_SIZE, "the record is the file's");

struct vfastrefpatt {
  int32_t first, end;
  int32_t cutmean, cutspread;
  int32_t unused;
  uint32_t features[TVFASTREF_NWORDS];
  unsigned char used;
  unsigned char pad[3];
};
static_assert(sizeof(vfastrefpatt) == TVFASTREF_SIZE, "the record is the file's");

// The header and description of the data folder's file: "Xreaddat" when it
// will not open or is shorter than the header.
const char* textlref_init();
const char* textlref_initfile(const char* path);
// The whole file: "Xnewldocr" when references are loaded already,
// "Xreaddat" when the header cannot be read, "Xrdocrdat" when the file is
// refused (above).
const char* textlref_setup();
const char* textlref_setupfile(const char* path);
const char* textlref_setupbytes(const unsigned char* bytes, size_t size);
void textlref_tidyup();

int textlref_nofclasses();
int textlref_nofmain();
int textlref_noffast();
int textlref_nofvfast();

int textlref_classofmref(int i);
int textlref_asciiofmref(int i);
int textlref_mainrefused(int i);
int textlref_mainrefmindist(int i);
int textlref_stylebitsofref(int i);
int textlref_refhasfont(int i, int font);  // fonts 0..159
int textlref_adjustmaindist(int d, int i);
int textlref_mainrefdist(const unsigned char* main, int i);

int textlref_fastrefused(int i);
int textlref_fastrefdist(const unsigned char* fast, int i);
void textlref_mainoffast(int i, int* first, int* end);
int textlref_fastrefcutoff(int i);

int textlref_vfastrefused(int i);
int textlref_vfastrefdist(const unsigned char* veryfast, int i);
void textlref_fastofvfast(int i, int* first, int* end);
int textlref_vfastrefcutoff(int i);

int class_to_ascii(int c);  // failed check for c < 0; 0 for c >= C
int ascii_to_class(int ch);
void read_bot_abot_ref(int c, int* ratiomean, int* ratiospread, int* anglemean, int* anglespread);
void read_top_atop_ref(int c, int* ratiomean, int* ratiospread, int* anglemean, int* anglespread);
void read_top_Btop_ref(int c, int* ratiomean, int* ratiospread, int* anglemean, int* anglespread);
void read_aBhtDIVht_ref(int c, int* ratiomean, int* ratiospread, int* anglemean, int* anglespread);
void read_enwdDIVwd_ref(int c, int* ratiomean, int* ratiospread, int* anglemean, int* anglespread);

// Distance of the five measures (value, weight) from a class's angle forms.
int textlref_posndist(int c, const int values[5], const int weights[5]);
// Squared z of the boldness under the two stroke-weight models.
void textlref_weightdists(int boldness, int c, int* a, int* b);

const char* textlref_getdesc();
// The description of a file without loading it (text: 80 bytes or more):
// "Xreaddat" when it will not open or is shorter than the header.
const char* textlref_descfromfile(const char* path, char* text);

// The loaded records, for the tools.
const classrefdata* textlref_classrec(int c);
const mainrefpatt* textlref_mainref(int i);
const fastrefpatt* textlref_fastref(int i);
const vfastrefpatt* textlref_vfastref(int i);

#endif

// muslref: loading the learned music references, their queries and
// distances.
//
// Notes:
//  1. A file is checked whole before anything is allocated: its size must be
//     exactly the header and the count's records, so a count that is
//     negative, too large or at odds with the bytes behind it is refused
//     rather than trusted (the engine would otherwise read past the file or
//     overflow the classifier's match table).
//  2. Loading a kind replaces its block (a second load without a tidy-up
//     never writes into a block made for another count).
#include "Code/Varden/Muslref.h"

#include <cstdio>
#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Mocgcalc.h"

namespace {

const char* const kRefused = "Xrdomrdat";

fssrefpatt* fssrefpattsFM = nullptr;
int noffssrefpatts = 0;
// Per reference, the least distance its main feature words from 4j on can
// give (Edgefeat.h), so that a distance that cannot stay under a limit
// stops early.
enum { kFloors = FSSREF_NMAINWORDS / 4 + 1 };
int32_t (*fssfloors)[kFloors] = nullptr;
nheadrefpatt* nheadrefpattsFM = nullptr;
int nofnheadrefpatts = 0;

char shortname[9];

int32_t word(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The record count of a buffer of `size` bytes with records of `record`
// bytes, or -1 when the size and the count disagree.
long recordcount(const unsigned char* bytes, size_t size, int record, long most) {
  if (bytes == nullptr || size < MUSLREF_HEADERSIZE) return -1;
  const long n = word(bytes);
  if (n < 0 || n > most) return -1;
  if ((size - MUSLREF_HEADERSIZE) % record != 0 || long((size - MUSLREF_HEADERSIZE) / record) != n) return -1;
  return n;
}

// The whole of a file into a plain block, or null. *size gets its length;
// files longer than `most` bytes are not read.
unsigned char* readwhole(const char* path, size_t most, size_t* size) {
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) return nullptr;
  const int64_t n = getfpath_bytesleft(f);
  unsigned char* block = nullptr;
  if (n >= 0 && uint64_t(n) <= most) {
    sheapmem_alloc(&block, n > 0 ? static_cast<int>(n) : 1);
    if (std::fread(block, 1, size_t(n), f) != size_t(n)) sheapmem_free(&block);
    *size = size_t(n);
  }
  std::fclose(f);
  return block;
}

void freefss() {
  sheapmem_free(&fssrefpattsFM);
  sheapmem_free(&fssfloors);
  noffssrefpatts = 0;
}
void freenh() {
  sheapmem_free(&nheadrefpattsFM);
  nofnheadrefpatts = 0;
}

const size_t kMostFss = MUSLREF_HEADERSIZE + size_t(FSSREF_SIZE) * MUSLREF_MAXFSS;
// Notehead files have no count limit of their own; the block must fit the
// allocator's int size.
const long kMostNh = (0x7FFFFFFF - MUSLREF_HEADERSIZE) / NHREF_SIZE;
const size_t kMostNhBytes = MUSLREF_HEADERSIZE + size_t(NHREF_SIZE) * kMostNh;

}  // namespace

const char* muslref_loadfss(const unsigned char* bytes, size_t size) {
  freefss();
  const long n = recordcount(bytes, size, FSSREF_SIZE, MUSLREF_MAXFSS);
  if (n < 0) return kRefused;
  sheapmem_alloc(&fssrefpattsFM, n > 0 ? int(n) * FSSREF_SIZE : 1);
  sheapmem_alloc(&fssfloors, n > 0 ? int(n) * int(sizeof *fssfloors) : 1);
  for (long i = 0; i < n; ++i) {
    const unsigned char* p = bytes + MUSLREF_HEADERSIZE + i * FSSREF_SIZE;
    fssrefpatt& r = fssrefpattsFM[i];
    r.refclass = word(p + FSSREF_CLASS);
    r.unused = word(p + FSSREF_UNUSED);
    std::memcpy(r.name, p + FSSREF_NAME, FSSREF_NAMESIZE);
    r.type = word(p + FSSREF_TYPE) & 0xFFFF;
    for (int k = 0; k < FSSREF_NWORDS; ++k) r.features[k] = uint32_t(word(p + FSSREF_FEATURES + 4 * k));
    r.minwidth = word(p + FSSREF_MINWIDTH);
    r.maxwidth = word(p + FSSREF_MAXWIDTH);
    r.minheight = word(p + FSSREF_MINHEIGHT);
    r.maxheight = word(p + FSSREF_MAXHEIGHT);
    edgefeat_refdistfloors(r.features, FSSREF_NMAINWORDS, fssfloors[i]);
  }
  noffssrefpatts = int(n);
  return nullptr;
}

const char* muslref_loadnh(const unsigned char* bytes, size_t size) {
  freenh();
  const long m = recordcount(bytes, size, NHREF_SIZE, kMostNh);
  if (m < 0) return kRefused;
  sheapmem_alloc(&nheadrefpattsFM, m > 0 ? int(m) * NHREF_SIZE : 1);
  for (long i = 0; i < m; ++i) {
    const unsigned char* p = bytes + MUSLREF_HEADERSIZE + i * NHREF_SIZE;
    nheadrefpatt& r = nheadrefpattsFM[i];
    r.headtype = static_cast<signed char>(p[NHREF_TYPE]);
    r.unused = word(p + NHREF_UNUSED);
    r.category = word(p + NHREF_CATEGORY);
    for (int k = 0; k < NHREF_NSPARE; ++k) r.spare[k] = word(p + NHREF_SPARE + 4 * k);
    for (int k = 0; k < NHREF_NWORDS; ++k) r.features[k] = uint32_t(word(p + NHREF_FEATURES + 4 * k));
  }
  nofnheadrefpatts = int(m);
  return nullptr;
}

const char* muslref_loadfssfile(const char* path) {
  size_t size = 0;
  unsigned char* bytes = readwhole(path, kMostFss, &size);
  if (bytes == nullptr) {
    freefss();
    return kRefused;
  }
  const char* tag = muslref_loadfss(bytes, size);
  sheapmem_free(&bytes);
  return tag;
}

const char* muslref_loadnhfile(const char* path) {
  size_t size = 0;
  unsigned char* bytes = readwhole(path, kMostNhBytes, &size);
  if (bytes == nullptr) {
    freenh();
    return kRefused;
  }
  const char* tag = muslref_loadnh(bytes, size);
  sheapmem_free(&bytes);
  return tag;
}

const char* muslref_init() {
  const int old = config_recogoldesymbols();
  const char* tag = muslref_loadfssfile(getfpath_fsslearned(old));
  if (tag == nullptr) tag = muslref_loadnhfile(getfpath_nhlearned(old));
  if (tag != nullptr) muslref_tidyup();
  return tag;
}

void muslref_tidyup() {
  freefss();
  freenh();
}

int muslref_nofmain() { return noffssrefpatts; }

const fssrefpatt* muslref_fssref(int i) {
  tm_insist(i >= 0 && i < noffssrefpatts);
  return &fssrefpattsFM[i];
}

int muslref_fsscodeofmref(int i) { return muslref_fssref(i)->type; }
int muslref_classofmref(int i) { return muslref_fssref(i)->refclass; }

const fssrefpatt* muslref_fssrefs() { return fssrefpattsFM; }

int muslref_withinsizebounds(int w, int h, int spacing, int i) {
  return muslref_patwithinsizebounds(muslref_fssref(i), w, h, spacing);
}

int muslref_mainrefdist(const unsigned char* features, int i) {
  const fssrefpatt* r = muslref_fssref(i);
  return edgefeat_refdist(features, r->features, 90) + 8 * edgefeat_refdist(features + 90, r->features + 45, 4);
}

int muslref_patrefdistupto(const unsigned char* features, const fssrefpatt* r, int limit) {
  // The heavily weighted size terms first: they end most hopeless matches.
  const int size = edgefeat_refdistupto(features + 90, r->features + 45, 4, 0, 0x7FFFFFFF);
  return edgefeat_refdistupto(features, r->features, 90, 8 * size, limit, fssfloors[r - fssrefpattsFM]);
}

int muslref_mainrefdistupto(const unsigned char* features, int i, int limit) {
  return muslref_patrefdistupto(features, muslref_fssref(i), limit);
}

int muslref_nofnhrefs() { return nofnheadrefpatts; }

const nheadrefpatt* muslref_nhref(int i) {
  tm_insist(i >= 0 && i < nofnheadrefpatts);
  return &nheadrefpattsFM[i];
}

int muslref_nheadrefdist(const unsigned char* features, int i) {
  return edgefeat_refdist(features, muslref_nhref(i)->features, 90);
}
int muslref_nhtypeofnhref(int i) { return muslref_nhref(i)->headtype; }
int muslref_categoryofnhref(int i) { return muslref_nhref(i)->category; }

int muslref_symbolistoptimesig(int code) {
  return (code >= 402 && code <= 407) || code == 409 || code == 412;
}
int muslref_symbolisbottimesig(int code) { return code == 402 || code == 404 || code == 408 || code == 416; }

int muslref_timesigtypefromtopbot(int top, int bottom) {
  tm_insist(muslref_symbolistoptimesig(top) && muslref_symbolisbottimesig(bottom));
  const int k = bottom == 402 ? 1 : bottom == 404 ? 2 : bottom == 408 ? 3 : 4;
  return MOC_TIMESIGBASE + 10 * (top - MOC_TIMEDIGITBASE) + k;
}

const char* muslref_shortnamefromfsstype(int code) {
  for (int i = 0; i < noffssrefpatts; ++i)
    if (fssrefpattsFM[i].type == code) {
      std::memcpy(shortname, fssrefpattsFM[i].name, FSSREF_SHORTNAMESIZE);
      shortname[FSSREF_SHORTNAMESIZE] = 0;
      return shortname;
    }
  // Every form fits 8 characters for the codes it is made for.
  char text[32];
  if (code >= 1001 && code <= 1999)
    std::snprintf(text, sizeof text, "%d/%d", (code - 1000) / 10, 1 << ((code - 1000) % 10));
  else if (mocgcalc_typeissharpkeysig(code))
    std::snprintf(text, sizeof text, "ksig%d#", code - 500);
  else if (mocgcalc_typeisflatkeysig(code))
    std::snprintf(text, sizeof text, "ksig%db", code - 510);
  else
    std::snprintf(text, sizeof text, "??");
  std::memcpy(shortname, text, FSSREF_SHORTNAMESIZE);
  shortname[FSSREF_SHORTNAMESIZE] = 0;
  return shortname;
}

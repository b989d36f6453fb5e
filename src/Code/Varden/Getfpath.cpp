// getfpath: data folder references and little-endian words.
#include "Code/Varden/Getfpath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Code/Varden/Heapmem.h"
#include "host/ByteIO.h"
#include "host/ResourceFolder.h"

namespace {

// Builds the paths of known files below one data folder, and reads words and sizes from open
// files. getfpath_init sets the folder and has to run first; the file getters then join one level
// at a time, giving an empty string when a folder on the way is missing. Each keeps its result in
// a static string, so the returned pointer lasts only until the same getter runs again or
// getfpath_tidyup clears it. getfpath_fopen and getfpath_remove refuse an empty reference, so a
// failed lookup can be handed straight to them.
std::string datafolder;

bool isfolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A leaf from a caller never adds or climbs a path component.
bool isplainleaf(const char* leaf) {
  // A null or empty leaf is refused too, so a missing language name ends in an empty reference.
  if (leaf == nullptr || leaf[0] == '\0') return false;
  if (std::strcmp(leaf, ".") == 0 || std::strcmp(leaf, "..") == 0) return false;
  return std::strchr(leaf, '/') == nullptr;
}

// The item `leaf` in the folder `dir`; "" when the folder is not there.
std::string pathfromdirfile(const std::string& dir, const char* leaf) {
  // Only the folder has to exist. The item itself is not looked for, so a path can also name a
  // file still to be created.
  if (!isfolder(dir) || !isplainleaf(leaf)) return "";
  return dir + "/" + leaf;
}

const char* keep(std::string& slot, const std::string& value) {
  slot = value;
  return slot.c_str();
}

const char* onelevel(std::string& slot, const char* folder, const char* leaf) {
  // If the inner call fails it returns an empty string, which isfolder rejects, so the failure
  // carries through to the outer result.
  return keep(slot, pathfromdirfile(pathfromdirfile(datafolder, folder), leaf));
}

std::string fsslearnedref, nhlearnedref, textlearnedref, langdataref, sylngramref, userdictref,
    messagesref, vdisttabref, magangsref, configref, outputref, imageref;

}  // namespace

const char* getfpath_init(const char* folder) {
  // A null folder becomes empty, which makes the file getters return empty strings. Trailing
  // slashes are then dropped, but a lone "/" is kept so that the root stays usable.
  datafolder = folder != nullptr ? folder : "";
  while (datafolder.size() > 1 && datafolder.back() == '/') datafolder.pop_back();
  return nullptr;
}

const char* getfpath_datafolder() { return datafolder.c_str(); }

std::string getfpath_resourcesdatafolder() {
  // Independent of the folder set by getfpath_init; the result is returned by value, so later
  // calls do not change it.
  const std::string folder = host::ResourceFolder("Varden");
  return folder.empty() ? "" : folder + "/Varden";
}

const char* getfpath_fsslearned(int old) {
  // Both values of old share one slot: asking for the second file overwrites the first reference.
  // Use getfpath_copyfilepath to hold both.
  return onelevel(fsslearnedref, "Learned", old ? "fssOLD" : "fssSTD");
}
const char* getfpath_nhlearned(int old) {
  return onelevel(nhlearnedref, "Learned", old ? "nhOLD" : "nhSTD");
}
const char* getfpath_textlearned() { return onelevel(textlearnedref, "Learned", "Text"); }
const char* getfpath_langdata(const char* language) {
  return keep(langdataref,
              pathfromdirfile(pathfromdirfile(pathfromdirfile(datafolder, "Langs"), language), "langdata.txt"));
}
const char* getfpath_sylngram(const char* language) {
  return keep(sylngramref,
              pathfromdirfile(pathfromdirfile(pathfromdirfile(datafolder, "Langs"), language), "sylngram.bin"));
}
const char* getfpath_userdict() { return onelevel(userdictref, "User", "dict.txt"); }
const char* getfpath_vardenmessages() { return onelevel(messagesref, "Res", "TagMsgs.txt"); }
const char* getfpath_vdisttab() { return onelevel(vdisttabref, "DataTabs", "vdisttab"); }
const char* getfpath_magangs() { return onelevel(magangsref, "DataTabs", "magangs"); }
const char* getfpath_tempvardenconfig() { return onelevel(configref, "Scrap", "OMRcfg.ini"); }
const char* getfpath_tempvardenoutput() { return onelevel(outputref, "Scrap", "OMRout.mro"); }
const char* getfpath_tempvardenimage() { return onelevel(imageref, "Scrap", "OMRin.bmp"); }

FILE* getfpath_fopen(const char* ref, const char* mode) {
  if (ref == nullptr || ref[0] == '\0' || mode == nullptr) return nullptr;
  return std::fopen(ref, mode);
}

int getfpath_fgetw(FILE* f) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    int c = std::fgetc(f);
    // A file that ends early leaves the missing high bytes 0: the bytes 01 02 alone give 0x0201.
    // The caller cannot tell this from a full word; getfpath_readword reports it instead.
    if (c == EOF) break;
    w |= static_cast<uint32_t>(c) << (8 * i);
  }
  return static_cast<int>(w);
}

int getfpath_readword(FILE* f, int32_t* word) {
  unsigned char b[4];
  // On a short read *word is left untouched, though the file position may have moved.
  if (std::fread(b, 1, 4, f) != 4) return 0;
  *word = static_cast<int32_t>(host::ReadU32LE(b));
  return 1;
}

int64_t getfpath_bytesleft(FILE* f) {
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  // The position is put back before the answer, so reading can go on where it was. A failed seek
  // or tell gives -1, distinct from 0 at the end of the file.
  if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

int getfpath_remove(const char* ref) {
  if (ref == nullptr || ref[0] == '\0') return -1;
  return std::remove(ref);
}

char* getfpath_copyfilepath(const char* ref) {
  size_t n = std::strlen(ref) + 1;
  char* copy = nullptr;
  // The count includes the closing zero byte and must fit the int the allocator takes. The caller
  // owns the copy and releases it with getfpath_freefilepath.
  if (n > 0x7FFFFFFF || !sheapmem_alloc(&copy, static_cast<int>(n))) return nullptr;
  std::memcpy(copy, ref, n);
  return copy;
}

void getfpath_freefilepath(char** ref) { sheapmem_free(ref); }

void getfpath_tidyup() {
  // The data folder is cleared along with the references, so getfpath_init must run again before a
  // file getter can give a path.
  for (std::string* s : {&datafolder, &fsslearnedref, &nhlearnedref, &textlearnedref, &langdataref,
                         &sylngramref, &userdictref, &messagesref, &vdisttabref, &magangsref, &configref,
                         &outputref, &imageref}) {
    s->clear();
    s->shrink_to_fit();
  }
}

// getfpath: the engine's data folder and the references of its files.
//
// A file reference is a path string. Every getter answers the reference of
// one file in the data folder, kept in static storage until the next call
// of the same getter; a folder on the way that does not exist gives the
// empty reference, which no open succeeds on.
//
//   Learned/fssOLD|fssSTD, Learned/nhOLD|nhSTD, Learned/Text,
//   Langs/<language>/langdata.txt, Langs/<language>/sylngram.bin,
//   User/dict.txt, Res/TagMsgs.txt, DataTabs/vdisttab, DataTabs/magangs,
//   Scrap/OMRcfg.ini, Scrap/OMRout.mro, Scrap/OMRin.bmp
//
// The data folder is "Varden" in the program's Resources folder
// (getfpath_resourcesdatafolder). Readers of binary files read little-endian
// words; getfpath_readword and getfpath_filesize let them check every count
// against what the file really holds before they use it.
#ifndef TALLOWMERE_CODE_VARDEN_GETFPATH_H
#define TALLOWMERE_CODE_VARDEN_GETFPATH_H

#include <cstdint>
#include <cstdio>
#include <string>

// Keeps the data folder reference; answers null (no error tag).
const char* getfpath_init(const char* datafolder);
// The data folder kept, or "" before getfpath_init.
const char* getfpath_datafolder();
// "Varden" in the Resources folder: $TALLOWMERE_RESOURCES, else
// ../share/tallowmere beside the executable, else the source tree's
// resources/.
std::string getfpath_resourcesdatafolder();

const char* getfpath_fsslearned(int old);
const char* getfpath_nhlearned(int old);
const char* getfpath_textlearned();
const char* getfpath_langdata(const char* language);
const char* getfpath_sylngram(const char* language);
const char* getfpath_userdict();
const char* getfpath_vardenmessages();
const char* getfpath_vdisttab();
const char* getfpath_magangs();
const char* getfpath_tempvardenconfig();
const char* getfpath_tempvardenoutput();
const char* getfpath_tempvardenimage();

// Opens a reference with fopen (symbolic links are followed); null for the
// empty reference or a file that will not open.
FILE* getfpath_fopen(const char* ref, const char* mode);
// The next four bytes as a little-endian 32-bit word; missing bytes at the
// end of the file read as 0.
int getfpath_fgetw(FILE* f);
// 1 and the word in *word, or 0 when fewer than four bytes were left.
int getfpath_readword(FILE* f, int32_t* word);
// Bytes of the file from its current position to its end, or -1.
int64_t getfpath_bytesleft(FILE* f);
int getfpath_remove(const char* ref);
// A reference copied onto the heap (sheapmem), and its freeing.
char* getfpath_copyfilepath(const char* ref);
void getfpath_freefilepath(char** ref);
// Forgets the data folder and the getters' references. The engine's
// per-page tidy-up leaves the data folder alone: it is kept from set-up on.
void getfpath_tidyup();

#endif

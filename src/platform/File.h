// The file layer: streams, byte orders, whole files, names and folders, and
// the program's path forms.
//
// Program paths are UTF-16, at most 260 units (kMaxPathUnits), and written
// with ':' where the file system writes '/': ":home:zoz:Song.opt" is the
// file /home/zoz/Song.opt. Conversion swaps the two characters in every
// name, so a Linux name that holds ':' ("a:b") is "a/b" in program form and
// comes back exactly. A path that does not start with ':' is volume-first
// ("Disk:a.opt" is /volumes/Disk/a.opt).
//
// Linux names are bytes. They cross into UTF-16 as UTF-8; a byte that is not
// part of valid UTF-8 becomes the unit U+DC00 + byte and goes back as that
// byte, so every name the file system hands out survives the round trip.
//
// Functions that can fail answer null for success or &fl_error, whose text
// is the failing message. fl_error is one block per thread, so the reading
// task and the main thread never overwrite each other's text; it lasts until
// that thread's next failing call.
//
// Unlike the plain runtime library, nothing here hides a failure:
//  - the integer readers answer -1 (File_ReadTChar 0) when the file ends
//    before the value does, and File_ReadFailed then says so;
//  - every writer answers &fl_error (message 664) when its bytes were not
//    accepted, and a stream that has once failed keeps failing, so a writer
//    cannot report success after an earlier failed write;
//  - File_Close reports a failed flush or an earlier write error (662).
// Buffered bytes reach the disc only at File_Flush or File_Close, so savers
// must check File_Close too. Whole files are written through SafeFile.h.
#ifndef TALLOWMERE_PLATFORM_FILE_H
#define TALLOWMERE_PLATFORM_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

struct file_error {
  int32_t errnum;  // always 0
  char16_t errmess[252];
};
extern thread_local file_error fl_error;

constexpr int kMaxPathUnits = 260;

// Open modes.
typedef uint8_t file_access;
enum : file_access {
  FILE_ACCESS_READ = 0x40,    // an existing file, for reading ("rb")
  FILE_ACCESS_WRITE = 0x80,   // created or emptied, for writing ("wb")
  FILE_ACCESS_UPDATE = 0xC0,  // read anywhere, writes appended; created when missing ("ab+")
};

// File kinds (message blocks, file types).
enum {
  FILEKIND_SCORE = 315,
  FILEKIND_BMP = 1692,
  FILEKIND_PICT = 1693,
  FILEKIND_TIFF = 1695,
  FILEKIND_MUSICXML = 1696,
  FILEKIND_PDF = 1698,
  FILEKIND_NIFF = 2822,
  FILEKIND_MIDI = 4052,
  FILEKIND_MOVIE = 4053,
  FILEKIND_DATA = 4093,
};

// The platform's file reference: an absolute POSIX path (UTF-8 bytes).
struct FSSpec {
  std::string path;
};

// --- Opening, positioning, closing --------------------------------------

// Opens with one of the modes above; any other code, a path over 260 units
// or a failed open gives null. With `report`, a failure shows message 661
// followed by the path (stop alert 129).
FILE* File_Open(const char16_t* path, file_access access, bool report);
file_error* File_Close(FILE* stream);                  // 662
file_error* File_Seek(FILE* stream, int offset);       // 663; from the start
file_error* File_Flush(FILE* stream);                  // 664
int File_ReturnPos(FILE* stream);
// Length in bytes; -1 when it cannot be measured (or exceeds an int).
int File_ReadExtent(FILE* stream);
// True once a read ran past the end of the file or the stream failed.
bool File_ReadFailed(FILE* stream);

FILE* Uni_fopen(const char16_t* path, const char16_t* mode);
int Uni_remove(const char16_t* path);   // 0 or -1
int Uni_mkdir(const char16_t* path);    // 0 or -1; permissions 0755

// --- Integers and characters --------------------------------------------
// Little-endian unless the name ends in R (big-endian).

int File_Read8(FILE* stream);  // 0-255, -1 at the end
int File_Read16(FILE* stream);
int File_Read16R(FILE* stream);
int File_Read24(FILE* stream);
int File_Read24R(FILE* stream);
int File_Read32(FILE* stream);
int File_Read32R(FILE* stream);
char16_t File_ReadTChar(FILE* stream);  // one unit, low byte first; 0 at the end
int _fgetw(FILE* stream);   // 32 bits
int _fgetwr(FILE* stream);
int _fgetd(FILE* stream);   // 16 bits
int _fgetdr(FILE* stream);

file_error* File_Write8(FILE* stream, int value);
file_error* File_Write16(FILE* stream, long value);
file_error* File_Write16R(FILE* stream, long value);
file_error* File_Write24(FILE* stream, long value);
file_error* File_Write24R(FILE* stream, long value);
file_error* File_Write32(FILE* stream, long value);
file_error* File_Write32R(FILE* stream, long value);
file_error* File_WriteTChar(FILE* stream, char16_t unit);
file_error* _fputw(long value, FILE* stream);
file_error* _fputwr(long value, FILE* stream);
file_error* _fputd(short value, FILE* stream);
file_error* _fputdr(short value, FILE* stream);

// --- Blocks, strings, whole files ---------------------------------------

// Answers the number of bytes not read (0 = all); a negative count reads
// nothing and answers -1.
int File_ReadBytes(FILE* stream, void* buffer, int count);
file_error* File_WriteBytes(FILE* stream, const void* buffer, int count);  // 664

// Read a zero-terminated string (8-bit, or UTF-16 units stored low byte
// first) into `dest` of `capacity` elements. The whole string is consumed
// from the stream, but at most capacity - 1 elements are stored and the
// result is always terminated. Answers true when the string ended with its
// terminator and fitted; false when the file ended first or it was cut.
bool File_ReadZeroStr(FILE* stream, char* dest, int capacity);
bool File_ReadZeroUnicodeStr(FILE* stream, char16_t* dest, int capacity);
file_error* File_WriteZeroUnicodeStr(FILE* stream, const char16_t* text);

// Reads the whole file into `buffer` (room for `capacity` bytes) and stores
// its length in `*length` when asked. 665 cannot open (length untouched),
// 666 length unknown, 667 short read or longer than `capacity`.
file_error* File_LoadTo(const char16_t* path, void* buffer, int capacity, int* length);
// Copies `count` bytes (negative: the source's whole length) from the
// source's position in chunks of `chunk` bytes. 1 when all was copied.
int File_Append(FILE* dest, FILE* source, int count, unsigned chunk);
// Copies a whole file; the copy is written under a temporary name and
// renamed into place, so a failed copy leaves the destination as it was.
file_error* File_Copy(const char16_t* source, const char16_t* dest);  // 668

// --- Names and folders --------------------------------------------------

bool File_Exists(const char16_t* path);  // a file or folder that can be opened for reading
file_error* File_Delete(const char16_t* path);  // 660; a file or an empty folder
file_error* File_Rename(const char16_t* from, const char16_t* to);  // 669
file_error* File_NewDir(const char16_t* path);  // 671; one folder, 0755
// Linux keeps no type or creator codes: the kind is not recorded. Answers 0.
int File_SetType(const char16_t* path, int kind);
// The type and creator of a kind ('SCMS' ...); false for a kind not in the table.
bool File_TypeAndCreator(int kind, uint32_t* type, uint32_t* creator);
int File_GetType(const char16_t* name);
extern const uint32_t kApplicationSignature;  // 'TlMr'

// Joins a folder (program path, with or without its trailing ':') and one
// leaf name into `out` (`capacity` units). Refuses (false, `out` empty) a
// leaf that is empty, "." or "..", or holds ':' (a separator in program
// form), and a result over 260 units: a name taken from a file or from the
// user can never add or climb a path component.
bool File_JoinLeaf(char16_t* out, int capacity, const char16_t* folder, const char16_t* leaf);
// True for a leaf that File_JoinLeaf accepts.
bool File_IsSafeLeafName(const char16_t* leaf);

// --- Path forms ---------------------------------------------------------

// The POSIX form in UTF-16 (`out` at least 270 units). A path over 260
// units is cut to its first 260; callers that open files use
// File_PosixPath, which refuses such paths instead.
void Filename_MacToPosix(const char16_t* path, char16_t* out);
// The POSIX path as the file system's bytes; false for a null path, one over
// 260 units or one holding a unit that no byte sequence stands for.
bool File_PosixPath(const char16_t* path, std::string* out);
// A file system path (bytes) in program form; false when it does not fit
// `capacity` units with its terminator.
bool File_ProgramPath(const std::string& posix, char16_t* out, int capacity);

int GetFullSemiPosixPath(const FSSpec* spec, char16_t* out, int capacity);  // 0 or an error
int GetSemiPosixLocation(FSSpec* spec, const char16_t* path);  // fails when the item is missing

// Folder domains and kinds for GetMacintoshPath.
enum { kUserDomain = -32763, kLocalDomain = -32765 };
enum : uint32_t {
  kApplicationSupportFolderType = 0x61737570,  // 'asup': $XDG_DATA_HOME, ~/.local/share
  kDocumentsFolderType = 0x646f6373,           // 'docs': ~/Documents (XDG_DOCUMENTS_DIR)
  kPreferencesFolderType = 0x70726566,         // 'pref': $XDG_CONFIG_HOME, ~/.config
  kTemporaryFolderType = 0x74656d70,           // 'temp': $TMPDIR, /tmp
};
// Finds (and creates) the folder; 1 with its program path in `out` (260
// units, no trailing ':'), else 0 after the two folder-service messages.
int GetMacintoshPath(char16_t* out, int domain, uint32_t folderKind);

// Splits a program path; each output (255 units and a terminator) may be null.
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
                 char16_t* ext);
// UTF-8 of a text in a buffer of 512 bytes (one a thread), valid until that
// thread's next call; cut at a character boundary.
const char* UnicodeToUTF8(const char16_t* text);

// --- Truncating a file in place -----------------------------------------

bool Mac_OpenFileRw(const char* posixPath, short* forkRef);
bool Mac_SetFileSize(short forkRef, uint64_t size);
bool Mac_CloseFork(short forkRef);
bool Mac_ShortenFileSize(const char16_t* posixPath, long length);

#endif

/*
 * Turns program paths into file system bytes and back, and does stream, whole-file and folder work
 * on top of the C library and POSIX calls. File_PosixPath converts a program path before this code
 * opens, renames or removes the file. Integers go through ReadLE, ReadBE, WriteLE and WriteBE, and
 * written bytes end in PutBytes, which holds the rule that a failed stream stays failed. Functions
 * that answer a file_error pointer report through Fail, which fills the thread's fl_error. Files
 * opened for truncation are kept apart, in a numbered table guarded by g_forkLock.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "platform/AlertText.h"
#include "platform/SafeFile.h"
#include "platform/TextBytes.h"

thread_local file_error fl_error;

const uint32_t kApplicationSignature = 0x546c4d72;  // 'TlMr'

namespace {

// Each failure reuses the thread's one block, so an outer function that fails replaces the inner
// message: File_Copy ends with 668 even when File_LoadTo had just put 667 there. The 252 is the
// full length of errmess.
file_error* Fail(int message) {
  fl_error.errnum = 0;
  UniLoadString(nullptr, unsigned(message), fl_error.errmess, 252);
  return &fl_error;
}

// Leaves errmess alone, so old text can remain after a success; the null return is what tells that
// a call worked.
void Enter() { fl_error.errnum = 0; }

// A stream that has failed once keeps failing, so a later write cannot
// claim success for a file that already lost bytes.
file_error* PutBytes(FILE* stream, const unsigned char* bytes, size_t n) {
  Enter();
  if (!stream || ferror(stream)) return Fail(664);
  if (fwrite(bytes, 1, n, stream) != n) return Fail(664);
  return nullptr;
}

// Reads n bytes; a missing byte makes the whole value -1 (the same answer
// File_Read8 gives at the end), never a mixture of -1s and real bytes.
bool GetBytes(FILE* stream, unsigned char* bytes, size_t n) {
  if (!stream) return false;
  return fread(bytes, 1, n, stream) == n;
}

// Builds the value from the last byte down: the bytes 34 12 (hex) give 0x12, then 0x1234. n may be
// at most 4, the size of b. A value of 2 or 3 bytes is never negative, but four FF bytes also give
// -1, so a 32-bit caller needs File_ReadFailed to tell that value from the end of the file.
int ReadLE(FILE* stream, size_t n) {
  unsigned char b[4];
  if (!GetBytes(stream, b, n)) return -1;
  uint32_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | b[i];
  return int32_t(v);
}

int ReadBE(FILE* stream, size_t n) {
  unsigned char b[4];
  if (!GetBytes(stream, b, n)) return -1;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | b[i];
  return int32_t(v);
}

// Keeps only the low n bytes and reports no overflow: 0x12345 with n = 2 is stored as 45 23.
// Negative values go out in two's complement, so -1 becomes FF FF.
file_error* WriteLE(FILE* stream, unsigned long value, size_t n) {
  unsigned char b[4];
  for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)(value >> (8 * i));
  return PutBytes(stream, b, n);
}

file_error* WriteBE(FILE* stream, unsigned long value, size_t n) {
  unsigned char b[4];
  // The shift falls from 8 * (n - 1) to 0: for 0x1234 and n = 2 it is 8, then 0, which stores 12
  // 34.
  for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)(value >> (8 * (n - 1 - i)));
  return PutBytes(stream, b, n);
}

std::u16string U16(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// out needs room for max + 1 units, because the terminator follows the copied ones.
void CopyCut(char16_t* out, const char16_t* from, size_t n, size_t max) {
  if (!out) return;
  if (n > max) n = max;
  std::memcpy(out, from, n * sizeof(char16_t));
  out[n] = 0;
}

// The '/'-form of a program path as UTF-16, with the ':' and '/' swapped in
// every name and the volume prefix for volume-first paths.
std::u16string PosixUnits(const char16_t* path, size_t n) {
  std::u16string out;
  // The prefix adds 9 units, so a volume-first path of 260 units grows to 269; with its terminator
  // that is the 270 that Filename_MacToPosix asks of its buffer. An empty path counts as
  // volume-first.
  if (n == 0 || path[0] != ':') out = u"/volumes/";
  for (size_t i = 0; i < n; ++i) {
    char16_t c = path[i];
    out.push_back(c == ':' ? u'/' : c == '/' ? u':' : c);
  }
  return out;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

// A variable that is unset, empty or relative falls back to the home folder: with HOME=/home/zoz
// and the fallback ".config" the answer is /home/zoz/.config.
std::string XdgFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return v;
  return HomeFolder() + "/" + fallback;
}

// The documents folder from ~/.config/user-dirs.dirs when it names one.
std::string DocumentsFolder() {
  std::string config = XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
  FILE* f = std::fopen(config.c_str(), "r");
  std::string result = HomeFolder() + "/Documents";
  if (!f) return result;
  char line[1024];
  // The first line that starts with the key decides, and the loop ends there whatever its value:
  // one without a closing quote leaves the default in place.
  while (std::fgets(line, sizeof line, f)) {
    const char* key = "XDG_DOCUMENTS_DIR=\"";
    if (std::strncmp(line, key, std::strlen(key)) != 0) continue;
    std::string value = line + std::strlen(key);
    size_t quote = value.find('"');
    if (quote == std::string::npos) break;
    value.resize(quote);
    // A value of "$HOME/Papers" loses its first 5 characters and becomes /home/zoz/Papers for that
    // home folder. No other variable is expanded, so such a value fails the test for a leading '/'
    // and the default stays.
    if (value.compare(0, 5, "$HOME") == 0)
      value = HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/' && value.find("/../") == std::string::npos)
      result = value;
    break;
  }
  std::fclose(f);
  return result;
}

// Makes the folders from the top down, since mkdir needs the parent first. For "/a/b" the first
// slash gives an empty prefix, which is skipped; then come "/a" and "/a/b", and i = 5 passes the
// size of 4 and ends the loop.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string sofar;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    sofar = path.substr(0, slash);
    if (!sofar.empty() && mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
    i = slash + 1;
  }
  // EEXIST is also the answer when a plain file has the name, so only this check proves that the
  // path is a folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// --- Path forms -----------------------------------------------------------

void Filename_MacToPosix(const char16_t* path, char16_t* out) {
  if (!out) return;
  size_t n = platform::Utf16Length(path);
  if (n > size_t(kMaxPathUnits)) n = kMaxPathUnits;
  std::u16string p = PosixUnits(path ? path : u"", n);
  p.copy(out, p.size());
  out[p.size()] = 0;
}

bool File_PosixPath(const char16_t* path, std::string* out) {
  out->clear();
  if (!path) return false;
  size_t n = platform::Utf16Length(path);
  // A cut path names another file, so it is refused rather than cut.
  if (n > size_t(kMaxPathUnits)) return false;
  std::u16string p = PosixUnits(path, n);
  return platform::Utf16ToBytes(p.data(), p.size(), out);
}

bool File_ProgramPath(const std::string& posix, char16_t* out, int capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = 0;
  std::u16string u = platform::BytesToUtf16(posix);
  // The length is counted in UTF-16 units after the conversion, not in bytes, and one unit is kept
  // for the terminator: 260 units just fit a capacity of 261. A refusal leaves out as an empty
  // string.
  if (u.size() + 1 > size_t(capacity)) return false;
  // The swap undoes itself: "/home/a:b" becomes ":home:a/b", and PosixUnits turns that back.
  for (char16_t& c : u) c = c == '/' ? u':' : c == ':' ? u'/' : c;
  u.copy(out, u.size());
  out[u.size()] = 0;
  return true;
}

int GetFullSemiPosixPath(const FSSpec* spec, char16_t* out, int capacity) {
  if (!spec || !out || capacity <= 0) return -50;  // paramErr
  if (spec->path.empty() || spec->path[0] != '/') return -43;  // fnfErr
  if (!File_ProgramPath(spec->path, out, capacity)) return -2110;  // path too long
  return 0;
}

// spec is written only after the item was found, so a failed call leaves its old path. A
// volume-first path is refused here although File_PosixPath can convert it.
int GetSemiPosixLocation(FSSpec* spec, const char16_t* path) {
  if (!spec || !path) return -50;
  std::string posix;
  if (!File_PosixPath(path, &posix)) return -37;  // bdNamErr
  if (path[0] != ':') return -37;  // must be absolute
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return -43;
  spec->path = posix;
  return 0;
}

// Both accepted domains lead to the same folders. Each step after the lookup runs only while err
// is 0, so the first error is the one shown, and out stays an empty string on failure.
int GetMacintoshPath(char16_t* out, int domain, uint32_t folderKind) {
  if (out) out[0] = 0;
  std::string folder;
  int err = 0;
  if (domain != kUserDomain && domain != kLocalDomain) {
    err = -35;  // no such volume
  } else {
    switch (folderKind) {
      case kApplicationSupportFolderType: folder = XdgFolder("XDG_DATA_HOME", ".local/share"); break;
      case kDocumentsFolderType: folder = DocumentsFolder(); break;
      case kPreferencesFolderType: folder = XdgFolder("XDG_CONFIG_HOME", ".config"); break;
      case kTemporaryFolderType: {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
        break;
      }
      default: err = -43;
    }
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!err && !MakeFolders(folder)) err = -43;
  char16_t path[kMaxPathUnits + 1];
  if (!err && !File_ProgramPath(folder, path, kMaxPathUnits + 1)) err = -2110;
  if (err) {
    platform::ShowStopAlert(129, u"FSFoundFolder failed (SP)");
    std::u16string text = u"FSFindFolder returned error number ";
    std::string num = std::to_string(err);
    text.append(num.begin(), num.end());
    platform::ShowStopAlert(129, text.c_str());
    return 0;
  }
  if (out) CopyCut(out, path, platform::Utf16Length(path), kMaxPathUnits);
  return 1;
}

// Splits at the last ':' and the last '.'. In ":home:zoz:Song.opt" the colon is at 9 and the dot
// at 14, giving dir ":home:zoz:", fname "Song" and ext ".opt"; the colon stays with dir and the
// dot with ext. A drive is never found, so that output is always empty.
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
                 char16_t* ext) {
  const size_t kMax = 255;
  if (drive) drive[0] = 0;
  std::u16string p = U16(path);
  size_t colon = p.rfind(u':');
  size_t nameStart = colon == std::u16string::npos ? 0 : colon + 1;
  size_t dot = p.rfind(u'.');
  if (dir) CopyCut(dir, p.data(), nameStart, kMax);
  // A dot before nameStart belongs to a folder name: ":my.set:Song" has no extension.
  if (dot != std::u16string::npos && dot >= nameStart) {
    if (fname) CopyCut(fname, p.data() + nameStart, dot - nameStart, kMax);
    if (ext) CopyCut(ext, p.data() + dot, p.size() - dot, kMax);
  } else {
    if (fname) CopyCut(fname, p.data() + nameStart, p.size() - nameStart, kMax);
    if (ext) ext[0] = 0;
  }
}

const char* UnicodeToUTF8(const char16_t* text) {
  thread_local char buffer[512];
  std::string bytes;
  platform::Utf16ToBytes(text ? text : u"", platform::Utf16Length(text), &bytes);
  // Leaves one of the 512 bytes for the terminator, so at most 511 bytes of text are copied.
  platform::CutUtf8(&bytes, sizeof buffer - 1);
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = 0;
  return buffer;
}

bool File_IsSafeLeafName(const char16_t* leaf) {
  if (!leaf || !leaf[0]) return false;
  std::u16string l(leaf);
  if (l == u"." || l == u"..") return false;
  return l.find(u':') == std::u16string::npos;
}

// out is emptied before folder is read, so the two must not be the same buffer. A ':' is added
// only where the folder lacks one: ":home" and ":home:" both give ":home:Song.opt", and a null or
// empty folder gives ":Song.opt".
bool File_JoinLeaf(char16_t* out, int capacity, const char16_t* folder, const char16_t* leaf) {
  if (!out || capacity <= 0) return false;
  out[0] = 0;
  if (!File_IsSafeLeafName(leaf)) return false;
  std::u16string result = U16(folder);
  if (result.empty() || result.back() != u':') result.push_back(u':');
  result += leaf;
  if (result.size() > size_t(kMaxPathUnits) || result.size() + 1 > size_t(capacity)) return false;
  result.copy(out, result.size());
  out[result.size()] = 0;
  return true;
}

// --- Opening, positioning, closing ----------------------------------------

FILE* Uni_fopen(const char16_t* path, const char16_t* mode) {
  std::string posix, m;
  if (!File_PosixPath(path, &posix) || !mode) return nullptr;
  if (!platform::Utf16ToBytes(mode, platform::Utf16Length(mode), &m)) return nullptr;
  return std::fopen(posix.c_str(), m.c_str());
}

int Uni_remove(const char16_t* path) {
  std::string posix;
  if (!File_PosixPath(path, &posix)) return -1;
  return std::remove(posix.c_str()) == 0 ? 0 : -1;
}

int Uni_mkdir(const char16_t* path) {
  std::string posix;
  if (!File_PosixPath(path, &posix)) return -1;
  return mkdir(posix.c_str(), 0755) == 0 ? 0 : -1;
}

FILE* File_Open(const char16_t* path, file_access access, bool report) {
  const char16_t* mode = nullptr;
  switch (access) {
    case FILE_ACCESS_READ: mode = u"rb"; break;
    case FILE_ACCESS_WRITE: mode = u"wb"; break;
    case FILE_ACCESS_UPDATE: mode = u"ab+"; break;
  }
  // An access code outside the switch leaves mode null; nothing is opened, and the call ends like
  // any failed open, with the alert when report is set.
  FILE* f = mode ? Uni_fopen(path, mode) : nullptr;
  if (!f && report) {
    char16_t head[64];
    UniLoadString(nullptr, 661, head, 64);
    std::u16string text = std::u16string(head) + U16(path);
    if (text.size() > 511) text.resize(511);
    platform::ShowStopAlert(129, text.c_str());
  }
  return f;
}

file_error* File_Close(FILE* stream) {
  Enter();
  if (!stream) return Fail(662);
  // The error mark must be read before fclose, which ends the stream's life. fclose runs even
  // after an earlier error, so the caller must not use or close the stream again, whatever the
  // answer is.
  bool failedBefore = ferror(stream) != 0;
  bool closeFailed = std::fclose(stream) != 0;
  return failedBefore || closeFailed ? Fail(662) : nullptr;
}

file_error* File_Seek(FILE* stream, int offset) {
  Enter();
  if (!stream || offset < 0 || std::fseek(stream, offset, SEEK_SET) != 0) return Fail(663);
  return nullptr;
}

file_error* File_Flush(FILE* stream) {
  Enter();
  // ferror is tested as well because fflush can succeed on an empty buffer after earlier bytes
  // were lost.
  if (!stream || ferror(stream) || std::fflush(stream) != 0) return Fail(664);
  return nullptr;
}

int File_ReturnPos(FILE* stream) {
  if (!stream) return -1;
  long pos = std::ftell(stream);
  return pos < 0 || pos > INT_MAX ? -1 : int(pos);
}

// Measures by going to the end and back, so the stream must be seekable. The position is restored,
// but fseek clears the end-of-file mark, so ask File_ReadFailed about earlier reads before calling
// this.
int File_ReadExtent(FILE* stream) {
  if (!stream) return -1;
  long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return end < 0 || end > INT_MAX ? -1 : int(end);
}

bool File_ReadFailed(FILE* stream) { return !stream || std::feof(stream) || std::ferror(stream); }

// --- Integers and characters ----------------------------------------------

int File_Read8(FILE* stream) {
  if (!stream) return -1;
  int c = std::fgetc(stream);
  return c == EOF ? -1 : c;
}
int File_Read16(FILE* stream) { return ReadLE(stream, 2); }
int File_Read16R(FILE* stream) { return ReadBE(stream, 2); }
// The 24-bit readers do not extend the sign: three FF bytes give 16777215, not -1.
int File_Read24(FILE* stream) { return ReadLE(stream, 3); }
int File_Read24R(FILE* stream) { return ReadBE(stream, 3); }
int File_Read32(FILE* stream) { return ReadLE(stream, 4); }
int File_Read32R(FILE* stream) { return ReadBE(stream, 4); }
// A stored zero unit and the end of the file both give 0; File_ReadFailed tells them apart.
char16_t File_ReadTChar(FILE* stream) {
  int v = ReadLE(stream, 2);
  return v < 0 ? 0 : char16_t(v);
}
int _fgetw(FILE* stream) { return ReadLE(stream, 4); }
int _fgetwr(FILE* stream) { return ReadBE(stream, 4); }
int _fgetd(FILE* stream) { return ReadLE(stream, 2); }
int _fgetdr(FILE* stream) { return ReadBE(stream, 2); }

file_error* File_Write8(FILE* stream, int value) { return WriteLE(stream, (unsigned long)value, 1); }
file_error* File_Write16(FILE* stream, long value) { return WriteLE(stream, (unsigned long)value, 2); }
file_error* File_Write16R(FILE* stream, long value) { return WriteBE(stream, (unsigned long)value, 2); }
file_error* File_Write24(FILE* stream, long value) { return WriteLE(stream, (unsigned long)value, 3); }
file_error* File_Write24R(FILE* stream, long value) { return WriteBE(stream, (unsigned long)value, 3); }
file_error* File_Write32(FILE* stream, long value) { return WriteLE(stream, (unsigned long)value, 4); }
file_error* File_Write32R(FILE* stream, long value) { return WriteBE(stream, (unsigned long)value, 4); }
file_error* File_WriteTChar(FILE* stream, char16_t unit) { return WriteLE(stream, unit, 2); }
file_error* _fputw(long value, FILE* stream) { return WriteLE(stream, (unsigned long)value, 4); }
file_error* _fputwr(long value, FILE* stream) { return WriteBE(stream, (unsigned long)value, 4); }
file_error* _fputd(short value, FILE* stream) { return WriteLE(stream, (unsigned short)value, 2); }
file_error* _fputdr(short value, FILE* stream) { return WriteBE(stream, (unsigned short)value, 2); }

// --- Blocks, strings, whole files -----------------------------------------

int File_ReadBytes(FILE* stream, void* buffer, int count) {
  if (count < 0) return -1;
  if (count == 0) return 0;
  if (!stream || !buffer) return count;
  // A short read is answered as what is missing: 10 bytes asked and 6 read gives 4. The 6 bytes
  // are in the buffer and the stream has moved past them.
  size_t got = std::fread(buffer, 1, size_t(count), stream);
  return count - int(got);
}

file_error* File_WriteBytes(FILE* stream, const void* buffer, int count) {
  Enter();
  if (count < 0 || (count > 0 && !buffer)) return Fail(664);
  return PutBytes(stream, static_cast<const unsigned char*>(buffer), size_t(count));
}

// With capacity 4 and "hello" in the file, dest gets "hel" and the answer is false. The loop still
// reads on to the terminator, so the next field starts at the right place. A null dest skips the
// string.
bool File_ReadZeroStr(FILE* stream, char* dest, int capacity) {
  if (dest && capacity > 0) dest[0] = 0;
  if (!stream) return false;
  int stored = 0;
  bool fitted = true;
  for (;;) {
    int c = std::fgetc(stream);
    if (c == EOF) break;
    if (c == 0) {
      if (dest && capacity > 0) dest[stored] = 0;
      return fitted;
    }
    if (dest && stored < capacity - 1) {
      dest[stored++] = char(c);
    } else {
      fitted = false;
    }
  }
  if (dest && capacity > 0) dest[stored] = 0;
  return false;
}

bool File_ReadZeroUnicodeStr(FILE* stream, char16_t* dest, int capacity) {
  if (dest && capacity > 0) dest[0] = 0;
  if (!stream) return false;
  int stored = 0;
  bool fitted = true;
  for (;;) {
    // ReadLE answers -1 only at the end or on a read failure, since a unit is 0 to 65535. A lone
    // last byte is therefore dropped and counts as a missing terminator.
    int v = ReadLE(stream, 2);
    if (v < 0) break;
    if (v == 0) {
      if (dest && capacity > 0) dest[stored] = 0;
      return fitted;
    }
    if (dest && stored < capacity - 1) {
      dest[stored++] = char16_t(v);
    } else {
      fitted = false;
    }
  }
  if (dest && capacity > 0) dest[stored] = 0;
  return false;
}

// Null text is written as an empty string, which is two zero bytes. The string is gathered first
// so that it goes through PutBytes, and its failure check, in one piece.
file_error* File_WriteZeroUnicodeStr(FILE* stream, const char16_t* text) {
  std::vector<unsigned char> bytes;
  for (const char16_t* p = text ? text : u""; *p; ++p) {
    bytes.push_back((unsigned char)(*p & 0xFF));
    bytes.push_back((unsigned char)(*p >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return PutBytes(stream, bytes.data(), bytes.size());
}

file_error* File_LoadTo(const char16_t* path, void* buffer, int capacity, int* length) {
  Enter();
  FILE* f = File_Open(path, FILE_ACCESS_READ, false);
  if (!f) return Fail(665);
  int n = File_ReadExtent(f);
  if (n < 0) {
    std::fclose(f);
    return Fail(666);
  }
  // The size is compared before reading, so a file that is too long leaves the buffer untouched,
  // while a short read may have filled part of it. An empty file needs no buffer.
  bool whole = n <= capacity && (n == 0 || (buffer && File_ReadBytes(f, buffer, n) == 0));
  std::fclose(f);
  if (!whole) return Fail(667);
  if (length) *length = n;
  return nullptr;
}

int File_Append(FILE* dest, FILE* source, int count, unsigned chunk) {
  if (!dest || !source || chunk == 0) return 0;
  if (count < 0) {
    count = File_ReadExtent(source);
    if (count < 0) return 0;
  }
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[chunk]);
  if (!buf) return 0;
  while (count > 0) {
    // The last round takes what is left: 2500 bytes with a chunk of 1000 go as 1000, 1000 and 500.
    // A failure part way leaves the earlier chunks in dest.
    size_t n = size_t(count) < chunk ? size_t(count) : chunk;
    if (std::fread(buf.get(), 1, n, source) != n) return 0;
    if (PutBytes(dest, buf.get(), n)) return 0;
    count -= int(n);
  }
  return 1;
}

// Reads the whole source into memory before the writer is made. The first open is there for the
// alert and the length; File_LoadTo then opens the file again without an alert.
file_error* File_Copy(const char16_t* source, const char16_t* dest) {
  Enter();
  FILE* f = File_Open(source, FILE_ACCESS_READ, true);
  if (!f) return Fail(668);
  int n = File_ReadExtent(f);
  std::fclose(f);
  if (n < 0) return Fail(668);
  // The extra byte keeps data() non-null for an empty file.
  std::vector<unsigned char> data(size_t(n) + 1);
  int got = 0;
  // The file may change between the two opens: a longer one fails in File_LoadTo because n is its
  // capacity, and a shorter one is caught by got != n.
  if (File_LoadTo(source, data.data(), n, &got) || got != n) return Fail(668);
  CSafeFileWriter out(dest, true);
  if (!out.Stream()) return Fail(668);
  // Commit is reached only when every byte was accepted, and its own failure counts as a failed
  // copy.
  if (File_WriteBytes(out.Stream(), data.data(), n) || out.Commit()) return Fail(668);
  return nullptr;
}

// --- Names and folders ----------------------------------------------------

bool File_Exists(const char16_t* path) {
  std::string posix;
  if (!File_PosixPath(path, &posix)) return false;
  int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

file_error* File_Delete(const char16_t* path) {
  Enter();
  return Uni_remove(path) == 0 ? nullptr : Fail(660);
}

// rename replaces an existing file at the new name without asking, and it cannot move a file to
// another file system.
file_error* File_Rename(const char16_t* from, const char16_t* to) {
  Enter();
  std::string a, b;
  if (!File_PosixPath(from, &a) || !File_PosixPath(to, &b) || std::rename(a.c_str(), b.c_str()) != 0)
    return Fail(669);
  return nullptr;
}

// Unlike MakeFolders, this fails when the folder already exists or its parent is missing.
file_error* File_NewDir(const char16_t* path) {
  Enter();
  return Uni_mkdir(path) == 0 ? nullptr : Fail(671);
}

// BMP, PDF and DATA are not in the table; for them, as for an unknown kind, the outputs are left
// unchanged.
bool File_TypeAndCreator(int kind, uint32_t* type, uint32_t* creator) {
  uint32_t t = 0, c = kApplicationSignature;
  switch (kind) {
    case FILEKIND_SCORE: t = 0x53434d53; break;          // 'SCMS'
    case FILEKIND_PICT: t = 0x50494354, c = 0x74747874; break;  // 'PICT', 'ttxt'
    case FILEKIND_TIFF: t = 0x54494646; break;           // 'TIFF'
    case FILEKIND_MUSICXML: t = 0x4d584d4c; break;       // 'MXML'
    case FILEKIND_NIFF: t = 0x4e494646; break;           // 'NIFF'
    case FILEKIND_MIDI: t = 0x4d696469; break;           // 'Midi'
    case FILEKIND_MOVIE: t = 0x4d6f6f56, c = 0x74747874; break;  // 'MooV', 'ttxt'
    default: return false;
  }
  if (type) *type = t;
  if (creator) *creator = c;
  return true;
}

int File_SetType(const char16_t*, int) { return 0; }

// Walks back from the end to the last '/' and compares what follows it, capitals only. A '.' met
// first gives 0: "Song/OPM" is FILEKIND_SCORE, "Song.OPM" is 0.
int File_GetType(const char16_t* name) {
  size_t n = platform::Utf16Length(name);
  if (n == 0) return 0;
  size_t i = n;
  bool found = false;
  while (i-- > 0) {
    unsigned char low = (unsigned char)(name[i] & 0xFF);
    if (low == '/') {
      found = true;
      break;
    }
    if (low == '.') return 0;
  }
  if (!found) return 0;
  std::u16string ext(name + i + 1, n - i - 1);
  if (ext == u"BMP") return FILEKIND_BMP;
  if (ext == u"OPM") return FILEKIND_SCORE;
  if (ext == u"DAT") return FILEKIND_DATA;
  return 0;
}

// --- Truncating a file in place -------------------------------------------

namespace {
std::mutex g_forkLock;
// Callers must hold g_forkLock, as this takes no lock itself. The map is never freed, so it can
// still be used while static objects are destroyed at exit.
std::map<short, int>& Forks() {
  static std::map<short, int>* forks = new std::map<short, int>;
  return *forks;
}
}  // namespace

bool Mac_OpenFileRw(const char* posixPath, short* forkRef) {
  if (!posixPath || !forkRef) return false;
  int fd = open(posixPath, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> guard(g_forkLock);
  // Takes the lowest free number: with 1 and 3 in use the new file gets 2. Numbers are used again
  // after Mac_CloseFork, so a reference kept past its close may name another file.
  short ref = 1;
  while (Forks().count(ref)) ++ref;
  Forks()[ref] = fd;
  *forkRef = ref;
  return true;
}

// Works on the open file under the lock, so it cannot be closed in between. ftruncate also
// lengthens: a size beyond the end fills the gap with zero bytes.
bool Mac_SetFileSize(short forkRef, uint64_t size) {
  std::lock_guard<std::mutex> guard(g_forkLock);
  auto it = Forks().find(forkRef);
  if (it == Forks().end() || size > uint64_t(LLONG_MAX)) return false;
  return ftruncate(it->second, off_t(size)) == 0;
}

bool Mac_CloseFork(short forkRef) {
  std::lock_guard<std::mutex> guard(g_forkLock);
  auto it = Forks().find(forkRef);
  if (it == Forks().end()) return false;
  int rc = close(it->second);
  // The entry goes even when close reports an error, because Linux has released the descriptor by
  // then and may give its number to another file.
  Forks().erase(it);
  return rc == 0;
}

// Takes the '/' form of a path, not the program form, so no characters are swapped here.
bool Mac_ShortenFileSize(const char16_t* posixPath, long length) {
  std::string path;
  if (!posixPath || length < 0) return false;
  platform::Utf16ToBytes(posixPath, platform::Utf16Length(posixPath), &path);
  short ref = 0;
  if (!Mac_OpenFileRw(path.c_str(), &ref)) return false;
  bool sized = Mac_SetFileSize(ref, uint64_t(length));
  // The close comes first in the test so that it runs even when the sizing failed; in the other
  // order a failed sizing would leave the file open.
  return Mac_CloseFork(ref) && sized;
}

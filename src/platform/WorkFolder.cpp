// The work folder and page store set-up, and the page store's wipes.
//
// The wipes work on open folder descriptors (openat, unlinkat with
// O_NOFOLLOW): a path is first checked to lie strictly inside the page
// store folder with plain names only, every folder on the way is opened
// without following links, and an item inside a folder being wiped is
// deleted as what it is, so a link to elsewhere loses only the link.
#include "platform/WorkFolder.h"

#include "Code/Unicode/Utils/ResStrings.h"
#include "platform/File.h"
#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

char16_t CurrentFilePath[261];
char16_t ZodedUruraPath[261];
int32_t gNWiped = 0;

namespace {

constexpr size_t kMax = 260;
const char16_t kStoreFolder[] = u":ZodedUrura_v5";

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

void CopyOut(char16_t* out, const std::u16string& s) {
  const size_t n = s.size() < kMax ? s.size() : kMax;
  s.copy(out, n);
  out[n] = 0;
}

std::u16string Hex4(unsigned n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x", n);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

std::string DataName(unsigned n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "Data%04x", n);
  return buf;
}

std::string Posix(const std::u16string& path) {
  std::string out;
  if (!File_PosixPath(path.c_str(), &out)) out.clear();
  return out;
}

std::u16string Program(const std::string& posix) {
  char16_t out[kMax + 1];
  if (!File_ProgramPath(posix, out, kMax + 1)) return std::u16string();
  return out;
}

std::u16string StoreFolder() { return std::u16string(ZodedUruraPath) + kStoreFolder; }

// The page store folder as the file system names it, or "" before set-up.
std::string StoreRoot() {
  if (!ZodedUruraPath[0]) return std::string();
  std::string root = Posix(StoreFolder());
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The names below the page store of a path strictly inside it; false for a
// path elsewhere or one with "." or ".." among its names.
bool NamesInsideStore(const std::u16string& path, std::vector<std::string>* names) {
  names->clear();
  const std::string root = StoreRoot();
  const std::string p = Posix(path);
  if (root.empty() || p.size() <= root.size() + 1 || p.compare(0, root.size(), root) != 0 ||
      p[root.size()] != '/')
    return false;
  size_t at = root.size() + 1;
  while (at <= p.size()) {
    size_t slash = p.find('/', at);
    if (slash == std::string::npos) slash = p.size();
    std::string name = p.substr(at, slash - at);
    if (name == "." || name == "..") return false;
    if (!name.empty()) names->push_back(name);
    at = slash + 1;
  }
  return !names->empty();
}

// Opens the folder that holds the last of `names`, never following a link
// below the page store folder; -1 when it cannot be opened.
int OpenParent(const std::vector<std::string>& names) {
  int fd = open(StoreRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t k = 0; fd >= 0 && k + 1 < names.size(); ++k) {
    const int next = openat(fd, names[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

int OpenFolderIn(int parent, const std::string& name) {
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names directly inside an open folder; false when it cannot be listed.
bool ListFolder(int fd, std::vector<std::string>* names) {
  names->clear();
  const int copy = dup(fd);
  if (copy < 0) return false;
  DIR* d = fdopendir(copy);
  if (!d) {
    close(copy);
    return false;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(d);
  return true;
}

bool IsFolder(int parent, const std::string& name) {
  struct stat st;
  return fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(int parent, const std::string& name) {
  struct stat st;
  return fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Deletes everything inside an open folder, depth first; with `skipDot`,
// names beginning with '.' are left (at every depth).
void EmptyFolder(int fd, bool skipDot) {
  std::vector<std::string> names;
  if (!ListFolder(fd, &names)) return;
  for (const std::string& name : names) {
    if (skipDot && name[0] == '.') continue;
    if (IsFolder(fd, name)) {
      const int sub = OpenFolderIn(fd, name);
      if (sub >= 0) {
        EmptyFolder(sub, skipDot);
        close(sub);
      }
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, name.c_str(), 0);
    }
  }
}

// The deletion step of the numbered wipes: one item directly inside the
// folder, a folder only when it is empty. Linux has no open-file attribute
// to skip by, and deleting needs no lock cleared.
void File_WipeND2(int folder, const std::string& name) {
  if (IsFolder(folder, name)) unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  else unlinkat(folder, name.c_str(), 0);
  ++gNWiped;
}

// The guard of the recursive wipes, then the page store confinement.
bool WipeAllowed(const char16_t* path, std::vector<std::string>* names) {
  const size_t n = Length(path);
  if (n == 0 || path[0] == u'*' || n <= 19) return false;
  return NamesInsideStore(path, names);
}

bool ReadWhole(const std::string& posix, std::vector<unsigned char>* bytes) {
  FILE* f = std::fopen(posix.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool CopyTree(const std::string& source, const std::string& dest) {
  DIR* d = opendir(source.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  bool ok = true;
  for (const std::string& name : names) {
    const std::string from = source + "/" + name, to = dest + "/" + name;
    struct stat st, at;
    if (lstat(from.c_str(), &st) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      const bool there = lstat(to.c_str(), &at) == 0;
      if (there && !S_ISDIR(at.st_mode)) ok = false; // never into a link or over a file
      else if (!there && mkdir(to.c_str(), 0755) != 0) ok = false;
      else ok = CopyTree(from, to) && ok;
    } else if (S_ISREG(st.st_mode)) {
      std::vector<unsigned char> bytes;
      const std::u16string target = Program(to);
      // A file replaces a file; a link there is never written through.
      const bool blocked = lstat(to.c_str(), &at) == 0 && !S_ISREG(at.st_mode);
      ok = !blocked && ReadWhole(from, &bytes) && !target.empty() &&
           File_SaveWhole(target.c_str(), [&](FILE* f) {
             return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
           }) == nullptr &&
           ok;
    } else {
      ok = false; // links and devices are not copied
    }
  }
  return ok;
}

bool Folder(char16_t* out, int domain, uint32_t kind) {
  return GetMacintoshPath(out, domain, kind) == 1;
}

void NewDirWhenMissing(const std::u16string& path) {
  if (!File_Exists(path.c_str())) File_NewDir(path.c_str());
}

} // namespace

bool GetUserTemporaryItemsFolder(char16_t* out) {
  return Folder(out, kUserDomain, kTemporaryFolderType);
}
bool GetGlobalApplicationDataFolder(char16_t* out) {
  return Folder(out, kLocalDomain, kApplicationSupportFolderType);
}
bool GetUserApplicationDataFolder(char16_t* out) {
  return Folder(out, kUserDomain, kApplicationSupportFolderType);
}
bool GetUserDocumentsFolder(char16_t* out) { return Folder(out, kUserDomain, kDocumentsFolderType); }

void MakeFullFileName(char16_t* output, const char16_t* name) {
  const std::u16string leaf = name ? name : u"";
  static const std::u16string kResources = u"Resources:";
  if (leaf.compare(0, kResources.size(), kResources) == 0) {
    const std::string folder = ResStrings_Folder();
    const std::u16string resources = folder.empty() ? std::u16string() : Program(folder);
    if (!resources.empty()) {
      CopyOut(output, resources + u":" + leaf.substr(kResources.size()));
      return;
    }
  }
  CopyOut(output, std::u16string(CurrentFilePath) + leaf);
}

void MakeZodedUruraFileName(char16_t* output, const char16_t* name) {
  CopyOut(output, StoreFolder() + u":" + (name ? name : u""));
}

bool SetUpWorkFolder() {
  char16_t data[kMax + 1];
  if (!GetUserApplicationDataFolder(data)) return false;
  CopyOut(ZodedUruraPath, std::u16string(data) + u":Morvantic");
  initialiseZodedUruraFolder();
  return true;
}

void initialiseZodedUruraFolder() {
  const std::u16string work = ZodedUruraPath, store = StoreFolder();
  NewDirWhenMissing(work);
  NewDirWhenMissing(store);
  for (const char16_t* sub : {u":Saved", u":PDF", u":Transfers"}) NewDirWhenMissing(store + sub);
  if (File_Exists((store + u":!Index").c_str())) return;

  // An older page store beside the application, then one in the work
  // folder, then the seed copy. The older stores are left where they are.
  std::u16string source = std::u16string(CurrentFilePath) + u"ZodedUrura";
  if (!CurrentFilePath[0] || !File_Exists((source + u":!Index").c_str())) {
    source = work + u":ZodedUrura";
    if (!File_Exists((source + u":!Index").c_str())) {
      char16_t seed[kMax + 1];
      MakeFullFileName(seed, u"Resources:Default ZodedUrura");
      source = seed;
    }
  }
  Folder_CopyContents(source.c_str(), store.c_str());
}

int File_WipeNumberedFiles(const char16_t* folder) {
  std::vector<std::string> names;
  if (!folder || !NamesInsideStore(folder, &names)) return 0;
  const int parent = OpenParent(names);
  if (parent < 0) return 0;
  const int fd = OpenFolderIn(parent, names.back());
  close(parent);
  if (fd < 0) return 0;
  for (unsigned n = 0; n < 32; ++n) {
    if (!Exists(fd, DataName(n))) continue;
    gNWiped = 0;
    std::vector<std::string> items;
    if (ListFolder(fd, &items))
      for (const std::string& item : items) File_WipeND2(fd, item);
    break;
  }
  close(fd);
  return 0;
}

int File_WipeNumberedDirs(const char16_t* prefix) {
  if (!prefix) return 0;
  for (unsigned i = 0; i <= 0xffff; ++i) {
    std::vector<std::string> names;
    if (!NamesInsideStore(prefix + Hex4(i), &names)) return 0;
    const int parent = OpenParent(names);
    if (parent < 0) return 0;
    const int fd = OpenFolderIn(parent, names.back());
    if (fd < 0) {
      close(parent);
      return 0;
    }
    // Folder i holds the data files numbered 32 i to 32 i + 31.
    bool found = false;
    for (unsigned n = 0; n < 32 && !found; ++n) found = Exists(fd, DataName(32 * i + n));
    std::vector<std::string> items;
    const bool listed = found && ListFolder(fd, &items);
    if (listed) {
      gNWiped = 0;
      for (const std::string& item : items) File_WipeND2(fd, item);
    }
    close(fd);
    if (listed) unlinkat(parent, names.back().c_str(), AT_REMOVEDIR);
    close(parent);
    if (!listed || gNWiped == 0) return 0;
  }
  return 0;
}

int File_WipeDirectory(const char16_t* folder) {
  std::vector<std::string> names;
  if (!WipeAllowed(folder, &names)) return 0;
  const int parent = OpenParent(names);
  if (parent < 0) return 0;
  const int fd = OpenFolderIn(parent, names.back());
  close(parent);
  if (fd < 0) return 0;
  EmptyFolder(fd, true);
  close(fd);
  return 0;
}

int File_Wipe(const char16_t* path) {
  std::vector<std::string> names;
  if (!WipeAllowed(path, &names)) return 0;
  const int parent = OpenParent(names);
  if (parent < 0) return 0;
  const std::string& leaf = names.back();
  if (IsFolder(parent, leaf)) {
    const int fd = OpenFolderIn(parent, leaf);
    if (fd >= 0) {
      EmptyFolder(fd, false);
      close(fd);
    }
    unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
  } else {
    unlinkat(parent, leaf.c_str(), 0);
  }
  close(parent);
  return 0;
}

int Folder_CopyContents(const char16_t* source, const char16_t* dest) {
  if (!source || !dest) return 0;
  std::string from = Posix(source), to = Posix(dest);
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  while (to.size() > 1 && to.back() == '/') to.pop_back();
  if (from.empty() || to.empty()) return 0;
  return CopyTree(from, to) ? 1 : 0;
}

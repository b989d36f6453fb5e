#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "platform/AlertText.h"
#include "platform/TextBytes.h"

namespace {

file_error* WriteFailed() {
  fl_error.errnum = 0;
  UniLoadString(nullptr, 664, fl_error.errmess, 252);
  return &fl_error;
}

}  // namespace

CSafeFileWriter::CSafeFileWriter(const char16_t* target, bool report) {
  const bool named =
      File_PosixPath(target, &m_Target) && !m_Target.empty() && m_Target.back() != '/';
  struct stat existing;
  if (named && stat(m_Target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    // A device or pipe cannot be replaced by renaming a file over it (that
    // would swap it for a plain file): it is written as it is.
    if (!S_ISDIR(existing.st_mode)) m_Stream = std::fopen(m_Target.c_str(), "wb");
  } else if (named) {
    // Through a link, replace the file it names and keep the link.
    if (char* real = realpath(m_Target.c_str(), nullptr)) {
      m_Target = real;
      std::free(real);
    }
    size_t slash = m_Target.rfind('/');
    m_Folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_Target.substr(0, slash);
    std::string name = (m_Folder == "/" ? "" : m_Folder) + "/.tmsave-XXXXXX";
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back(0);
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      mode_t mode = stat(m_Target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
      fchmod(fd, mode);
      m_Temp = tmpl.data();
      m_Stream = fdopen(fd, "wb");
      if (!m_Stream) {
        close(fd);
        unlink(m_Temp.c_str());
        m_Temp.clear();
      }
    }
  }
  if (!m_Stream && report) {
    char16_t head[64];
    UniLoadString(nullptr, 661, head, 64);
    std::u16string text = std::u16string(head) + (target ? target : u"");
    if (text.size() > 511) text.resize(511);
    platform::ShowStopAlert(129, text.c_str());
  }
}

CSafeFileWriter::~CSafeFileWriter() { Abandon(); }

void CSafeFileWriter::Abandon() {
  if (m_Stream) {
    std::fclose(m_Stream);
    m_Stream = nullptr;
  }
  if (!m_Temp.empty()) {
    unlink(m_Temp.c_str());
    m_Temp.clear();
  }
}

file_error* CSafeFileWriter::Commit() {
  fl_error.errnum = 0;
  if (!m_Stream) return WriteFailed();
  if (m_Temp.empty()) {  // written in place
    bool ok = !std::ferror(m_Stream) && std::fflush(m_Stream) == 0;
    ok = std::fclose(m_Stream) == 0 && ok;
    m_Stream = nullptr;
    return ok ? nullptr : WriteFailed();
  }
  bool ok = !std::ferror(m_Stream) && std::fflush(m_Stream) == 0 && fsync(fileno(m_Stream)) == 0;
  ok = std::fclose(m_Stream) == 0 && ok;
  m_Stream = nullptr;
  if (ok) ok = std::rename(m_Temp.c_str(), m_Target.c_str()) == 0;
  if (!ok) {
    Abandon();
    return WriteFailed();
  }
  m_Temp.clear();
  // Make the rename itself durable; a folder that cannot be synced still
  // holds the new file, so this is not a failure of the save.
  int dir = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return nullptr;
}

file_error* File_SaveWhole(const char16_t* target, const std::function<bool(FILE*)>& write) {
  CSafeFileWriter out(target);
  if (!out.Stream()) return WriteFailed();
  if (!write(out.Stream())) {
    out.Abandon();
    return WriteFailed();
  }
  return out.Commit();
}

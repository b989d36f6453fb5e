// Writing a whole file so that a failure never harms the old one.
//
// Every saver of the program (documents, the backup, the page store's index
// and page data, exports, preferences) writes through this:
//
//   CSafeFileWriter out(path);            // a temporary file in the same folder
//   if (!out.Stream()) ...                // could not be created (reported when asked)
//   File_Write32(out.Stream(), ...);      // every write checked by the File_ layer
//   if (file_error* e = out.Commit()) ... // flush, fsync, close, rename over path
//
// Commit answers null only when every byte was written and the file has
// replaced the target; otherwise the temporary file is removed, the target
// is left exactly as it was and the answer is &fl_error (message 664). A
// writer that is destroyed without Commit removes its temporary file, so an
// abandoned save leaves nothing behind. The new file takes the old file's
// permissions (0644 for a new file). Through a link, the file the link names
// is replaced and the link stays; a device or pipe is written in place.
#ifndef TALLOWMERE_PLATFORM_SAFEFILE_H
#define TALLOWMERE_PLATFORM_SAFEFILE_H

#include <cstdio>
#include <functional>
#include <string>

#include "platform/File.h"

class CSafeFileWriter {
 public:
  // `target` is a program path. With `report`, a temporary file that cannot
  // be created shows message 661 and the target's path, as File_Open does.
  explicit CSafeFileWriter(const char16_t* target, bool report = false);
  ~CSafeFileWriter();
  CSafeFileWriter(const CSafeFileWriter&) = delete;
  CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;

  FILE* Stream() const { return m_Stream; }
  file_error* Commit();
  void Abandon();

 private:
  FILE* m_Stream = nullptr;
  std::string m_Target, m_Temp, m_Folder;
};

// The same in one call: `write` fills the stream and answers false to give
// up (nothing is changed then).
file_error* File_SaveWhole(const char16_t* target, const std::function<bool(FILE*)>& write);

#endif

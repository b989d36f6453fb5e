// Queuing the documents the system hands over.
#include "imageinput/OpenDocuments.h"

#include <sys/stat.h>

#include <filesystem>

#include "imageinput/FileTypes.h"
#include "imageinput/OpenQueue.h"
#include "platform/File.h"
#include "platform/Msgs.h"

// Turns each path into an absolute program path, queues it with a hint from its contents, and
// opens the queue once at the end so that all entries are sorted together. MIDI files are tested
// before the queue's limit, so they are reported even when it is full.
int HandleDocuments(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(file, ec).lexically_normal().string();
    if (ec) continue;
    char16_t path[kMaxPathUnits];
    if (!File_ProgramPath(full, path, kMaxPathUnits)) continue;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const uint32_t type = SystemFileType(path);
    if (type == kFileTypeMidi) {
      Msgs_Report(0, 637);
      continue;
    }
    if (g_NFilesToOpen >= kMaxFilesToOpen) continue;
    QueueFileToOpen(path, TypeHintForFileType(type));
  }
  OpenNextFile();
  return 0;
}

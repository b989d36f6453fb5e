#include "DocumentSession.h"

#include <stdlib.h>

#include <filesystem>

#include "document/ScoreFile.h"
#include "ToolCommand.h"
#include "host/Alert.h"
#include "platform/WorkFolder.h"

namespace tool {

DocumentSession::DocumentSession() {
  host::SetAlertObserver([this](const host::AlertRequest& r, int) {
    lastMessage = NormalPaths(r.text, {inPosix, outPosix});
    if (firstMessage.empty()) firstMessage = lastMessage;
  });
}

DocumentSession::~DocumentSession() {
  host::SetAlertObserver(nullptr);
  if (!m_store.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_store, ec);
  }
}

bool DocumentSession::Start(const std::string& inPath, const std::string& outPath,
                            std::string* error) {
  inPosix = std::filesystem::absolute(inPath).string();
  outPosix = std::filesystem::absolute(outPath).string();
  if (!File_ProgramPath(inPosix, in, kMaxPathUnits + 1)) {
    *error = inPath + ": path too long";
    return false;
  }
  if (!File_ProgramPath(outPosix, out, kMaxPathUnits + 1)) {
    *error = outPath + ": path too long";
    return false;
  }
  char temp[] = "/tmp/tallowmere-tool-XXXXXX";
  if (!mkdtemp(temp)) {
    *error = "cannot make a temporary folder";
    return false;
  }
  m_store = temp;
  std::error_code ec;
  std::filesystem::create_directories(m_store + "/ZodedUrura_v5/Transfers", ec);
  char16_t work[kMaxPathUnits + 1];
  if (ec || !File_ProgramPath(m_store, work, kMaxPathUnits + 1)) {
    *error = "cannot make a temporary page store";
    return false;
  }
  for (int i = 0; i <= kMaxPathUnits; ++i) {
    ZodedUruraPath[i] = work[i];
    if (!work[i]) break;
  }
  return true;
}

bool DocumentSession::Open() {
  outputSaved = true;  // nothing to ask about before opening
  return LoadManscrptFile(in, false, false);
}

}  // namespace tool

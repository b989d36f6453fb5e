/*
 * Takes a document from an input path to an output path for a tool command, and turns the alerts
 * shown on the way into error texts. Start fills the program paths that Open and Save use, so it
 * must come before both; OpenDocument runs the opening steps in order. The alert observer set by
 * the constructor records messages while the program's own load and save code runs, and a failure
 * is reported from the first of them. The folder made by Start lasts as long as the session.
 */
#include "DocumentSession.h"

#include <stdlib.h>

#include <filesystem>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/InstrumentFiles.h"
#include "document/ScoreFile.h"
#include "ToolCommand.h"
#include "host/Alert.h"
#include "platform/WorkFolder.h"

namespace tool {

DocumentSession::DocumentSession() {
  host::SetAlertObserver([this](const host::AlertRequest& r, int) {
    lastMessage = NormalPaths(r.text, {inPosix, outPosix});
    if (firstMessage.empty()) firstMessage = lastMessage;
    if (onMessage) onMessage(lastMessage);
  });
}

DocumentSession::~DocumentSession() {
  // The observer holds a pointer to this session, so it must be gone before the members it writes
  // to are destroyed.
  host::SetAlertObserver(nullptr);
  if (!m_store.empty()) {
    std::error_code ec;
    // The error_code form reports a failed removal through ec, where the other form would throw
    // out of a destructor.
    std::filesystem::remove_all(m_store, ec);
  }
}

bool DocumentSession::Start(const std::string& inPath, const std::string& outPath,
                            std::string* error) {
  m_inGiven = inPath;
  m_outGiven = outPath;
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
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char temp[] = "/tmp/tallowmere-tool-XXXXXX";
  if (!mkdtemp(temp)) {
    *error = "cannot make a temporary folder";
    return false;
  }
  // Set only once the folder exists; from here on the destructor removes it, even when a later
  // step of Start fails.
  m_store = temp;
  std::error_code ec;
  std::filesystem::create_directories(m_store + "/ZodedUrura_v5/Transfers", ec);
  char16_t work[kMaxPathUnits + 1];
  if (ec || !File_ProgramPath(m_store, work, kMaxPathUnits + 1)) {
    *error = "cannot make a temporary page store";
    return false;
  }
  // Points the program's global page store path at the new folder, copying up to and including the
  // terminating zero.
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

bool DocumentSession::OpenDocument(const std::string& inPath, const std::string& outPath,
                                   std::string* error, Naming naming, bool instruments) {
  m_naming = naming;
  if (!Start(inPath, outPath, error)) return false;
  char16_t resources[kMaxPathUnits + 1];
  if (instruments && File_ProgramPath(ResStrings_Folder(), resources, kMaxPathUnits + 1))
    LoadInstrumentFiles(resources);
  if (!Open()) {
    *error = About(m_inGiven, inPosix,
                   firstMessage.empty() ? "the document could not be opened" : firstMessage);
    return false;
  }
  ClearMessages();
  return true;
}

bool DocumentSession::Save(std::string* error) {
  // Drops alerts from earlier work, so that firstMessage below can only come from this save.
  ClearMessages();
  if (SaveManscrptFile(out, true, 0, false, false, 0)) return true;
  *error = AboutOut(firstMessage.empty() ? "cannot be written" : firstMessage);
  return false;
}

std::string DocumentSession::AboutOut(const std::string& message) const {
  return About(m_outGiven, outPosix, message);
}

std::string DocumentSession::About(const std::string& given, const std::string& posix,
                                   const std::string& message) const {
  if (m_naming == Naming::kPrefixed) return given + ": " + message;
  // With posix "/tmp/a", the message "cannot read /tmp/a" stays as it is, while "cannot read"
  // becomes "/tmp/a: cannot read".
  return message.find(posix) == std::string::npos ? posix + ": " + message : message;
}

}  // namespace tool

// What the tool's document commands share: the in and out paths in the
// program's form, a private page store for the page data a document carries
// (so the user's own page store is never touched), and the first message the
// program showed, to report on failure.
#ifndef TALLOWMERE_TOOLS_TALLOWMERE_TOOL_DOCUMENTSESSION_H
#define TALLOWMERE_TOOLS_TALLOWMERE_TOOL_DOCUMENTSESSION_H

#include <string>

#include "platform/File.h"

namespace tool {

class DocumentSession {
 public:
  DocumentSession();
  ~DocumentSession();  // removes the private page store, stops listening to alerts
  DocumentSession(const DocumentSession&) = delete;
  DocumentSession& operator=(const DocumentSession&) = delete;

  // Makes both paths absolute program paths and sets up the private page
  // store. False with `*error` set when a path is too long or the store
  // cannot be made.
  bool Start(const std::string& inPath, const std::string& outPath, std::string* error);

  // Opens the document IN; false when it could not be opened.
  bool Open();

  char16_t in[kMaxPathUnits + 1] = {};
  char16_t out[kMaxPathUnits + 1] = {};
  std::string inPosix;            // IN as an absolute Linux path
  std::string outPosix;           // OUT likewise
  // Alert texts, with IN and OUT named by their ordinary paths.
  std::string firstMessage;       // the first alert text shown since the last clear
  std::string lastMessage;        // the latest alert text shown
  void ClearMessages() { firstMessage.clear(); lastMessage.clear(); }

 private:
  std::string m_store;  // the private page store's folder, "" until made
};

}  // namespace tool

#endif

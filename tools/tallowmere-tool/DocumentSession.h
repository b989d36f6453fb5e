// What the tool's document commands share: the in and out paths in the
// program's form, a private page store for the page data a document carries
// (so the user's own page store is never touched), and the first message the
// program showed, to report on failure.
#ifndef TALLOWMERE_TOOLS_TALLOWMERE_TOOL_DOCUMENTSESSION_H
#define TALLOWMERE_TOOLS_TALLOWMERE_TOOL_DOCUMENTSESSION_H

#include <functional>
#include <string>

#include "platform/File.h"

namespace tool {

class DocumentSession {
 public:
  // How a failure names the file it is about.
  enum class Naming {
    kPrefixed,     // "FILE: message", FILE as the user gave it
    kUnlessNamed,  // the message as it is when it names the file, else
                   // "FILE: message" with FILE absolute
  };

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

  // What a command that works on a score document does first: Start, the
  // instrument files (the program loads them at start-up: they give the
  // parts their abbreviations and the instrument dialogs their names) when
  // `instruments`, then Open. False with `*error` what the command fails
  // with: the first message the opening showed ("the document could not be
  // opened" when it showed none), naming IN as `naming` says. Once open, the
  // messages are cleared: those that follow are about what the command does.
  bool OpenDocument(const std::string& inPath, const std::string& outPath, std::string* error,
                    Naming naming = Naming::kPrefixed, bool instruments = true);

  // Saves the score to OUT as the program's Save does, without asking. False
  // with `*error` the first message the saving showed ("cannot be written"
  // when it showed none), naming OUT as OpenDocument's `naming` said.
  bool Save(std::string* error);

  // `message` naming OUT as OpenDocument's `naming` said.
  std::string AboutOut(const std::string& message) const;

  char16_t in[kMaxPathUnits + 1] = {};
  char16_t out[kMaxPathUnits + 1] = {};
  std::string inPosix;            // IN as an absolute Linux path
  std::string outPosix;           // OUT likewise
  // Alert texts, with IN and OUT named by their ordinary paths.
  std::string firstMessage;       // the first alert text shown since the last clear
  std::string lastMessage;        // the latest alert text shown
  void ClearMessages() { firstMessage.clear(); lastMessage.clear(); }
  // Also told every alert text (a command that lists them all).
  std::function<void(const std::string&)> onMessage;

 private:
  std::string About(const std::string& given, const std::string& posix,
                    const std::string& message) const;

  std::string m_store;  // the private page store's folder, "" until made
  std::string m_inGiven, m_outGiven;  // the paths as the user gave them
  Naming m_naming = Naming::kPrefixed;
};

}  // namespace tool

#endif

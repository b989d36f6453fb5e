// The file and print choosers: the desktop's dialogs when the display layer
// has installed them, otherwise the scripted answers (host/DialogAnswers.h),
// a dialog with no answer left being cancelled.
//
// Paths here are POSIX paths (UTF-8 bytes); texts are UTF-8.
#ifndef TALLOWMERE_HOST_FILECHOOSER_H
#define TALLOWMERE_HOST_FILECHOOSER_H

#include <functional>
#include <string>
#include <vector>

namespace host {

struct OpenRequest {
  std::vector<std::string> formats;  // the format popup, index 0 first
  std::string startFolder;           // "" or a folder that is gone: the chooser's own place
  bool several = true;
  // Whether a file is shown while format `format` is chosen (folders are
  // always shown).
  std::function<bool(const std::string& path, int format)> shows;
  // Told of each change of the popup, with the entry's name.
  std::function<void(const std::string& name)> formatChosen;
};
struct OpenReply {
  bool confirmed = false;
  std::vector<std::string> paths;  // in the order chosen
};

struct SaveRequest {
  std::vector<std::string> formats;
  std::string startFolder;
  std::string proposedName;
  // Told of each change of the popup (the entry's name); answers the name
  // to propose next ("" leaves the typed name alone).
  std::function<std::string(const std::string& name)> formatChosen;
  // An extra check box beside the formats ("" for none).
  std::string checkLabel;
  bool checkValue = false, checkEnabled = true;
};
struct SaveReply {
  bool confirmed = false;
  std::string path;
  int format = 0;
};

struct PrintRequest {
  std::string title;
  int firstPage = 1, lastPage = 1;  // the pages offered
  // Proposes printing to this file (the file printer chosen); "": the
  // desktop's default printer.
  std::string proposedFile;
};
struct PaperArea {
  // In 600-dpi units: the paper and the printable area's margins.
  int width = 0, height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct PrintReply {
  bool confirmed = false;
  int firstPage = 1, lastPage = 0x7FFFFFFF;
  // The PDF the pages are drawn into; with `send`, a scratch file that
  // `send` hands to the printer once the document is complete.
  std::string pdfPath;
  PaperArea paper;  // width 0: the program's default paper
  std::function<bool(const std::string& pdfPath)> send;
};

struct FileChooserBackend {
  std::function<OpenReply(const OpenRequest&)> open;
  std::function<SaveReply(const SaveRequest&)> save;
  std::function<PrintReply(const PrintRequest&)> print;
};
// The display layer's choosers; an empty backend goes back to the answers.
void SetFileChooserBackend(FileChooserBackend backend);

OpenReply ChooseFilesToOpen(const OpenRequest& request);
SaveReply ChooseFileToSave(const SaveRequest& request);
PrintReply ChoosePrintJob(const PrintRequest& request);

}  // namespace host

#endif

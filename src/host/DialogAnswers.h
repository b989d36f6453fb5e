// Scripted answers for the file and print dialogs when there is no display.
//
// A run without windows (tests, scripts) names a file of answers; each
// dialog takes the next line in order, and once they run out every dialog
// is cancelled. One line an answer, fields split by tabs:
//
//   open    PATH [PATH ...]     the files chosen in the open dialog
//   save    PATH [FORMAT]       the file typed in the save dialog and the
//                               format chosen (the popup's index from 0; 0
//                               when left out)
//   print   RANGE [OUT.pdf]     the pages ("2-3", "4" or "all") and the
//                               file the job is printed to
//   cancel                      the dialog is cancelled
//
// Empty lines and lines starting with '#' are skipped. Relative paths are
// taken from the current folder. A dialog whose next answer is of another
// kind is cancelled and uses that answer up, so one wrong line never
// shifts every later answer onto the wrong dialog.
//
// Main thread only.
#ifndef TALLOWMERE_HOST_DIALOGANSWERS_H
#define TALLOWMERE_HOST_DIALOGANSWERS_H

#include <string>
#include <vector>

namespace host {

enum class DialogKind { kOpen, kSave, kPrint, kCancel };

struct DialogAnswer {
  DialogKind kind = DialogKind::kCancel;
  std::vector<std::string> paths;  // open: the files; save and print: the one file
  int format = 0;                  // save
  int firstPage = 1, lastPage = 0x7FFFFFFF;  // print
};

// Parses answers; false, with the line and the reason in `error`, for a
// line of an unknown kind or a bad field (nothing is taken then).
bool ParseDialogAnswers(const std::string& text, std::vector<DialogAnswer>* out,
                        std::string* error);
// Reads the file and makes its answers the ones the dialogs take; false,
// with the reason, when it cannot be read or parsed (the answers are then
// left as they were).
bool LoadDialogAnswers(const std::string& path, std::string* error);
void SetDialogAnswers(std::vector<DialogAnswer> answers);
// The next answer for a dialog of `kind`: a cancel when none is left or
// the next is of another kind (which is used up).
DialogAnswer TakeDialogAnswer(DialogKind kind);
size_t DialogAnswersLeft();

}  // namespace host

#endif

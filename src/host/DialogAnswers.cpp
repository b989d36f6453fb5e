/*
 * Turns a tab-separated text of prepared answers into a queue and hands them out, one for each
 * dialog that asks. The text is split into lines and each line into fields, the first of which
 * picks the kind of answer and the rules for the rest. The whole text must parse before the queue
 * is replaced, so a bad line leaves the old answers in place. The queue has no lock.
 */
#include "host/DialogAnswers.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace host {
namespace {

std::deque<DialogAnswer>& Answers() {
  static std::deque<DialogAnswer> answers;
  return answers;
}

// Resolved while parsing, so a later change of working directory does not move the path: "a.png"
// read in /work becomes "/work/a.png". If the directory cannot be had, the path stays relative.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  if (!getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

// Empty fields are kept, so a trailing tab adds one. There is at least one field even for an empty
// line, which lets ParseLine use f[0] unchecked.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

bool Number(const std::string& text, int* out) {
  // Nine digits at most, so the largest value, 999999999, fits a 32-bit int and atoi cannot
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(text.c_str());
  return true;
}

// "2-3" gives pages 2 and 3, and "4" gives 4 and 4; "0", "3-2" and "2-" are refused. "all" leaves
// the page fields as they were.
bool ParseRange(const std::string& text, DialogAnswer* a) {
  if (text == "all") return true;
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    if (!Number(text, &a->firstPage)) return false;
    a->lastPage = a->firstPage;
  } else if (!Number(text.substr(0, dash), &a->firstPage) ||
             !Number(text.substr(dash + 1), &a->lastPage)) {
    return false;
  }
  return a->firstPage >= 1 && a->lastPage >= a->firstPage;
}

// The reason a line is refused; "" when it is good.
std::string ParseLine(const std::string& line, DialogAnswer* a) {
  std::vector<std::string> f = Fields(line);
  const std::string& kind = f[0];
  if (kind == "cancel") {
    if (f.size() > 1) return "cancel takes nothing after it";
    a->kind = DialogKind::kCancel;
    return "";
  }
  if (kind == "open") {
    a->kind = DialogKind::kOpen;
    for (size_t i = 1; i < f.size(); ++i)
      if (!f[i].empty()) a->paths.push_back(Absolute(f[i]));
    return a->paths.empty() ? "open needs at least one path" : "";
  }
  if (kind == "save") {
    a->kind = DialogKind::kSave;
    if (f.size() < 2 || f[1].empty() || f.size() > 3) return "save needs a path and at most a format";
    a->paths.push_back(Absolute(f[1]));
    if (f.size() == 3 && !Number(f[2], &a->format)) return "the format is the popup's index from 0";
    return "";
  }
  if (kind == "print") {
    a->kind = DialogKind::kPrint;
    if (f.size() < 2 || f.size() > 3 || !ParseRange(f[1], a))
      return "print needs a range (2-3, 4 or all) and at most a file";
    if (f.size() == 3 && !f[2].empty()) a->paths.push_back(Absolute(f[2]));
    return "";
  }
  return "unknown answer \"" + kind + "\" (open, save, print or cancel)";
}

}  // namespace

bool ParseDialogAnswers(const std::string& text, std::vector<DialogAnswer>* out,
                        std::string* error) {
  std::vector<DialogAnswer> answers;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in an error is the line's place in the
  // text.
  for (int number = 1; std::getline(in, line); ++number) {
    // getline leaves the carriage return of a CR LF ending, which would otherwise become part of
    // the last field, such as a path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    DialogAnswer a;
    const std::string why = ParseLine(line, &a);
    if (!why.empty()) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    answers.push_back(std::move(a));
  }
  *out = std::move(answers);
  return true;
}

bool LoadDialogAnswers(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<DialogAnswer> answers;
  std::string why;
  if (!ParseDialogAnswers(text.str(), &answers, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  // Reached only after the whole file has parsed; it replaces any answers still waiting.
  SetDialogAnswers(std::move(answers));
  return true;
}

void SetDialogAnswers(std::vector<DialogAnswer> answers) {
  Answers().assign(answers.begin(), answers.end());
}

DialogAnswer TakeDialogAnswer(DialogKind kind) {
  std::deque<DialogAnswer>& answers = Answers();
  if (answers.empty()) return DialogAnswer{};
  DialogAnswer a = std::move(answers.front());
  answers.pop_front();
  // An answer of the wrong kind is used up and not put back: with save then open queued, an open
  // dialog gets a default answer and the next one gets the open. A queued cancel suits any dialog,
  // so it brings no message.
  if (a.kind != kind) {
    if (a.kind != DialogKind::kCancel)
      std::fprintf(stderr, "dialog answers: the next answer is not for this dialog; cancelled\n");
    return DialogAnswer{};
  }
  return a;
}

size_t DialogAnswersLeft() { return Answers().size(); }

}  // namespace host

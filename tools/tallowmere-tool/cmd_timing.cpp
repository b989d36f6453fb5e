// tallowmere-tool timing IN.opt [--page N]: the bad-timing check of a score
// document. With --page it counts that page's bars as the reading pipeline
// does; without, it examines the whole score as the savers do (the warning
// dialog answers "go on"). Prints {"examined","bad","time_known",
// "bad_pages","warning"}.
#include <filesystem>
#include <string>

#include "document/ManuscriptStore.h"
#include "rendering/BadTiming.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "DocumentSession.h"

namespace {

const char kUsage[] = "timing IN.opt [--page N]";

int Timing(const tool::Args& args) {
  std::string in;
  int page = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--page") {
      if (i + 1 >= args.size() || !tool::ParseNumber(args[i + 1], &page) || page < 1)
        return tool::ToolUsage("--page needs a page number from 1");
      ++i;
    } else if (in.empty()) {
      in = args[i];
    } else {
      return tool::ToolUsage("one IN.opt is needed");
    }
  }
  if (in.empty()) return tool::ToolUsage("IN.opt is needed");
  const std::string work =
      (std::filesystem::temp_directory_path() / "tallowmere-timing").string();
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  tool::DocumentSession session;
  std::string error;
  if (!session.Start(in, work, &error)) return tool::ToolFail(error);
  if (!session.Open()) return tool::ToolFail(in + ": the document could not be opened");
  if (page > NumPages)
    return tool::ToolFail("--page " + std::to_string(page) + ": the score has " +
                          std::to_string(NumPages) + " pages");
  ShowBTWarning = true;
  int examined = 0, bad = 0;
  bool known = false;
  std::string pages = "[";
  std::string warning;
  if (page) {
    reportBadTiming(false, &examined, &bad, &known, page);
    if (bad) pages += std::to_string(page);
  } else {
    btwarning_str[0] = 0;
    ShowBTWarningModalDlg = nullptr;
    reportBadTiming(false, &examined, nullptr, &known, -1);
    warning = tool::Utf8Text(btwarning_str, sizeof btwarning_str / sizeof btwarning_str[0]);
    // The pages come back one by one so that the list is exact.
    for (int p = 1; p <= NumPages; ++p) {
      int e = 0, b = 0;
      reportBadTiming(false, &e, &b, nullptr, p);
      if (b) {
        pages += (pages.size() > 1 ? "," : "") + std::to_string(p);
        bad += b;
      }
    }
  }
  pages += "]";
  tool::Json j;
  j.Int("examined", examined).Int("bad", bad).Bool("time_known", known).Raw("bad_pages", pages);
  j.Str("warning", warning);
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("timing", kUsage,
                     "Counts the bars whose voices do not add up to the time signature, for\n"
                     "one page or the whole score, with the warning a save would show.",
                     Timing);

// tallowmere-tool instruments IN.opt OUT.opt (--rename S NAME | --add NAME |
// --delete S | --move FROM BEFORE) [--keep-pitches]: changes the staves of a
// score document as the instrument dialogs do, and saves it.
//
//   --rename S NAME    stave S (1 the first music stave) gets instrument NAME
//   --add NAME         a new empty stave after the last, named NAME (at most
//                      12 music staves)
//   --delete S         removes stave S, which must be empty
//   --move FROM BEFORE moves the instrument name of stave FROM so that it
//                      stands before stave BEFORE (the stave count + 1: after
//                      the last); the music stays where it is
//   --keep-pitches     renamed staves are written again for their new
//                      instrument's transposition, so that every note keeps
//                      its sounding pitch
// Control characters in a name are dropped; a name is cut to 31 units.
// Prints {"ok","staves","names"}: the count of staves (the page texts'
// stream included) and the music staves' names. A refused change saves
// nothing.
#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "DocumentSession.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "ui/ObjectDialogs.h"

namespace {

const char kUsage[] =
    "instruments IN.opt OUT.opt (--rename S NAME | --add NAME | --delete S | --move FROM BEFORE) [--keep-pitches]";

bool g_keep = false;

std::string NamesJson() {
  std::string s = "[";
  for (int k = 1; k < ScoreSlotCount(); ++k)
    s += (k > 1 ? "," : "") + tool::Json::Quote(UnicodeToUTF8(StaveListName(k).c_str()));
  return s + "]";
}

int Instruments(const tool::Args& args) {
  std::string in, out, verb, name;
  int a = 0, b = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& w = args[i];
    const size_t left = args.size() - i - 1;
    if (w == "--keep-pitches") {
      g_keep = true;
    } else if (w == "--rename" && left >= 2 && verb.empty()) {
      verb = w;
      if (!tool::ParseNumber(args[i + 1], &a)) return tool::ToolUsage("--rename takes a stave number and a name");
      name = args[i + 2];
      i += 2;
    } else if (w == "--add" && left >= 1 && verb.empty()) {
      verb = w;
      name = args[++i];
    } else if (w == "--delete" && left >= 1 && verb.empty()) {
      verb = w;
      if (!tool::ParseNumber(args[++i], &a)) return tool::ToolUsage("--delete takes a stave number");
    } else if (w == "--move" && left >= 2 && verb.empty()) {
      verb = w;
      if (!tool::ParseNumber(args[i + 1], &a) || !tool::ParseNumber(args[i + 2], &b))
        return tool::ToolUsage("--move takes two stave numbers");
      i += 2;
    } else if (w.rfind("--", 0) != 0 && in.empty()) {
      in = w;
    } else if (w.rfind("--", 0) != 0 && out.empty()) {
      out = w;
    } else {
      return tool::ToolUsage("unexpected word " + w);
    }
  }
  if (in.empty() || out.empty()) return tool::ToolUsage("IN.opt and OUT.opt are needed");
  if (verb.empty()) return tool::ToolUsage("one of --rename, --add, --delete or --move is needed");
  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(in, out, &error)) return tool::ToolFail(error);
  g_ObjectDialogEditor = ObjectDialogEditor();
  g_ObjectDialogEditor.maintainPitches = [] { return g_keep; };
  const int n = ScoreSlotCount();
  const std::u16string wide = AnsiToUnicode(name.c_str());
  if (verb == "--rename") {
    if (a < 1 || a >= n) return tool::ToolFail("--rename " + std::to_string(a) + ": the score has staves 1 to " +
                                               std::to_string(n - 1));
    currInst = a - 1;
    processInstDlgAction(wide.c_str());
  } else if (verb == "--add") {
    if (n > 12) return tool::ToolFail("--add: the score has 12 music staves already");
    currInst = n - 1;
    if (!processInstDlgAction(wide.c_str())) return tool::ToolFail("--add: the stave could not be added");
  } else if (verb == "--delete") {
    if (a < 1 || a >= n) return tool::ToolFail("--delete " + std::to_string(a) + ": the score has staves 1 to " +
                                               std::to_string(n - 1));
    if (!deleteStave(a)) return tool::ToolFail("--delete " + std::to_string(a) + ": the stave holds music; only an empty stave is deleted");
  } else {
    if (a < 1 || a >= n || b < 1 || b > n)
      return tool::ToolFail("--move: the score has staves 1 to " + std::to_string(n - 1));
    if (!MoveInst(0, nullptr, a - 1, b - 1)) return tool::ToolFail("--move: the name is where it would go");
  }
  if (!session.Save(&error)) return tool::ToolFail(error);
  tool::Json j;
  j.Bool("ok", true).Int("staves", ScoreSlotCount()).Raw("names", NamesJson());
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("instruments", kUsage,
                     "Renames, adds, deletes or reorders the staves of a score document as the\n"
                     "instrument dialogs do (--keep-pitches: renamed staves keep their sounding\n"
                     "pitches) and saves it.",
                     Instruments);

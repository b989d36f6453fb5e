/*
 * Runs the script lines that create items, copy, paste and switch tuplet brackets, and adds the
 * resulting editor state to a JSON dump. RunCreateLine checks the words of a line, finds a create
 * function by name in a fixed table and calls it with the numbers given. The work itself is done
 * on the editor's global state, which is also what AddCreateDumpFields reads. Commands that change
 * the page lay it out again before returning.
 */
#include "EditCreate.h"

#include <functional>
#include <map>

#include "ToolBox.h"
#include "ToolCommand.h"
#include "editor/CreateItems.h"
#include "editor/CutBuffer.h"
#include "editor/Editor.h"
#include "editor/ItemDialogs.h"
#include "editor/Tuplets.h"
#include "rendering/EditorState.h"

namespace tool {

namespace {

using Op = std::function<void(const std::vector<int>&)>;

// `run` indexes its vector without a check, so `args` must be at least one more than the highest
// index it reads; RunCreateLine enforces the count before calling.
struct Creator {
  int args;
  Op run;
};

// Flags travel as numbers, where anything but 0 means true: "create CreateTuplet 3 2 1" ends in
// CreateTuplet(3, 2, true). Being a map, the table lists its names in sorted order in the error
// texts.
const std::map<std::string, Creator>& Creators() {
  static const std::map<std::string, Creator> table = {
      {"CreateTimesig", {4, [](const std::vector<int>& a) { CreateTimesig(a[0], a[1], a[2] != 0, a[3] != 0); }}},
      {"CreateClef", {1, [](const std::vector<int>& a) { CreateClef(a[0]); }}},
      {"CreateBarline", {1, [](const std::vector<int>& a) { CreateBarline(a[0]); }}},
      {"CreateRest", {1, [](const std::vector<int>& a) { CreateRest(a[0]); }}},
      {"CreateKeysig", {1, [](const std::vector<int>& a) { CreateKeysig(a[0]); }}},
      {"CreateMinKeysig", {1, [](const std::vector<int>& a) { CreateMinKeysig(a[0]); }}},
      {"CreateMajKeysig", {1, [](const std::vector<int>& a) { CreateMajKeysig(a[0]); }}},
      {"CreateFingering", {0, [](const std::vector<int>&) { CreateFingering(); }}},
      {"CreateSymbol", {1, [](const std::vector<int>& a) { CreateSymbol(a[0]); }}},
      {"CreateChordSymbol", {0, [](const std::vector<int>&) { CreateChordSymbol(); }}},
      {"CreateChordDiagram", {0, [](const std::vector<int>&) { CreateChordDiagram(); }}},
      {"CreateStaffText", {1, [](const std::vector<int>& a) { CreateStaffText(a[0]); }}},
      {"CreateLine", {1, [](const std::vector<int>& a) { CreateLine(a[0]); }}},
      {"CreateSystemText", {1, [](const std::vector<int>& a) { CreateSystemText(a[0]); }}},
      {"CreateTuplet", {3, [](const std::vector<int>& a) { CreateTuplet(a[0], a[1], a[2] != 0); }}},
      {"CreateQuickTuplet",
       {3, [](const std::vector<int>& a) { CreateQuickTuplet(a[0], a[1], a[2] != 0); }}},
      {"AddSystemTextToPage",
       {2, [](const std::vector<int>& a) { AddSystemTextToPage(editBlock, a[0], a[1]); }}},
  };
  return table;
}

}  // namespace

// `w` must hold at least the verb. An empty result with *handled true means the line was carried
// out, and any other text is the error. *handled false means that the line matched no form known
// here, which includes "copy" or "paste" followed by more words.
std::string RunCreateLine(const std::vector<std::string>& w, bool* handled) {
  *handled = true;
  const std::string& verb = w[0];
  if (verb == "create") {
    std::string names;
    for (const auto& c : Creators()) names += (names.empty() ? "" : ", ") + c.first;
    if (w.size() < 2) return "create needs one of " + names;
    const auto it = Creators().find(w[1]);
    if (it == Creators().end()) return "create: \"" + w[1] + "\" is not one of " + names;
    // The verb and the name are not counted: "create CreateClef 2" has three words, which leaves
    // the one number CreateClef takes.
    if (int(w.size()) - 2 != it->second.args)
      return "create " + w[1] + " takes " + std::to_string(it->second.args) + " numbers";
    std::vector<int> args;
    // All the numbers are parsed before the call, so a bad one leaves the score unchanged.
    for (size_t i = 2; i < w.size(); ++i) {
      int v = 0;
      if (!ParseNumber(w[i], &v)) return "create " + w[1] + ": \"" + w[i] + "\" is not a number";
      args.push_back(v);
    }
    it->second.run(args);
    LayOutShownPage();
    return "";
  }
  if (verb == "copy" && w.size() == 1) {
    // Copying only fills the cutting block, so no new layout is needed here, unlike after a paste.
    fillCuttingBlock();
    return "";
  }
  if (verb == "paste" && w.size() == 1) {
    pasteCuttingBlock();
    LayOutShownPage();
    return "";
  }
  if (verb == "tuplet-brackets") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return "tuplet-brackets needs on or off";
    applyTupletFormat(w[1] == "on");
    LayOutShownPage();
    return "";
  }
  *handled = false;
  return "";
}

void AddCreateDumpFields(Json* j) {
  // Joins the recorded calls into a JSON array by hand, with a comma before each but the first:
  // calls A and B give ["A","B"], and none gives []. It is therefore added with Raw, since Str is
  // for plain strings.
  std::string dialogs = "[";
  for (size_t i = 0; i < ItemDialogCalls().size(); ++i)
    dialogs += (i ? "," : "") + Json::Quote(ItemDialogCalls()[i]);
  j->Bool("placing", placeobject)
      .Str("cut", tool::Hex(cuttingBlock, CutBufferLength()))
      .Raw("dialogs", dialogs + "]");
}

}  // namespace tool

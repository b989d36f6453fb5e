// tallowmere-tool print IN.opt OUT.pdf [--from A --to B] [--paper a4|letter]:
// prints a score document as the Print command does, to a PDF file: the
// chosen pages (clamped into the document), each fitted to the printable
// area of the paper.
//
// Prints {"ok","pages","progress","paper","zoom_restored","page_restored"}:
// the pages printed, the progress values set after each, the paper, and
// whether the screen zoom and the shown page were put back afterwards.
#include <string>

#include "DocumentSession.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolScoreWindow.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "imageinput/Progress.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/Printing.h"
#include "rendering/ScoreRenderer.h"

namespace {

int g_from = 1, g_to = kAllPages;

bool ChooseRange(CPrintOptions& options) {
  options.SetFirstPage(g_from);
  options.SetLastPage(g_to);
  return true;
}

std::string List(const std::vector<int>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

int Print(const tool::Args& args) {
  std::string in, out, paperName = "a4";
  g_from = 1;
  g_to = kAllPages;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--from" || a == "--to") && i + 1 < args.size()) {
      int v = 0;
      if (!tool::ParseNumber(args[i + 1], &v) || v < 0)
        return tool::ToolUsage(a + " needs a page number from 0");
      (a == "--from" ? g_from : g_to) = v;
      ++i;
    } else if (a == "--paper" && i + 1 < args.size()) {
      paperName = args[++i];
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return tool::ToolUsage("one IN.opt and one OUT.pdf are needed");
    }
  }
  if (in.empty() || out.empty()) return tool::ToolUsage("IN.opt and OUT.pdf are needed");
  const PaperSpec* paper = FindPaper(paperName);
  if (!paper) return tool::ToolUsage("--paper must be a4 or letter");

  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(in, out, &error))
    return tool::ToolFail(error);
  tool::SetUpPageDrawing();
  ShadeUnhighlightedObjects = false;
  imageinput::ProgressRecord().quiet = true;
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  if (CurrentPage < 1) CurrentPage = 1;
  const int shown = CurrentPage;

  g_PrintTarget = PrintTarget{out, paper};
  g_PrintDialog = ChooseRange;
  CPrintManager::OnPrint();
  g_PrintDialog = nullptr;
  const CPrintManager::Record& rec = CPrintManager::LastPrint();
  if (!rec.printed)
    return tool::ToolFail(NumPages < 1 ? in + ": the score has no pages to print"
                                       : out + ": the PDF file cannot be written");
  tool::Json()
      .Bool("ok", true)
      .Raw("pages", List(rec.pages))
      .Raw("progress", List(rec.progress))
      .Str("paper", paper->name)
      .Bool("zoom_restored", CScoreRenderer::GetAbsoluteZoomFactor() == zoom)
      .Bool("page_restored", CurrentPage == shown)
      .Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("print", "print IN.opt OUT.pdf [--from A --to B] [--paper a4|letter]",
                     "Prints a score document to a PDF file as the Print command does, "
                     "each page fitted to the paper.",
                     Print);

}  // namespace

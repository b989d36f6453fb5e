/*
 * Asks the host for a print job and carries the answer into the print session: the pages go back
 * into the options, the file and paper into g_PrintTarget, the sender into g_PrintSender.
 * Cancelling leaves the options and the target as they were but has already cleared the sender, so
 * none from an earlier job remains.
 */
#include "ui/PrintDialog.h"

#include <string>

#include "Code/Unicode/Utils/UniString.h"
#include "document/ScoreFile.h"
#include "host/FileChooser.h"
#include "platform/TextBytes.h"
#include "rendering/Printing.h"

namespace {

// The paper the dialog chose, for the target to point at.
PaperSpec g_chosenPaper{"chosen", 0, 0, 0, 0, 0, 0};

}  // namespace

bool RunPrintDialog(CPrintOptions& options) {
  g_PrintSender = nullptr;
  host::PrintRequest request;
  std::string title;
  const char16_t* leaf = Str_LeafName(manscrptPath);
  platform::Utf16ToBytes(leaf, platform::Utf16Length(leaf), &title);
  request.title = "Tallowmere - " + title;
  request.firstPage = options.RangeFirst();
  request.lastPage = options.RangeLast();
  host::PrintReply reply = host::ChoosePrintJob(request);
  if (!reply.confirmed) return false;
  options.SetFirstPage(reply.firstPage);
  options.SetLastPage(reply.lastPage);
  PrintTarget target;
  target.pdfPath = reply.pdfPath;
  target.paper = g_PrintTarget.paper;
  if (reply.paper.width > 0 && reply.paper.height > 0) {
    // The target keeps a pointer, so the paper lives in a file-level variable that outlasts this
    // call; without a positive size the previous target's paper stays.
    g_chosenPaper = PaperSpec{"chosen",          reply.paper.width, reply.paper.height,
                              reply.paper.left,  reply.paper.top,   reply.paper.right,
                              reply.paper.bottom};
    target.paper = &g_chosenPaper;
  }
  g_PrintTarget = target;
  g_PrintSender = reply.send;
  return true;
}

void InstallPrintDialog() { g_PrintDialog = RunPrintDialog; }

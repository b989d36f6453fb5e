/*
 * Answers the open, save and print dialogs. Each goes to its installed backend function if set;
 * otherwise it takes one scripted answer, logs the outcome to stderr and turns it into a reply.
 * Replies start unconfirmed, so an early return is a cancel. The three functions are checked
 * separately, so a backend may supply just some of them.
 */
#include "host/FileChooser.h"

#include <cstdio>

#include "host/DialogAnswers.h"

namespace host {
namespace {

FileChooserBackend& Backend() {
  static FileChooserBackend backend;
  return backend;
}

}  // namespace

void SetFileChooserBackend(FileChooserBackend backend) { Backend() = std::move(backend); }

OpenReply ChooseFilesToOpen(const OpenRequest& request) {
  if (Backend().open) return Backend().open(request);
  DialogAnswer a = TakeDialogAnswer(DialogKind::kOpen);
  std::fprintf(stderr, "open dialog: %s\n", a.kind == DialogKind::kOpen ? "answered" : "cancelled");
  OpenReply reply;
  if (a.kind != DialogKind::kOpen) return reply;
  reply.confirmed = true;
  reply.paths = std::move(a.paths);
  // A request for one file keeps the first path: three scripted paths become one.
  if (!request.several && reply.paths.size() > 1) reply.paths.resize(1);
  return reply;
}

SaveReply ChooseFileToSave(const SaveRequest& request) {
  if (Backend().save) return Backend().save(request);
  DialogAnswer a = TakeDialogAnswer(DialogKind::kSave);
  std::fprintf(stderr, "save dialog: %s\n", a.kind == DialogKind::kSave ? "answered" : "cancelled");
  SaveReply reply;
  if (a.kind != DialogKind::kSave) return reply;
  // With three formats, 0 to 2 pass and 3 cancels, before the index is used below.
  if (a.format < 0 || a.format >= int(request.formats.size())) {
    std::fprintf(stderr, "save dialog: no format %d; cancelled\n", a.format);
    return reply;
  }
  // The popup is changed before the name is typed, as a user would.
  if (a.format != 0 && request.formatChosen) request.formatChosen(request.formats[size_t(a.format)]);
  reply.confirmed = true;
  reply.path = a.paths[0];
  reply.format = a.format;
  return reply;
}

PrintReply ChoosePrintJob(const PrintRequest& request) {
  if (Backend().print) return Backend().print(request);
  DialogAnswer a = TakeDialogAnswer(DialogKind::kPrint);
  std::fprintf(stderr, "print dialog: %s\n", a.kind == DialogKind::kPrint ? "answered" : "cancelled");
  PrintReply reply;
  if (a.kind != DialogKind::kPrint) return reply;
  reply.confirmed = true;
  // The scripted range is passed on as it stands, without a check against the pages offered.
  reply.firstPage = a.firstPage;
  reply.lastPage = a.lastPage;
  if (!a.paths.empty()) reply.pdfPath = a.paths[0];
  return reply;
}

}  // namespace host

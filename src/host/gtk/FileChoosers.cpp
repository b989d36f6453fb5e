// The open and save dialogs are GtkFileChooserDialogs: one filter a format
// (the format popup), the program's own test deciding what a filter shows,
// the proposed name following the chosen format, and the save dialog's
// check box as the chooser's extra widget. The print dialog is the
// GtkPrintUnixDialog: a printer or a file, the page range, the paper. The
// pages are drawn into a PDF at the chosen paper's size; "Print to File"
// takes it where the user asked, a printer is handed it as a print job.
#include "host/gtk/FileChoosers.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "host/FileChooser.h"

namespace host {
namespace gtk {
namespace {

// Ties one filter to its format: `format` is the index into the request's formats, and `request`
// points at the caller's object. GTK holds only the bare address, so each one must outlive the
// dialog.
struct FilterData {
  const OpenRequest* request;
  int format;
};

// GTK asks this for each entry it considers listing. An entry without a local file name is shown,
// and so is everything when the request brings no test of its own.
gboolean ShowsFile(const GtkFileFilterInfo* info, gpointer data) {
  const FilterData* f = static_cast<const FilterData*>(data);
  if (!info->filename) return TRUE;
  return f->request->shows ? f->request->shows(info->filename, f->format) : TRUE;
}

// The filters were added in the order of the request's formats, so a filter's position in the list
// is the format number. With no filter chosen g_slist_index gives -1, which becomes 0. Only the
// list is freed, as the filters belong to the chooser.
int FilterIndex(GtkFileChooser* chooser) {
  GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
  GSList* all = gtk_file_chooser_list_filters(chooser);
  int index = std::max(0, g_slist_index(all, chosen));
  g_slist_free(all);
  return index;
}

std::string FilterName(GtkFileChooser* chooser) {
  GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
  const char* name = chosen ? gtk_file_filter_get_name(chosen) : nullptr;
  return name ? name : "";
}

void StartIn(GtkFileChooser* chooser, const std::string& folder) {
  // A folder that is gone leaves the chooser in its own place.
  if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
}

// Runs the dialog in a nested loop and copies the chosen paths out before destroying it. Any
// answer but Open leaves the reply as it was constructed.
OpenReply RunOpen(const OpenRequest& request) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.several);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Held by pointer because GTK keeps each address: growing the vector moves the pointers, not the
  // data. The vector is released on return, after the dialog is destroyed.
  std::vector<std::unique_ptr<FilterData>> data;
  for (size_t i = 0; i < request.formats.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.formats[i].c_str());
    data.push_back(std::make_unique<FilterData>(FilterData{&request, int(i)}));
    gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, ShowsFile, data.back().get(), nullptr);
    gtk_file_chooser_add_filter(chooser, filter);
  }
  StartIn(chooser, request.startFolder);
  // Connected after the filters are added, so filling the chooser does not count as the user
  // choosing a format. The handler only reads the request; the const_cast is there because signal
  // data is a plain gpointer.
  g_signal_connect(dialog, "notify::filter", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer r) {
                     const OpenRequest* req = static_cast<const OpenRequest*>(r);
                     if (req->formatChosen) req->formatChosen(FilterName(GTK_FILE_CHOOSER(o)));
                   }),
                   const_cast<OpenRequest*>(&request));
  OpenReply reply;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    reply.confirmed = true;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    // Each name and the list itself are ours to free; push_back has copied the text by then.
    for (GSList* n = names; n; n = n->next) {
      reply.paths.push_back(static_cast<const char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
    // A path typed into the location entry may not count as selected.
    if (reply.paths.empty()) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        reply.paths.push_back(name);
        g_free(name);
      }
    }
    // Accepting without any usable path counts as cancelling, so a confirmed reply has at least
    // one path.
    reply.confirmed = !reply.paths.empty();
  }
  gtk_widget_destroy(dialog);
  return reply;
}

// What the filter handler needs; it lives on RunSave's stack, which is enough because the dialog
// is destroyed before RunSave returns.
struct SaveState {
  const SaveRequest* request;
  GtkFileChooser* chooser;
};

SaveReply RunSave(const SaveRequest& request) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Save As", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks about replacing an existing file before it accepts, so a path that comes back from
  // here needs no second question.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const std::string& name : request.formats) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    // In this dialog a filter only names a format, so its pattern hides no file.
    gtk_file_filter_add_pattern(filter, "*");
    gtk_file_chooser_add_filter(chooser, filter);
  }
  StartIn(chooser, request.startFolder);
  gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
  if (!request.checkLabel.empty()) {
    GtkWidget* check = gtk_check_button_new_with_label(request.checkLabel.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), request.checkValue);
    gtk_widget_set_sensitive(check, request.checkEnabled);
    gtk_widget_show(check);
    gtk_file_chooser_set_extra_widget(chooser, check);
  }
  SaveState state{&request, chooser};
  g_signal_connect(dialog, "notify::filter", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer s) {
                     SaveState* st = static_cast<SaveState*>(s);
                     if (!st->request->formatChosen) return;
                     // The callback answers with the name to propose for the new format; an empty
                     // answer keeps what is in the name field.
                     const std::string name = st->request->formatChosen(FilterName(st->chooser));
                     if (!name.empty()) gtk_file_chooser_set_current_name(st->chooser, name.c_str());
                   }),
                   &state);
  SaveReply reply;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      reply.confirmed = true;
      reply.path = name;
      reply.format = FilterIndex(chooser);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return reply;
}

// Deleter for GObjects held in a shared_ptr. A shared_ptr built with a deleter calls it even for a
// null pointer, which g_object_unref does not accept; the printer, which may be null, therefore
// has a deleter that checks.
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// Hands a complete PDF to the printer and waits until the job is sent.
bool SendToPrinter(const std::string& title, GtkPrinter* printer, GtkPrintSettings* settings,
                   GtkPageSetup* setup, const std::string& pdf) {
  GtkPrintJob* job = gtk_print_job_new(title.c_str(), printer, settings, setup);
  GError* e = nullptr;
  if (!gtk_print_job_set_source_file(job, pdf.c_str(), &e)) {
    std::fprintf(stderr, "print: %s\n", e ? e->message : "the job refused the file");
    if (e) g_error_free(e);
    g_object_unref(job);
    return false;
  }
  struct Wait {
    GMainLoop* loop;
    bool sent;
  } wait{g_main_loop_new(nullptr, FALSE), false};
  // The send is asynchronous. The callback records the outcome and quits the loop below, so `wait`
  // can live on this stack frame: the function does not return before the callback has run.
  gtk_print_job_send(job, +[](GtkPrintJob*, gpointer w, const GError* err) {
    Wait* wt = static_cast<Wait*>(w);
    wt->sent = err == nullptr;
    if (err) std::fprintf(stderr, "print: %s\n", err->message);
    g_main_loop_quit(wt->loop);
  }, &wait, nullptr);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  g_object_unref(job);
  return wait.sent;
}

// Prints nothing itself: it turns the user's choices into a page span, a paper size in dots and a
// path for the PDF, plus a `send` function when a real printer is to get it. `confirmed` is set
// last, so each earlier return reports no print.
PrintReply RunPrint(const PrintRequest& request) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(request.title.c_str(), nullptr);
  GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      print, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_COPIES));
  GtkPrintSettings* initial = gtk_print_settings_new();
  gtk_print_settings_set_print_pages(initial, GTK_PRINT_PAGES_ALL);
  if (!request.proposedFile.empty()) {
    // Null when the name cannot be made a URI, for instance when it is not an absolute path; the
    // file printer and the PDF format are still preselected.
    if (gchar* u = g_filename_to_uri(request.proposedFile.c_str(), nullptr, nullptr)) {
      gtk_print_settings_set(initial, GTK_PRINT_SETTINGS_OUTPUT_URI, u);
      g_free(u);
    }
    gtk_print_settings_set(initial, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set_printer(initial, "Print to File");
  }
  gtk_print_unix_dialog_set_settings(print, initial);
  g_object_unref(initial);
  PrintReply reply;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) != GTK_RESPONSE_OK) {
    gtk_widget_destroy(dialog);
    return reply;
  }
  std::shared_ptr<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(print), Unref());
  // The dialog only lends its page setup and printer, so each takes a reference of its own before
  // the dialog is destroyed. The settings above are already handed over as ours.
  std::shared_ptr<GtkPageSetup> setup(
      GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(print))), Unref());
  GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(print);
  std::shared_ptr<GtkPrinter> printer(chosen ? GTK_PRINTER(g_object_ref(chosen)) : nullptr,
                                      [](GtkPrinter* p) { if (p) g_object_unref(p); });
  gtk_widget_destroy(dialog);
  if (!printer) return reply;

  reply.firstPage = request.firstPage;
  reply.lastPage = request.lastPage;
  if (gtk_print_settings_get_print_pages(settings.get()) == GTK_PRINT_PAGES_RANGES) {
    gint n = 0;
    GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings.get(), &n);
    if (n > 0) {
      // GTK counts pages from 0 and the reply from 1. The reply holds one span, so several ranges
      // become the smallest span that covers them: "2-3, 7" arrives as 1..2 and 6..6, giving 1 and
      // 6, hence pages 2 to 7.
      int first = ranges[0].start, last = ranges[0].end;
      for (gint i = 1; i < n; ++i) first = std::min(first, ranges[i].start), last = std::max(last, ranges[i].end);
      reply.firstPage = first + 1;
      reply.lastPage = last + 1;
    }
    g_free(ranges);
  }
  // Inches to 600ths of an inch, rounded to nearest: 8.5 inches gives 5100, and A4's 210 mm
  // (8.2677 inches) gives 4960.6, hence 4961.
  auto dots = [](double inches) { return int(inches * 600 + 0.5); };
  // GTK's paper width and height already follow the orientation, so landscape needs no swap here.
  reply.paper.width = dots(gtk_page_setup_get_paper_width(setup.get(), GTK_UNIT_INCH));
  reply.paper.height = dots(gtk_page_setup_get_paper_height(setup.get(), GTK_UNIT_INCH));
  reply.paper.left = dots(gtk_page_setup_get_left_margin(setup.get(), GTK_UNIT_INCH));
  reply.paper.top = dots(gtk_page_setup_get_top_margin(setup.get(), GTK_UNIT_INCH));
  reply.paper.right = dots(gtk_page_setup_get_right_margin(setup.get(), GTK_UNIT_INCH));
  reply.paper.bottom = dots(gtk_page_setup_get_bottom_margin(setup.get(), GTK_UNIT_INCH));

  const char* uri = gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI);
  // Both tests count: the settings may carry an output URI while a real printer is selected.
  if (gtk_printer_is_virtual(printer.get()) && uri) {
    // Print to File: the pages go straight to the file asked for.
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (!path) return reply;
    reply.pdfPath = path;
    g_free(path);
  } else {
    reply.pdfPath = std::string(g_get_tmp_dir()) + "/tallowmere-print-" + std::to_string(getpid()) + ".pdf";
    const std::string title = request.title;
    // Runs after this function has returned, so it captures the title by value and shares
    // ownership of the printer, settings and setup. The PDF must be complete when it is called.
    reply.send = [title, printer, settings, setup](const std::string& pdf) {
      return SendToPrinter(title, printer.get(), settings.get(), setup.get(), pdf);
    };
  }
  reply.confirmed = true;
  return reply;
}

}  // namespace

// From here on the host's choosers run these three functions.
void StartFileChoosers() { SetFileChooserBackend(FileChooserBackend{RunOpen, RunSave, RunPrint}); }

void StopFileChoosers() { SetFileChooserBackend({}); }

}  // namespace gtk
}  // namespace host

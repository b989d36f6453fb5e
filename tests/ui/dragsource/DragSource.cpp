// A stand-in for a file manager: one small window at X Y that offers the
// URI as "text/uri-list" when dragged; it prints "ready" once shown and
// ends when the drag ends (or after 30 seconds).
//
//   drag_source X Y URI
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* g_uri = nullptr;

void OnDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>(g_uri), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void OnDragEnd(GtkWidget*, GdkDragContext*, gpointer) { gtk_main_quit(); }

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gtk_init(&argc, &argv);
  g_uri = argv[3];
  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(top), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(top), 120, 120);
  gtk_window_move(GTK_WINDOW(top), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(top), box);
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, kUriList, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDragDataGet), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(OnDragEnd), nullptr);
  g_signal_connect(top, "map-event", G_CALLBACK(OnMapped), nullptr);
  gtk_widget_add_events(top, GDK_STRUCTURE_MASK);
  g_timeout_add_seconds(30, [](gpointer) -> gboolean { gtk_main_quit(); return FALSE; }, nullptr);
  gtk_widget_show_all(top);
  gtk_main();
  return 0;
}

#include "host/FontSet.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>

namespace host {

const char* const kSystemFamily = "DejaVu Sans";

namespace {

// The pinned files: the Debian packages' own paths.
const char* const kPinnedFiles[] = {
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-BoldItalic.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-BoldItalic.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
};

// Names the program asks for that the set holds under another family.
const struct {
  const char* name;
  const char* family;
} kAliases[] = {
    {"Helvetica", "Nimbus Sans"},
    {"Times", "Nimbus Roman"},
    {"Geneva", "DejaVu Sans"},
    {"Lucida Grande", "DejaVu Sans"},
};

struct Set {
  FcConfig* config = nullptr;
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
};

std::recursive_mutex g_lock;
Set* g_set = nullptr;

bool Readable(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

Set& TheSet() {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (g_set) return *g_set;
  g_set = new Set;
  g_set->config = FcConfigCreate();
  for (const char* file : kPinnedFiles) {
    if (!Readable(file) ||
        !FcConfigAppFontAddFile(g_set->config, reinterpret_cast<const FcChar8*>(file))) {
      std::fprintf(stderr, "tallowmere: font file %s is missing; its family falls back to %s\n",
                   file, kSystemFamily);
    }
  }
  g_set->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(g_set->map), g_set->config);
  g_set->context = pango_font_map_create_context(g_set->map);
  pango_cairo_context_set_resolution(g_set->context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  pango_cairo_context_set_font_options(g_set->context, options);
  cairo_font_options_destroy(options);
  return *g_set;
}

}  // namespace

bool AddFontFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  Set& set = TheSet();
  if (!Readable(path.c_str()) ||
      !FcConfigAppFontAddFile(set.config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
    return false;
  }
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(set.map));
  pango_context_changed(set.context);
  return true;
}

std::vector<std::string> Families() {
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  Set& set = TheSet();
  std::set<std::string> names;
  FcFontSet* fonts = FcConfigGetFonts(set.config, FcSetApplication);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
      names.insert(reinterpret_cast<const char*>(family));
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

std::string ResolveFamily(const std::string& name) {
  std::vector<std::string> families = Families();
  auto held = [&families](const std::string& n) -> std::string {
    for (const std::string& f : families) {
      if (strcasecmp(f.c_str(), n.c_str()) == 0) return f;
    }
    return "";
  };
  std::string found = held(name);
  if (!found.empty()) return found;
  for (const auto& alias : kAliases) {
    if (strcasecmp(alias.name, name.c_str()) == 0) return held(alias.family);
  }
  return "";
}

PangoFontMap* FontMap() { return TheSet().map; }

PangoContext* TextContext() { return TheSet().context; }

}  // namespace host

// The set lives as long as the process. Pango's font map holds the private
// configuration and is never finalised (it keeps references to itself), so
// the fonts fontconfig read for it would be reported as leaked by the leak
// checker of the sanitised builds: those reports are suppressed. So are the
// allocations GTK, GDK, GLib, Pango, D-Bus and Xlib keep for the life of the
// process (type registries, caches, the display connection); leaks in our
// own code are never listed here.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libX11.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libdbus-1.so\n";
}

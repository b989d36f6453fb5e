// The preferences store over a GLib key file.
#include "platform/Preferences.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/File.h"
#include "platform/SafeFile.h"

namespace {

// Every choice lives in one group.
constexpr char kGroup[] = "Tallowmere";
constexpr char16_t kIdentifier[] = u"org.tallowmere.Tallowmere";

// Null until the first call that needs it. Owned here, and freed only when it is replaced.
GKeyFile* g_Store = nullptr;
std::string g_File;
// Kept apart from g_File because an empty path is a valid answer (no home folder) and must not
// make the environment be consulted again.
bool g_FileChosen = false;

// Null and malformed UTF-16, such as a lone surrogate, both come back empty: as a key that is
// refused by Storable, as a value it is stored as empty text.
std::string ToUtf8(const char16_t* text) {
  if (!text) return {};
  gchar* s = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text), -1, nullptr, nullptr, nullptr);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Sets the file aside and says so; the store starts empty.
void SetAside(const std::string& why) {
  // The new name is in the same folder, so a plain rename is enough; it replaces a damaged file
  // kept earlier. A failed rename only shortens the message.
  const std::string damaged =
      (std::filesystem::path(g_File).parent_path() / "preferences.damaged").string();
  std::error_code ec;
  std::filesystem::rename(g_File, damaged, ec);
  std::fprintf(stderr, "Tallowmere: the preferences file %s cannot be read (%s)%s; the default choices are used\n",
               g_File.c_str(), why.c_str(),
               ec ? "" : (", it is kept as " + damaged).c_str());
}

GKeyFile* Store() {
  if (g_Store) return g_Store;
  if (!g_FileChosen) {
    g_File = Prefs_DefaultFile();
    g_FileChosen = true;
  }
  g_Store = g_key_file_new();
  std::error_code ec;
  // No file yet is the normal first run: an empty store, without a message.
  if (g_File.empty() || !std::filesystem::exists(g_File, ec)) return g_Store;
  GError* error = nullptr;
  if (!g_key_file_load_from_file(g_Store, g_File.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
    // The file can vanish between the check above and the load; that counts as a first run, not as
    // damage.
    const bool missing = error && error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT;
    const std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    // A failed load may have filled part of the store, so a fresh one takes its place.
    g_key_file_free(g_Store);
    g_Store = g_key_file_new();
    if (!missing) SetAside(why);
  }
  return g_Store;
}

// Key names the key file can hold: the program's own always are; any other
// is neither stored nor read.
bool Storable(const std::string& key) {
  // The empty test also catches keys that ToUtf8 could not convert.
  if (key.empty() || key.front() == ' ' || key.back() == ' ') return false;
  return key.find_first_of("=[]\n\r") == std::string::npos;
}

}  // namespace

std::string Prefs_DefaultFile() {
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME. With neither usable the answer is
  // empty, and the store then lives in memory only.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    base = std::string(home) + "/.config";
  }
  return base + "/tallowmere/preferences";
}

void Prefs_UseFile(const std::string& path) {
  // Changes not yet written by Prefs_Synchronise are lost here.
  if (g_Store) g_key_file_free(g_Store);
  g_Store = nullptr;
  g_File = path;
  g_FileChosen = true;
}

const std::string& Prefs_File() {
  if (!g_FileChosen) {
    g_File = Prefs_DefaultFile();
    g_FileChosen = true;
  }
  return g_File;
}

const char16_t* ReadRegString(short, const char16_t* key, const char16_t* def, bool) {
  static char16_t buffer[512];
  const std::string k = ToUtf8(key);
  if (!Storable(k)) return def;
  gchar* value = g_key_file_get_string(Store(), kGroup, k.c_str(), nullptr);
  if (!value) return def;
  glong n = 0;
  gunichar2* wide = g_utf8_to_utf16(value, -1, nullptr, &n, nullptr);
  g_free(value);
  if (!wide) return def;
  // Leaves room for the terminator. A text of 600 units is cut to 511; if unit 510 is then the
  // first half of a pair, 510 units remain.
  if (n > 511) n = 511;
  // Never cut a surrogate pair in half.
  if (n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
  std::memcpy(buffer, wide, size_t(n) * sizeof(char16_t));
  buffer[n] = 0;
  g_free(wide);
  return buffer;
}

void SetRegString(short, const char16_t* key, const char16_t* value, bool) {
  const std::string k = ToUtf8(key);
  if (Storable(k)) g_key_file_set_string(Store(), kGroup, k.c_str(), ToUtf8(value).c_str());
}

int32_t ReadRegInt(short, const char16_t* key, unsigned long def, bool) {
  const std::string k = ToUtf8(key);
  // Keeps the low 32 bits, so a default of 0xFFFFFFFF reads as -1.
  if (!Storable(k)) return int32_t(uint32_t(def));
  GError* error = nullptr;
  const gint v = g_key_file_get_integer(Store(), kGroup, k.c_str(), &error);
  // The error, not the number, tells a missing or non-numeric value from a stored 0.
  if (error) {
    g_clear_error(&error);
    return int32_t(uint32_t(def));
  }
  return int32_t(v);
}

void SetRegInt(short, const char16_t* key, unsigned long value, bool) {
  const std::string k = ToUtf8(key);
  // The same narrowing as in ReadRegInt, so a negative number passed as unsigned long comes back
  // unchanged.
  if (Storable(k)) g_key_file_set_integer(Store(), kGroup, k.c_str(), gint(int32_t(uint32_t(value))));
}

void ReadRegBytes(short, const char16_t*, void*, long*, bool) {}
void SetRegBytes(short, const char16_t*, const void*, long, bool) {}
void GetRegistryData() {}
std::u16string keyName() { return kIdentifier; }

bool Prefs_StoredValue(const char16_t* key, std::string* text) {
  const std::string k = ToUtf8(key);
  if (!Storable(k)) return false;
  gchar* v = g_key_file_get_string(Store(), kGroup, k.c_str(), nullptr);
  // A value that GLib will not give as a string is taken raw, so the key still counts as stored.
  if (!v) v = g_key_file_get_value(Store(), kGroup, k.c_str(), nullptr);
  if (!v) return false;
  if (text) *text = v;
  g_free(v);
  return true;
}

bool Prefs_Synchronise() {
  // Loading comes before writing: if nothing was read in this run, the old choices must be in
  // memory or the new file would lose them.
  GKeyFile* store = Store();
  const std::string& file = Prefs_File();
  if (file.empty()) {
    std::fprintf(stderr, "Tallowmere: the choices cannot be saved: no home folder is known\n");
    return false;
  }
  std::error_code ec;
  // A failure here does not stop the save; it surfaces when the file cannot be written, and ec
  // only adds the reason to the message.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  gsize length = 0;
  gchar* data = g_key_file_to_data(store, &length, nullptr);
  char16_t path[kMaxPathUnits];
  bool ok = File_ProgramPath(file, path, kMaxPathUnits);
  if (ok) {
    // File_SaveWhole answers null for success. A short write makes the callback return false,
    // which drops the temporary file before it replaces the old one.
    ok = File_SaveWhole(path, [&](FILE* out) {
           return length == 0 || std::fwrite(data, 1, length, out) == length;
         }) == nullptr;
  }
  g_free(data);
  if (!ok)
    std::fprintf(stderr, "Tallowmere: the choices cannot be saved in %s%s%s\n", file.c_str(),
                 ec ? ": " : "", ec ? ec.message().c_str() : "");
  return ok;
}

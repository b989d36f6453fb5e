#include "host/Launch.h"

#include <gio/gio.h>

namespace host {
namespace {

std::string TakeError(GError* e) {
  std::string text = e && e->message ? e->message : "unknown error";
  if (e) g_error_free(e);
  return text;
}

}  // namespace

std::string FileUri(const std::string& posixPath) {
  if (posixPath.empty() || posixPath[0] != '/') return "";
  gchar* uri = g_filename_to_uri(posixPath.c_str(), nullptr, nullptr);
  if (!uri) return "";
  std::string out = uri;
  g_free(uri);
  return out;
}

bool OpenWithDesktop(const std::string& uri, std::string* error) {
  GError* e = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) return true;
  const std::string why = TakeError(e);
  if (error) *error = why;
  return false;
}

bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  std::string* error) {
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  GError* e = nullptr;
  // The child is reaped by GLib (it is started through a short-lived
  // intermediate), and a program that cannot be executed is reported here.
  if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &e))
    return true;
  const std::string why = TakeError(e);
  if (error) *error = why;
  return false;
}

}  // namespace host

// The window resources: for each number (128-135) the window's class, its
// content size, title and attributes, read from "windows.tsv" of the
// resource folder.
//
//   # comment
//   ID <tab> CLASS <tab> WIDTH <tab> HEIGHT <tab> TITLE <tab> ATTRIBUTES
//
// CLASS is document, floating, modal or toolbar; ATTRIBUTES a comma list of
// close, collapse, grow, zoom, liveresize, noshadow, independent (or -).
#ifndef TALLOWMERE_PLATFORM_WINDOWRESOURCES_H
#define TALLOWMERE_PLATFORM_WINDOWRESOURCES_H

#include <map>
#include <string>

#include "host/Window.h"

struct WindowResource {
  int id = 0;
  host::WindowClass windowClass = host::WindowClass::Document;
  int width = 0;
  int height = 0;
  std::string title;
  unsigned attributes = 0;  // bits in the order of the list above
};

enum : unsigned {
  kWRClose = 1,
  kWRCollapse = 2,
  kWRGrow = 4,
  kWRZoom = 8,
  kWRLiveResize = 16,
  kWRNoShadow = 32,
  kWRIndependent = 64,
};

// Parses a table; on a bad line answers false with "FILE:LINE: what" in
// `error` and leaves `out` untouched.
bool ParseWindowResources(const std::string& text, const std::string& fileName,
                          std::map<int, WindowResource>* out, std::string* error);
// Loads a file in place of the table in use; false (with the message) when
// it cannot be read or is refused.
bool LoadWindowResources(const std::string& path, std::string* error);
// The resource of a number, or null. The first call loads the resource
// folder's table; a table that is refused is reported once (its message
// names file and line) and gives no resources.
const WindowResource* FindWindowResource(int id);

#endif

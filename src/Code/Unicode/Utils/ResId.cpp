/*
 * Finds strings and raw data by number or name. Strings are looked up by number through
 * ResStrings; other data is read from a file under the location's folder, in a subfolder for its
 * type. The current file and the saved one are shared by the whole process: while locations are
 * forced, a load makes its own location current and the release puts the earlier one back. So
 * release each successful load before starting one from another location. The String and integer
 * loaders do both steps themselves.
 */
#include "Code/Unicode/Utils/ResId.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/Error.h"
#include "Code/Unicode/Utils/ResStrings.h"

ResFileRef ResId::g_DefaultLocation = nullptr;
bool ResId::g_ForceLocation = false;
ResFileRef ResId::m_SavedLocation = nullptr;

namespace {

ResFileRef g_current = nullptr;

struct ResourceData {
  std::vector<char> bytes;
};

// The folder name of a type: its first four characters, trailing blanks
// dropped; empty when the type is shorter or is no safe folder name.
std::string TypeFolder(const String& type) {
  if (type.Length() < 4) return "";
  std::string t;
  for (uint32_t i = 0; i < 4; ++i) {
    char16_t c = type.At(i);
    if (c < 0x20 || c > 0x7E || c == '/' || c == '\\') return "";
    t.push_back(char(c));
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Tested after the blanks are gone, because two dots followed by two blanks shorten to the
  // parent folder's name.
  if (t.empty() || t == "." || t == "..") return "";
  return t;
}

// A resource name never climbs out of its folder.
bool SafeName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
         n.find('\0') == std::string::npos;
}

bool ReadWhole(const std::string& path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

ResFileRef ResFile_Application() {
  // Made once and kept for the life of the process, so CheckLocation can compare files by pointer.
  static ResFile* app = new ResFile{ResStrings_Folder()};
  return app;
}

ResFileRef ResFile_Current() { return g_current ? g_current : ResFile_Application(); }
void ResFile_UseCurrent(ResFileRef file) { g_current = file; }

// The default location is copied at construction; changing it later leaves existing ResIds as they
// were.
ResId::ResId() : m_Id(0), m_Location(g_DefaultLocation) {}
ResId::ResId(int32_t id) : m_Id(id), m_Location(g_DefaultLocation) {}
ResId::ResId(const String& name) : m_Name(name), m_Id(0), m_Location(g_DefaultLocation) {}
ResId::ResId(ResFileRef location, int32_t id) : m_Id(id), m_Location(location) {}
ResId::ResId(ResFileRef location, const String& name) : m_Name(name), m_Id(0), m_Location(location) {}
ResId::ResId(const ResId& other) = default;
ResId& ResId::operator=(const ResId& other) = default;

ResId& ResId::Location(ResFileRef location) {
  m_Location = location;
  return *this;
}

ResId& ResId::Id(int32_t id) {
  m_Id = id;
  return *this;
}

const char16_t* ResId::Name() const { return m_Name.Length() ? static_cast<const char16_t*>(m_Name) : nullptr; }

// Returns a terminated new[] buffer that the caller owns, even when the number is negative or
// unknown; the text is then empty. Only the number is used, not the name.
char16_t* ResId::GetString() const {
  std::u16string text;
  bool found = m_Id >= 0 && ResStrings_Get(unsigned(m_Id), &text);
  char16_t* out = new char16_t[text.size() + 1];
  text.copy(out, text.size());
  out[text.size()] = 0;
  if (!found || text.empty()) {
    std::u16string why = u"ResId::GetString failed to load string with ID ";
    std::string num = std::to_string(m_Id);
    why.append(num.begin(), num.end());
    Error(why.c_str());
  }
  return out;
}

void ResId::DefaultLocation(ResFileRef location) {
  g_DefaultLocation = location;
  ResFile_UseCurrent(location);
}

void ResId::ForceLocation(bool force) { g_ForceLocation = force; }

void ResId::CheckLocation() const {
  if (!g_ForceLocation || !m_Location || m_Location == ResFile_Current()) return;
  m_SavedLocation = ResFile_Current();
  ResFile_UseCurrent(m_Location);
}

// Gives the saved file only when it is already current; after switching back, or with nothing to
// undo, the result is null.
ResFileRef ResId::UnCheckLocation() const {
  if (!g_ForceLocation || !m_SavedLocation) return nullptr;
  if (m_SavedLocation != ResFile_Current()) {
    ResFile_UseCurrent(m_SavedLocation);
    return nullptr;
  }
  return m_SavedLocation;
}

// A name takes precedence over the number as the file's leaf. On success the bytes belong to
// *handle and stay valid until ReleaseResourceData.
const void* ResId::LoadResourceData(const String& type, void** handle, int* size) const {
  if (handle) *handle = nullptr;
  if (size) *size = 0;
  std::string folder = TypeFolder(type);
  if (folder.empty()) return nullptr;
  std::string leaf;
  if (m_Name.Length()) {
    std::u16string n(static_cast<const char16_t*>(m_Name), m_Name.Length());
    leaf = codepage::Encode(n.data(), n.size(), kTextEncodingUTF8);
  } else {
    leaf = std::to_string(m_Id);
  }
  if (!SafeName(leaf)) return nullptr;
  CheckLocation();
  // When forcing is on, CheckLocation has already made a non-null m_Location current; otherwise
  // the ResId's own location is read without touching the current file.
  ResFileRef file = m_Location && !g_ForceLocation ? m_Location : ResFile_Current();
  auto* data = new ResourceData;
  if (!ReadWhole(file->folder + "/" + folder + "/" + leaf, &data->bytes)) {
    delete data;
    // Callers do not release after a null result, so the switch is undone here.
    UnCheckLocation();
    return nullptr;
  }
  if (handle) *handle = data;
  if (size) *size = int(data->bytes.size());
  if (!handle) {
    // Nobody can release it: give nothing rather than leak it.
    delete data;
    UnCheckLocation();
    return nullptr;
  }
  // An empty vector may give a null data pointer, which callers take as failure; this address
  // marks a resource that exists with size 0.
  static const char kEmpty = 0;
  return data->bytes.empty() ? &kEmpty : data->bytes.data();
}

void ResId::ReleaseResourceData(void* handle) const {
  delete static_cast<ResourceData*>(handle);
  UnCheckLocation();
}

String ResId::LoadResourceAsString(const String& type) const {
  void* h = nullptr;
  int n = 0;
  const void* p = LoadResourceData(type, &h, &n);
  if (!p) return String();
  // Decoded before the release, which frees the bytes p points to.
  std::u16string text = codepage::Decode(static_cast<const char*>(p), size_t(n), kTextEncodingUTF8);
  ReleaseResourceData(h);
  return String(text.c_str(), unsigned(text.size()));
}

int16_t ResId::LoadIntResource(const String& type) const {
  void* h = nullptr;
  int n = 0;
  const unsigned char* p = static_cast<const unsigned char*>(LoadResourceData(type, &h, &n));
  if (!p) return 0;
  // High byte first: 0x01 0x02 gives 258 and 0xFF 0xFE gives -2. A missing or shorter resource
  // gives 0, the same as a stored zero.
  int16_t v = n >= 2 ? int16_t(uint16_t(p[0] << 8 | p[1])) : 0;
  ReleaseResourceData(h);
  return v;
}

int ResId::Load2IntResource(const String& type, int16_t* first, int16_t* second) const {
  void* h = nullptr;
  int n = 0;
  const unsigned char* p = static_cast<const unsigned char*>(LoadResourceData(type, &h, &n));
  if (!p) return 0;
  // Both values or neither: with fewer than four bytes the outputs keep what they held and the
  // result is 0.
  bool whole = n >= 4;
  if (whole) {
    if (first) *first = int16_t(uint16_t(p[0] << 8 | p[1]));
    if (second) *second = int16_t(uint16_t(p[2] << 8 | p[3]));
  }
  ReleaseResourceData(h);
  return whole ? 1 : 0;
}

// The String constructors that take a resource.

String::String(const ResId& id) : BasicString(MakeFromAndOwnBuffer(id.GetString())) {}

String::String(const ResId& id, const String& a1) : String(String(id).Replace(u"%1", a1)) {}

String::String(const ResId& id, const String& a1, const String& a2)
    : String(String(id).Replace(u"%1", a1).Replace(u"%2", a2)) {}

String::String(const ResId& id, const StringList& args) : String(id) {
  // Marks count from 1, so args[0] fills %1. Each pass works on the result of the one before.
  for (unsigned i = 0; i < args.Entries(); ++i) {
    std::string mark = "%" + std::to_string(i + 1);
    std::u16string m(mark.begin(), mark.end());
    *this = String(Replace(String(m.c_str()), args[i]));
  }
}

bool String::operator!=(const ResId& id) const { return *this != String(id); }

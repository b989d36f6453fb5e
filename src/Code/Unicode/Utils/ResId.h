// Resources by number (or name): string resources as String text, and other
// resources as raw data, text or 16-bit integers.
//
// A resource file is a resource folder (ResStrings.h says how the
// program's own is found). String resources always come from the program's
// strings.tsv; other resources are the files <folder>/<TYPE>/<number> (or
// <name>), the type's trailing blanks dropped, read from the ResId's
// location or, without one, from the current resource folder.
// Resource integers are big-endian.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_RESID_H
#define TALLOWMERE_CODE_UNICODE_UTILS_RESID_H

#include <cstdint>
#include <string>

#include "Code/Unicode/Utils/BasicString.h"

struct ResFile {
  std::string folder;  // POSIX path
};
typedef ResFile* ResFileRef;

// The program's resource folder (made on first use; never freed).
ResFileRef ResFile_Application();
// The file loads read from when a ResId has no location (start: the program's).
ResFileRef ResFile_Current();
void ResFile_UseCurrent(ResFileRef file);

class ResId {
 public:
  ResId();
  ResId(int32_t id);  // NOLINT: a number stands for its resource
  explicit ResId(const String& name);
  ResId(ResFileRef location, int32_t id);
  ResId(ResFileRef location, const String& name);
  ResId(const ResId& other);
  ResId& operator=(const ResId& other);

  ResFileRef Location() const { return m_Location; }
  int32_t Id() const { return m_Id; }
  ResId& Location(ResFileRef location);
  ResId& Id(int32_t id);
  // The name's text, or null (the number form) when it has no name.
  const char16_t* Name() const;

  // A new[] array (the caller's) with string resource Id(); the empty text,
  // reported through Error, when there is none or it is empty.
  char16_t* GetString() const;

  static void DefaultLocation(ResFileRef location);
  static void ForceLocation(bool force);
  void CheckLocation() const;
  ResFileRef UnCheckLocation() const;

  // The data of resource (type, Id() or Name()), held until
  // ReleaseResourceData; null for a type of fewer than four characters or a
  // missing resource.
  const void* LoadResourceData(const String& type, void** handle, int* size) const;
  void ReleaseResourceData(void* handle) const;
  String LoadResourceAsString(const String& type) const;
  int16_t LoadIntResource(const String& type) const;  // 0 when missing
  // 1 with both values set; 0 (outputs untouched) when missing or short.
  int Load2IntResource(const String& type, int16_t* first, int16_t* second) const;

  static ResFileRef g_DefaultLocation;
  static bool g_ForceLocation;
  static ResFileRef m_SavedLocation;

 private:
  String m_Name;
  int32_t m_Id;
  ResFileRef m_Location;
};

#endif

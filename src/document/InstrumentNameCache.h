// The abbreviations of the stave slots' instrument names, worked out once
// per name: instAbbr searches the instrument-name tables, and staff names,
// page borders and exports ask for the same abbreviations again and again.
// A slot's abbreviation is worked out afresh only when the slot's name has
// changed since the last request for that slot. Main thread only.
#ifndef TALLOWMERE_DOCUMENT_INSTRUMENTNAMECACHE_H
#define TALLOWMERE_DOCUMENT_INSTRUMENTNAMECACHE_H

#include <vector>

// One slot: a name and its abbreviation, each its own heap copy (null when
// the slot is empty).
class CCachedInstrumentName {
 public:
  CCachedInstrumentName() = default;
  ~CCachedInstrumentName() { DeleteNames(); }
  CCachedInstrumentName(const CCachedInstrumentName&) = delete;
  CCachedInstrumentName& operator=(const CCachedInstrumentName&) = delete;

  // True when the slot holds no name or another one.
  bool HasChanged(const char16_t* name) const;
  const char16_t* GetCachedAbbreviation() const { return m_Abbreviation; }
  // Frees what the slot holds and keeps copies of both.
  void SetNames(const char16_t* name, const char16_t* abbreviation);
  void DeleteNames();

 private:
  char16_t* m_Name = nullptr;
  char16_t* m_Abbreviation = nullptr;
};

// One slot per stave slot of the score (15).
extern std::vector<CCachedInstrumentName> g_InstrAbbrCache;

// The abbreviation of StaveInstrument[slot], owned by the cache and valid
// until the slot's name changes. A slot outside the cache gives "".
const char16_t* GetInstrumentAbbreviation(int slot);

#endif

/*
 * Keeps for each stave slot a private copy of the last instrument name seen and of its
 * abbreviation. A request compares the slot's current name with the stored one and calls instAbbr
 * only when they differ. The returned pointer belongs to the slot and dies when SetNames replaces
 * the pair.
 */
#include "document/InstrumentNameCache.h"

#include <cstring>

#include "document/InstrumentAbbr.h"
#include "document/ManuscriptStore.h"

std::vector<CCachedInstrumentName> g_InstrAbbrCache(kPageSlots);

namespace {

size_t Length(const char16_t* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

char16_t* Copy(const char16_t* s) {
  const size_t n = Length(s);
  char16_t* c = new char16_t[n + 1];
  if (n) std::memcpy(c, s, n * sizeof(char16_t));
  c[n] = 0;
  return c;
}

}  // namespace

bool CCachedInstrumentName::HasChanged(const char16_t* name) const {
  // An empty name is stored as an empty string, not null, so it too is found again.
  if (!m_Name) return true;
  const size_t n = Length(name);
  return n != Length(m_Name) || (n && std::memcmp(name, m_Name, n * sizeof(char16_t)) != 0);
}

void CCachedInstrumentName::SetNames(const char16_t* name, const char16_t* abbreviation) {
  DeleteNames();
  m_Name = Copy(name);
  m_Abbreviation = Copy(abbreviation);
}

void CCachedInstrumentName::DeleteNames() {
  delete[] m_Name;
  delete[] m_Abbreviation;
  m_Name = m_Abbreviation = nullptr;
}

const char16_t* GetInstrumentAbbreviation(int slot) {
  if (slot < 0 || size_t(slot) >= g_InstrAbbrCache.size() || slot >= kPageSlots) return u"";
  // A stored name fills all 32 units when it has no terminator.
  char16_t name[kInstrumentNameUnits + 1];
  std::memcpy(name, StaveInstrument[slot], sizeof StaveInstrument[slot]);
  name[kInstrumentNameUnits] = 0;
  CCachedInstrumentName& s = g_InstrAbbrCache[size_t(slot)];
  if (!s.HasChanged(name)) return s.GetCachedAbbreviation();
  // SetNames copies the abbreviation at once, because instAbbr's static buffer is overwritten by
  // its next call.
  s.SetNames(name, instAbbr(name));
  return s.GetCachedAbbreviation();
}

// The output stage's preparation and its writers' entries; see Outstage.h.
#include "Code/Varden/Outstage.h"

#include <cstdint>
#include <string>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Exptmidi.h"
#include "Code/Varden/Exptniff.h"
#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Timevoic.h"

namespace {

// The writers take 8-bit paths.
std::string utf8path(const char16_t* path) {
  std::string out;
  // A null path gives the same empty string as a path with no characters.
  for (const char16_t* p = path; p != nullptr && *p; ++p) {
    uint32_t c = *p;
    // A high surrogate followed by a low one becomes a single code point, and the extra ++p steps
    // over the second unit: D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. Reading p[1]
    // stays inside the string because *p is not the terminator.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
    // The lead byte carries the top bits and each later byte six more: 0xE9 becomes C3 A9.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace

const char* preparescoreforsdkoutput(MScriptScore* score, int* changed) {
  int added = 0;
  const char* tag = mscrutil_rationalisescore(score, &added);
  // Stored before the tag is tested, so the caller gets the value when rationalising fails too.
  if (changed != nullptr) *changed = added;
  if (tag != nullptr) return tag;
  timevoic_doscore(score, config_lookfortriplets() ? 1 : 0);
  attach_all(score);
  exptutil_augmentscore(score);
  return nullptr;
}

const char* mscrptio_outputscore(MScriptScore* score, const char16_t* path) {
  // The const char* argument selects the 8-bit overload, so this doesn't call itself. The
  // temporary string lives until that call returns.
  return mscrptio_outputscore(score, utf8path(path).c_str());
}
const char* exptMIDI_mscripttofile(MScriptScore* score, const char16_t* path, int playback, void* extra) {
  // The cast is unchecked: extra must really point to an exptmidi_barplace or be null.
  return exptMIDI_mscripttofile(score, utf8path(path).c_str(), playback, static_cast<const exptmidi_barplace*>(extra));
}
const char* exptMXML_mscripttofile(MScriptScore* score, const char16_t* path) {
  return exptmxml_mscripttofile(score, utf8path(path).c_str(), EXPTMXML_10);
}
const char* exptMXML11_mscripttofile(MScriptScore* score, const char16_t* path) {
  return exptmxml_mscripttofile(score, utf8path(path).c_str(), EXPTMXML_11);
}
const char* exptNIFFg_mscripttofile(MScriptScore* score, const char16_t* path) {
  return exptNIFFg_mscripttofile(score, utf8path(path).c_str());
}

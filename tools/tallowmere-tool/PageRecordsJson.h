// Page records in the JSON form of `build-page` and `text-types`: every
// record's fields by their record names (attached items in "items", texts in
// "text" as UTF-8, stem lengths and offsets in "tailLen" and "tailX"),
// absent fields 0. A text's "flags" carries the engine mark (2).
#ifndef TALLOWMERE_TOOLS_TALLOWMERE_TOOL_PAGERECORDSJSON_H
#define TALLOWMERE_TOOLS_TALLOWMERE_TOOL_PAGERECORDSJSON_H

#include "document/pagebuild/TextRecords.h"
#include "pagegen/lib/Json.h"
#include "reading/PageRecords.h"

namespace pagejson {

using pagegen::JsonValue;

int I(const JsonValue& v, const char* key);
template <typename T>
T Small(const JsonValue& v, const char* key) {
  return static_cast<T>(I(v, key));
}

void ReadItems(const JsonValue& v, appenditure* items, int16_t* count);
void ReadStave(const JsonValue& v, stave* st);
void ReadSymbol(const JsonValue& v, symbol* s);
void ReadNote(const JsonValue& v, note* n);
// Texts longer than the record holds are cut.
void ReadShortText(const JsonValue& v, text16* t);
void ReadLongText(const JsonValue& v, text256* t);
void ReadSlur(const JsonValue& v, slurtie* s);
void ReadHairpin(const JsonValue& v, hairpin* h);
// One system's "symbols", "notes", "slurs" and "hairpins" into the arrays,
// which are emptied first. False, with nothing read, when the system has
// more records than a page holds.
bool ReadGroupRecords(const JsonValue& group, PageArrays* arrays);

}  // namespace pagejson

#endif

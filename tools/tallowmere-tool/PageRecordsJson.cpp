/*
 * Fills the program's page records from parsed JSON, field by field under the record's own names.
 * ReadGroupRecords is the way in for a whole system: it checks the sizes, empties the arrays and
 * passes each entry to the reader for its kind. Symbols and notes share ReadItems for their
 * attached items, and the two text sizes share one template. Numbers are narrowed by a plain cast
 * without a range check, so the JSON has to hold values that fit the fields.
 */
#include "PageRecordsJson.h"

#include <algorithm>
#include <string>

namespace pagejson {

// A missing key gives 0 and a fraction is cut towards zero. Small builds on this and narrows the
// result further.
int I(const JsonValue& v, const char* key) { return int(v.num(key, 0)); }

// Items beyond kAttachedItems are dropped without an error. Slots after the last item read are
// left as they were, so *count, not the array's contents, says what is valid.
void ReadItems(const JsonValue& v, appenditure* items, int16_t* count) {
  const auto& list = v["items"].items;
  int n = 0;
  for (const JsonValue& it : list) {
    if (n >= kAttachedItems) break;
    appenditure& a = items[n++];
    a.x1 = Small<int16_t>(it, "x1"), a.x2 = Small<int16_t>(it, "x2");
    a.y1 = Small<int16_t>(it, "y1"), a.y2 = Small<int16_t>(it, "y2");
    a.code = Small<int16_t>(it, "code");
    a.dubiousness = Small<int16_t>(it, "dubiousness");
    a.stave = Small<int16_t>(it, "stave");
    a.value = int32_t(it.num("value", 0));
  }
  *count = int16_t(n);
}

// Sets every field it handles, but some get a default other than 0 when absent, so a short
// description of a level stave is enough.
void ReadStave(const JsonValue& v, stave* st) {
  st->xst = Small<int16_t>(v, "xst"), st->xen = Small<int16_t>(v, "xen");
  st->y1 = Small<int16_t>(v, "y1"), st->y2 = Small<int16_t>(v, "y2");
  st->nlines = Small<int16_t>(v, "nlines"), st->thick = Small<int16_t>(v, "thick");
  st->slope = Small<int16_t>(v, "slope"), st->group = Small<int16_t>(v, "group");
  st->ingroup = Small<int16_t>(v, "ingroup"), st->xmid = Small<int16_t>(v, "xmid");
  st->ymid = Small<int16_t>(v, "ymid"), st->yend = Small<int16_t>(v, "yend");
  st->kind = Small<uint16_t>(v, "kind");
  st->gap1 = v.num("gap1", 0);
  // An absent split is -1, not 0, since 0 could be taken for a real column.
  st->splitxen = v.has("splitxen") ? Small<int16_t>(v, "splitxen") : -1;
  st->splitxst = v.has("splitxst") ? Small<int16_t>(v, "splitxst") : -1;
  // These defaults use the ends and y1 read above, so they have to come after them. With xst 100
  // and xen 2301 the middle is 2401 / 2 = 1200; the sum is made in int and cannot overflow the
  // 16-bit fields. Without heights of its own the stave is level at y1.
  if (!v.has("xmid")) st->xmid = int16_t((st->xst + st->xen) / 2);
  if (!v.has("ymid")) st->ymid = st->y1;
  if (!v.has("yend")) st->yend = st->y1;
}

// Does not clear the record first: fields without a key here keep what they held. ReadGroupRecords
// therefore assigns a fresh symbol before the call, and other callers need to do the same.
void ReadSymbol(const JsonValue& v, symbol* s) {
  s->code = Small<int16_t>(v, "code");
  s->value = int32_t(v.num("value", 0));
  s->topPos = Small<int16_t>(v, "topPos"), s->bottomPos = Small<int16_t>(v, "bottomPos");
  s->x1 = Small<int16_t>(v, "x1"), s->x2 = Small<int16_t>(v, "x2");
  s->dubiousness = Small<int16_t>(v, "dubiousness");
  s->itemFlag = Small<uint8_t>(v, "itemFlag");
  s->stave = Small<int16_t>(v, "stave");
  s->certainty = Small<int16_t>(v, "certainty");
  s->ownBonus = Small<int16_t>(v, "ownBonus");
  s->refY = Small<int16_t>(v, "refY"), s->gap = Small<int16_t>(v, "gap");
  ReadItems(v, s->items, &s->itemCount);
}

// As with ReadSymbol, the caller supplies a fresh note, because some fields are set conditionally
// or not at all.
void ReadNote(const JsonValue& v, note* n) {
  n->x1 = Small<int16_t>(v, "x1"), n->x2 = Small<int16_t>(v, "x2");
  n->y1 = Small<int16_t>(v, "y1"), n->y2 = Small<int16_t>(v, "y2");
  n->beamTop = Small<int16_t>(v, "beamTop"), n->beamBottom = Small<int16_t>(v, "beamBottom");
  n->pos = Small<int16_t>(v, "pos");
  // An absent type becomes 5, unlike the other fields, whose default is 0.
  n->type = int32_t(v.num("type", 5));
  n->dots = Small<int16_t>(v, "dots");
  n->dodgy = Small<int16_t>(v, "dodgy");
  n->stave = Small<int16_t>(v, "stave");
  n->certainty = Small<int16_t>(v, "certainty");
  n->bonus = Small<int16_t>(v, "bonus");
  n->gap = Small<int16_t>(v, "gap");
  n->tailDown = Small<uint8_t>(v, "tailDown"), n->tailRight = Small<uint8_t>(v, "tailRight");
  n->beamed = Small<uint8_t>(v, "beamed"), n->beamRight = Small<uint8_t>(v, "beamRight");
  const auto& len = v["tailLen"].items;
  const auto& off = v["tailX"].items;
  // The record has four stem slots. Shorter lists leave the remaining slots as they were, longer
  // ones are cut, and an offset goes into the first element of its tailX pair.
  for (size_t k = 0; k < 4; ++k) {
    if (k < len.size()) n->tailLen[k] = int16_t(len[k].number);
    if (k < off.size()) n->tailX[k][0] = uint8_t(off[k].number);
  }
  n->voice = Small<int8_t>(v, "voice");
  n->fret = Small<uint8_t>(v, "fret");
  n->small = Small<uint8_t>(v, "small");
  n->crossHead = Small<uint8_t>(v, "crossHead");
  n->tupletCount = Small<uint8_t>(v, "tupletCount");
  n->tupletNormal = Small<uint8_t>(v, "tupletNormal");
  n->tupletId = Small<uint8_t>(v, "tupletId");
  n->groupId = Small<int16_t>(v, "groupId");
  ReadItems(v, n->items, &n->nItems);
}

namespace {

// One body for both text records: the capacity N is worked out from the record's own array, so a
// change of its size needs no change here.
template <typename T>
void ReadText(const JsonValue& v, T* t) {
  constexpr size_t N = sizeof(t->text) / sizeof(t->text[0]);
  const std::string& utf8 = v["text"].text;
  // UTF-8 to UTF-16, enough for the Latin texts of a page.
  std::u16string s;
  for (size_t i = 0; i < utf8.size();) {
    unsigned c = uint8_t(utf8[i]);
    // The lead byte tells how many bytes follow and which of its bits belong to the character. For
    // C3 A9, one byte follows, C3 leaves 3, and 3 * 64 + 29 hex gives E9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    // The second condition stops at the end of the string when a sequence is cut short.
    for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
      c = (c << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
    i += size_t(extra) + 1;
    // A character beyond FFFF would need two UTF-16 units; it is replaced by the single unit FFFD.
    s += c > 0xFFFF ? char16_t(0xFFFD) : char16_t(c);
  }
  // One unit is kept back for the closing zero, so a text of N units or more loses its end.
  const size_t n = std::min(s.size(), N - 1);
  std::copy(s.begin(), s.begin() + long(n), t->text);
  t->text[n] = 0;
  t->type = Small<uint16_t>(v, "type");
  t->left = Small<int16_t>(v, "left"), t->top = Small<int16_t>(v, "top");
  t->right = Small<int16_t>(v, "right"), t->bottom = Small<int16_t>(v, "bottom");
  t->baseline = Small<int16_t>(v, "baseline");
  t->edgeDistance = Small<int16_t>(v, "edgeDistance");
  t->flags = Small<uint8_t>(v, "flags");
  t->extra = Small<int16_t>(v, "extra");
}

}  // namespace

void ReadShortText(const JsonValue& v, text16* t) { ReadText(v, t); }
void ReadLongText(const JsonValue& v, text256* t) { ReadText(v, t); }

// Clears the record itself, unlike ReadSymbol and ReadNote, so ReadGroupRecords can pass a used
// slot.
void ReadSlur(const JsonValue& v, slurtie* s) {
  *s = slurtie();
  s->x1 = Small<int16_t>(v, "x1"), s->y1 = Small<int16_t>(v, "y1");
  s->x2 = Small<int16_t>(v, "x2"), s->y2 = Small<int16_t>(v, "y2");
  s->centre = Small<uint8_t>(v, "centre"), s->height = Small<uint8_t>(v, "height");
}

// Fields without a key here, such as stavemid and spread, keep the values of a fresh hairpin.
void ReadHairpin(const JsonValue& v, hairpin* h) {
  *h = hairpin();
  h->x1 = Small<int16_t>(v, "x1"), h->y1 = Small<int16_t>(v, "y1");
  h->x2 = Small<int16_t>(v, "x2"), h->y2 = Small<int16_t>(v, "y2");
  h->flags = Small<uint8_t>(v, "flags");
}

bool ReadGroupRecords(const JsonValue& group, PageArrays* arrays) {
  const auto& symbols = group["symbols"].items;
  const auto& notes = group["notes"].items;
  const auto& slurs = group["slurs"].items;
  const auto& hairpins = group["hairpins"].items;
  // All four sizes are tested before anything is changed, so a refused group leaves the arrays
  // with their former contents. It also means that the loops below need no bounds checks.
  if (symbols.size() > size_t(kSymbolLimit) || notes.size() > size_t(kNoteLimit) ||
      slurs.size() > size_t(kSlurCapacity) || hairpins.size() > size_t(kHairpinCapacity))
    return false;
  // Only the counts are reset; old records stay in memory and are replaced one by one as slots are
  // used.
  arrays->symbolCount = arrays->noteCount = arrays->slurCount = arrays->hairpinCount = 0;
  for (const JsonValue& v : symbols) {
    arrays->symbols[arrays->symbolCount] = symbol();
    ReadSymbol(v, &arrays->symbols[arrays->symbolCount++]);
  }
  for (const JsonValue& v : notes) {
    arrays->notes[arrays->noteCount] = note();
    ReadNote(v, &arrays->notes[arrays->noteCount++]);
  }
  for (const JsonValue& v : slurs) ReadSlur(v, &arrays->slurs[arrays->slurCount++]);
  for (const JsonValue& v : hairpins) ReadHairpin(v, &arrays->hairpins[arrays->hairpinCount++]);
  return true;
}

}  // namespace pagejson

/*
 * Loads a JSON manifest of music symbols, confusers and neighbour rows and holds it to the limits
 * of the binary layout it describes. ReadManifest fills a local Manifest through the small
 * readers, passes it to CheckManifest, and copies it to the caller only when everything succeeded,
 * so a failure leaves the caller's manifest as it was. The readers test the form of single
 * entries; ranges and the links between symbols and rows are tested afterwards, once everything is
 * loaded. A failing step returns false with its reason in *error.
 */
#include <set>

#include "OmrData.h"
#include "pagegen/lib/Json.h"

namespace omrdata {

namespace {

using pagegen::JsonValue;

// The int conversion cuts toward zero, so 7.9 is read as 7.
std::vector<int> Ints(const JsonValue& v) {
  std::vector<int> out;
  for (const JsonValue& i : v.items) out.push_back(int(i.number));
  return out;
}

// The fallback covers only an absent key; an explicit 0 is kept as 0.
int IntOr(const JsonValue& v, const std::string& key, int fallback) {
  return v.has(key) ? int(v[key].number) : fallback;
}

bool ReadSymbol(const JsonValue& j, bool confuser, SymbolSpec* s, std::string* error) {
  s->name = j["name"].text;
  // A symbol without a code gets -1, which CheckManifest refuses. Confusers all get 0, and
  // CheckManifest never walks their list, so the shared 0 does not count as a duplicate.
  s->code = confuser ? 0 : IntOr(j, "code", -1);
  s->glyph = j["glyph"].text;
  s->small = j["section"].text == "8x8";
  if (j.has("section") && j["section"].text != "8x8" && j["section"].text != "8x16") {
    *error = s->name + ": the section is 8x8 or 8x16";
    return false;
  }
  if (j.has("anchor")) s->anchor = j["anchor"].text;
  // This also tests the anchor a new SymbolSpec starts with when the key is absent, so that
  // default has to be one of the four names too.
  if (s->anchor != "origin" && s->anchor != "top" && s->anchor != "bottom" && s->anchor != "centre") {
    *error = s->name + ": the anchor is origin, top, bottom or centre";
    return false;
  }
  // A "places" list wins over a single "place"; with neither, the symbol has the one place 8.
  s->places = j.has("places") ? Ints(j["places"]) : std::vector<int>{IntOr(j, "place", 8)};
  s->scale = j.num("scale", 1);
  s->skip = j["skip"].boolean;
  s->shortFlag = j["short"].boolean;
  s->bonus = IntOr(j, "bonus", 0);
  s->leftRow = IntOr(j, "left", 0);
  s->rightRow = IntOr(j, "right", 0);
  // -1 stands for "not given" here and in the extension; CheckManifest tests only their upper
  // limits, so it passes.
  s->trim = IntOr(j, "trim", -1);
  s->extension = IntOr(j, "extension", -1);
  s->doubleWidth = j["double_width"].boolean;
  s->stem = j["stem"].text;
  s->beam = j["beam"].boolean;
  if (j.has("extent")) {
    const std::vector<int> e = Ints(j["extent"]);
    if (e.size() != 2) {
      *error = s->name + ": the extent is [top, bottom]";
      return false;
    }
    s->top = e[0];
    s->bottom = e[1];
  }
  if (j.has("parts")) {
    for (const JsonValue& p : j["parts"].items) {
      PartSpec ps;
      ps.band = IntOr(p, "band", 4);
      // The class follows the band unless it is given: a part with only band 6 gets class 6 and
      // weight 4.
      ps.positionClass = IntOr(p, "class", ps.band);
      ps.weight = IntOr(p, "weight", 4);
      s->parts.push_back(ps);
    }
  } else {
    PartSpec ps;
    // Without a band, a symbol drawn at several places has its window start
    // at each place.
    ps.band = IntOr(j, "band", s->places.size() > 1 ? -1 : s->places[0]);
    // With places [6, 8] and neither band nor class, both become -1. CheckManifest accepts band -1
    // but no negative class, so such a symbol must state its class.
    ps.positionClass = IntOr(j, "class", ps.band);
    ps.weight = IntOr(j, "weight", 4);
    s->parts.push_back(ps);
  }
  if (s->glyph.empty() && !s->beam) {
    *error = s->name + ": no glyph";
    return false;
  }
  return true;
}

bool ReadRows(const JsonValue& j, std::map<int, std::vector<std::vector<int>>>* out, std::string* error) {
  for (const auto& kv : j.members) {
    // A key that does not start with a number becomes row 0, which CheckManifest refuses.
    const int row = std::atoi(kv.first.c_str());
    // The row is created even when its list is empty, so a symbol may refer to a row without
    // entries.
    std::vector<std::vector<int>>& entries = (*out)[row];
    for (const JsonValue& e : kv.second.items) {
      std::vector<int> t = Ints(e);
      // CheckManifest indexes the id of each entry without testing the length, and relies on this
      // check.
      if (t.size() != 3) {
        *error = "neighbour row " + kv.first + ": each entry is [id, distance, bonus]";
        return false;
      }
      entries.push_back(t);
    }
  }
  return true;
}

}  // namespace

bool ReadManifest(const std::string& path, Manifest* out, std::string* error) {
  JsonValue j;
  if (!pagegen::ReadJsonFile(path, &j, error)) return false;
  Manifest m;
  m.font = j["font"].text;
  m.trainSpaces = Ints(j["train_spaces"]);
  m.heldoutSpaces = Ints(j["heldout_spaces"]);
  m.groups8x16 = IntOr(j, "groups_8x16", 64);
  m.groups8x8 = IntOr(j, "groups_8x8", 24);
  m.group0 = IntOr(j, "group0", 2);
  if (j.has("tune_seeds"))
    for (int seed : Ints(j["tune_seeds"])) m.tuneSeeds.push_back(uint64_t(seed));
  if (j.has("tune_dpi")) m.tuneDpis = Ints(j["tune_dpi"]);
  m.tuneRounds = IntOr(j, "tune_rounds", 2);
  m.tuneTries = IntOr(j, "tune_tries", 3);
  for (const JsonValue& s : j["symbols"].items) {
    SymbolSpec spec;
    if (!ReadSymbol(s, false, &spec, error)) return false;
    m.symbols.push_back(spec);
  }
  for (const JsonValue& s : j["confusers"].items) {
    SymbolSpec spec;
    if (!ReadSymbol(s, true, &spec, error)) return false;
    m.confusers.push_back(spec);
  }
  if (!ReadRows(j["left_rows"], &m.leftRows, error) || !ReadRows(j["right_rows"], &m.rightRows, error)) return false;
  if (!CheckManifest(&m, error)) return false;
  *out = m;
  return true;
}

// Stops at the first broken rule, but also edits the manifest: symbols the finders never compare
// are taken out, each with a warning.
bool CheckManifest(Manifest* m, std::string* error) {
  auto refuse = [&](const std::string& rule, const std::string& what) {
    *error = "layout rule broken (" + rule + "): " + what;
    return false;
  };
  if (m->font.empty()) return refuse("a font is named", "no font");
  if (m->trainSpaces.empty()) return refuse("training spaces are given", "no training spaces");
  // The limits work out to spacings 4 to 115: 115 gives 230 + 1 + 23 = 254, while 116 gives 232 +
  // 1 + 23 = 256 and is refused. The held-out list may be empty.
  for (const std::vector<int>* list : {&m->trainSpaces, &m->heldoutSpaces})
    for (int s : *list) {
      // The big-symbol window is 2 spaces (plus the finder's shift) each way.
      if (s < 4 || 2 * s + 1 + s / 5 > 255)
        return refuse("windows are 1 to 255 pixels", "spacing " + std::to_string(s) + " gives a window above 255 px");
    }
  if (m->groups8x16 < 2 || m->groups8x16 > 8191 / 8) return refuse("8x16 group cap", "bad groups_8x16");
  // At eight records a group, records 0-47 fill six groups, so seven is the least that leaves room
  // from record 48.
  if (m->groups8x8 < 7 || m->groups8x8 > 8191 / 8)
    return refuse("8x8 records 0-47 are key signatures, accidentals from record 48", "groups_8x8 must leave room after six key-signature groups");
  if (m->group0 != 2 && m->group0 != 8)
    return refuse("8x16 record 2 is a clef header", "group0 must be clef 2 or 8");
  std::vector<SymbolSpec> kept;
  std::set<int> codes;
  bool group0Found = false;
  for (const SymbolSpec& s : m->symbols) {
    const std::string who = s.name + " (code " + std::to_string(s.code) + ")";
    if (s.code < 0 || s.code > 255) return refuse("codes are 0 to 255", who);
    // The set is shared by both sections and filled before uncompared codes are dropped, so a
    // dropped entry still claims its code.
    if (!codes.insert(s.code).second) return refuse("one entry a code", who + " appears twice");
    if (s.parts.empty() || s.parts.size() > 4) return refuse("1 to 4 parts a code", who);
    for (size_t p = 0; p < s.parts.size(); ++p) {
      const PartSpec& ps = s.parts[p];
      if (ps.positionClass < 0 || ps.positionClass > 15) return refuse("position class 0-15", who);
      if (ps.weight < 0 || ps.weight > 7) return refuse("part weight 0-7", who);
      if (ps.band < -1 || ps.band > 13 || (ps.band < 0 && ps.positionClass < 0))
        return refuse("bands 0-13", who);
    }
    // An even value up to 14 fits bits 1-3 as it stands: 6 is binary 0110, while 7 would also set
    // bit 0.
    if (s.bonus < 0 || s.bonus > 14 || (s.bonus & 1)) return refuse("own bonus is even, 0-14 (header byte 5 bits 1-3)", who);
    if (s.trim > 7 || s.extension > 3) return refuse("trim 0-7, extension 0-3 eighths", who);
    if (s.top > 15 || s.bottom > 15) return refuse("byte 4 positions 0-15", who);
    if (s.leftRow < 0 || s.leftRow > 128 || s.rightRow < 0 || s.rightRow > 128)
      return refuse("neighbour rows 0-128", who);
    // Header byte 6 is also the comparison kernel's control byte: its low
    // bits would set margins, so a row must leave them clear.
    if (s.leftRow & 15)
      return refuse("a left-neighbour row is also the kernel's control byte; its low four bits set margins",
                    who + " uses row " + std::to_string(s.leftRow));
    // Row 0 means no row. With the checks above, a left row can only be a multiple of 16 from 16
    // to 128, while a right row may be any number from 1 to 128.
    if (s.leftRow && !m->leftRows.count(s.leftRow)) return refuse("neighbour rows exist", who + ": no left row");
    if (s.rightRow && !m->rightRows.count(s.rightRow)) return refuse("neighbour rows exist", who + ": no right row");
    bool compared = true;
    if (s.small) {
      // Codes 0, 16, 17 and 128 to 130 stay in the 8x8 section.
      if (s.code != 16 && s.code != 17 && (s.code < 128 || s.code > 130) && s.code != 0) compared = false;
    } else {
      if (s.code > 127) return refuse("8x16 codes are at most 127 (the code byte is sign-extended)", who);
      if (s.code == 16 || s.code == 17) return refuse("key signatures 16 and 17 belong in the 8x8 section", who);
      // Codes 2 and 8 are exempt, so the clef that group0 names is never dropped here.
      if ((s.code >= 48 && s.code <= 57) || s.code == 42 || (s.code >= 1 && s.code <= 15 && s.code != 2 && s.code != 8) ||
          (s.code >= 80 && s.code <= 87 && s.code != 81 && s.code != 87))
        compared = false;
    }
    if (!compared) {
      m->warnings.push_back(who + ": the finders never compare this code; left out");
      continue;
    }
    if (!s.small && s.code == m->group0) group0Found = true;
    kept.push_back(s);
  }
  if (!group0Found) return refuse("8x16 record 2 is a clef header", "the group-0 clef has no entry");
  m->symbols = kept;
  for (const auto* rows : {&m->leftRows, &m->rightRows})
    for (const auto& kv : *rows) {
      if (kv.first < 1 || kv.first > 128) return refuse("neighbour rows 1-128", "row " + std::to_string(kv.first));
      // The closing id 0 takes one more place after the 31 entries, which is also why 0 is refused
      // as a neighbour id below.
      if (kv.second.size() > 31) return refuse("a row holds at most 31 entries and ends at id 0", "row " + std::to_string(kv.first));
      for (const std::vector<int>& e : kv.second)
        if (e[0] <= 0 || e[0] > 255) return refuse("neighbour ids are codes 1-255", "row " + std::to_string(kv.first));
    }
  return true;
}

}  // namespace omrdata

// tallowmere-tool text-types RECORDS.json: types a page's texts as the
// reading task does, system by system from the top, against each system's
// notes, symbols, slurs and hairpins.
//
// RECORDS.json is the page-records form of build-page: {"dpi","width",
// "staves":[...],"groups":[{"symbols","notes","slurs","hairpins"}, one a
// system],"shortTexts":[...],"longTexts":[...]}; "width" is the page
// image's width in pixels.
//
// Prints {"texts":[{"i","long","type","text"}...] (every text, short texts
// first, with its final type and text), "attachments":[{"owner","group",
// "index","kind","ref"}...] (the text items on the notes and symbols each
// system is left with: owner "note" or "symbol", index in the system's
// array after typing), "notes":count (notes left over all systems)}.
#include <string>
#include <vector>

#include "PageRecordsJson.h"
#include "ToolCommand.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/TextClassify.h"

namespace {

using pagegen::JsonValue;
using namespace pagejson;

const char kUsage[] = "text-types RECORDS.json";

// A JSON array built one object at a time.
struct JsonList {
  std::string body;
  void Add(const tool::Json& item) { body += (body.empty() ? "" : ",") + item.Text(); }
  std::string Text() const { return "[" + body + "]"; }
};

// Item kinds that name a text: 16 to 31 and the floating symbols.
bool TextKind(int code) { return (code >= 16 && code <= 31) || (code >= 208 && code <= 215); }

void Attachments(JsonList* out, const char* owner, int group, int index, const appenditure* items,
                 int count) {
  for (int k = 0; k < count; ++k) {
    if (!TextKind(items[k].code)) continue;
    out->Add(tool::Json()
                 .Str("owner", owner)
                 .Int("group", group)
                 .Int("index", index)
                 .Int("kind", items[k].code)
                 .Int("ref", items[k].value));
  }
}

int TextTypes(const tool::Args& args) {
  if (args.size() != 1) return tool::ToolUsage("RECORDS.json is needed");
  JsonValue doc;
  std::string error;
  if (!pagegen::ReadJsonFile(args[0], &doc, &error)) return tool::ToolFail(error);
  const auto& staveList = doc["staves"].items;
  const auto& groups = doc["groups"].items;
  if (int(staveList.size()) > kPageStaves) return tool::ToolFail("a page holds at most 13 staves");
  const int dpi = I(doc, "dpi");
  if (dpi <= 0) return tool::ToolFail("the page has no resolution: \"dpi\" must be above 0");
  const auto& shortList = doc["shortTexts"].items;
  const auto& longList = doc["longTexts"].items;
  if (shortList.size() > size_t(kShortTextCapacity) || longList.size() > size_t(kLongTextCapacity))
    return tool::ToolFail("more texts than a page holds");

  // The word lists the program loads at start-up: tempo, technique and
  // expression words are typed against them.
  LoadDirectionWordsAtStartup();

  stave staves[kPageStaves] = {};
  int staveCount = 0;
  for (const JsonValue& v : staveList) ReadStave(v, &staves[staveCount++]);
  readScan = readscanattr();
  readScan.dpi = dpi;
  readScan.nStaves = staveCount;
  readScanImage.imageInfo.width = I(doc, "width");

  std::vector<text16> shorts(kShortTextCapacity);
  std::vector<text256> longs(kLongTextCapacity);
  int shortCount = 0, longCount = 0;
  for (const JsonValue& t : shortList) ReadShortText(t, &shorts[size_t(shortCount++)]);
  for (const JsonValue& t : longList) ReadLongText(t, &longs[size_t(longCount++)]);

  PageArrays arrays;
  if (!AllocatePageArrays(&arrays)) return tool::ToolFail("no memory for the page's records");
  JsonList attachments;
  int notesLeft = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const JsonValue& group = groups[gi];
    int first = -1;
    for (int s = 0; s < staveCount && first < 0; ++s)
      if (staves[s].group == int(gi)) first = s;
    if (first < 0) continue;
    if (!ReadGroupRecords(group, &arrays)) {
      FreePageArrays(&arrays);
      return tool::ToolFail("system " + std::to_string(gi) + " has more records than a page holds");
    }
    findTextTypes(shorts.data(), &shortCount, longs.data(), &longCount, staves, &staveCount, arrays.notes,
                  &arrays.noteCount, first, arrays.symbols, &arrays.symbolCount, arrays.slurs, &arrays.slurCount,
                  arrays.hairpins, &arrays.hairpinCount);
    for (int i = 0; i < arrays.noteCount; ++i)
      Attachments(&attachments, "note", int(gi), i, arrays.notes[i].items, arrays.notes[i].nItems);
    for (int i = 0; i < arrays.symbolCount; ++i)
      Attachments(&attachments, "symbol", int(gi), i, arrays.symbols[i].items, arrays.symbols[i].itemCount);
    notesLeft += arrays.noteCount;
  }
  FreePageArrays(&arrays);

  JsonList texts;
  for (int i = 0; i < shortCount; ++i)
    texts.Add(tool::Json().Int("i", i).Bool("long", false).Int("type", shorts[size_t(i)].type).Str(
        "text", tool::Utf8Text(shorts[size_t(i)].text, 16)));
  for (int i = 0; i < longCount; ++i)
    texts.Add(tool::Json().Int("i", i).Bool("long", true).Int("type", longs[size_t(i)].type).Str(
        "text", tool::Utf8Text(longs[size_t(i)].text, 160)));
  tool::Json().Raw("texts", texts.Text()).Raw("attachments", attachments.Text()).Int("notes", notesLeft).Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("text-types", kUsage, TextTypes);

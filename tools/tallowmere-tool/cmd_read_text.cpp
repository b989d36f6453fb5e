// read-text IMAGE: reads a page image as the program does and prints the
// page's text records after they were typed:
//   {"ok":true,"dpi","texts":[{"text","type","box":[l,t,r,b],"baseline",
//    "owner":{"stave","box"} or null}...]}
// in page pixels (right and bottom excluded). Each stave group's texts are
// taken just before the group is written as items (the page builder then
// marks what it used); a text no group typed is printed as the hand-over
// left it (type 0). "owner" is the note or symbol the text hangs on, with
// its page stave. Style codes lead a text as "\u000d" (bold) and "\u000f"
// (italic).
#include <cstdio>
#include <map>
#include <string>

#include "Code/Unicode/Utils/CodePages.h"
#include "ReadSession.h"
#include "ToolCommand.h"
#include "document/PageRecord.h"
#include "pagetext/TextReading.h"
#include "pagetext/TextTypes.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"

namespace tool {
namespace {

const char kUsage[] = "read-text IMAGE";

struct Seen {
  std::string json;  // all but the owner
  int type = 0;
  std::string owner = "null";
};
std::map<int, Seen> g_texts;  // by text reference

std::string Box(int l, int t, int r, int b) {
  return "[" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b) + "]";
}

template <typename T>
std::string TextJson(const T& t, int units) {
  size_t n = 0;
  while (n < size_t(units) && t.text[n] != 0) ++n;
  const std::string text = codepage::Encode(t.text, n, kTextEncodingUTF8, '?', nullptr);
  return Json()
      .Str("text", text)
      .Int("type", t.type)
      .Raw("box", Box(t.left, t.top, t.right, t.bottom))
      .Int("baseline", t.baseline)
      .Text();
}

// The note or symbol of the group holding reference `ref`.
std::string OwnerOf(int ref, const stave* staves, int n, const PageArrays& a, int first) {
  auto pageStave = [&](int k) {
    for (int i = first; i < n && staves[i].group == staves[first].group; ++i)
      if (staves[i].ingroup == k + 1) return i;
    return -1;
  };
  for (int j = 0; j < a.noteCount; ++j) {
    const note& nt = a.notes[j];
    for (int k = 0; k < nt.nItems && k < kAttachedItems; ++k)
      if (nt.items[k].code >= 16 && nt.items[k].code <= 31 && nt.items[k].value == ref)
        return Json().Int("stave", pageStave(nt.stave)).Raw("box", Box(nt.x1, nt.y1, nt.x2 + 1, nt.y2 + 1)).Text();
  }
  for (int j = 0; j < a.symbolCount; ++j) {
    const symbol& s = a.symbols[j];
    for (int k = 0; k < s.itemCount && k < kAttachedItems; ++k)
      if (s.items[k].value == ref && ((s.items[k].code >= 16 && s.items[k].code <= 31) || s.items[k].code >= 208))
        return Json().Int("stave", pageStave(s.stave)).Raw("box", Box(s.x1, 0, s.x2 + 1, 0)).Text();
  }
  return "null";
}

void Take(const stave* staves, int n, const PageArrays& a, int first) {
  const TextsBeingRead& t = g_TextsBeingRead;
  if (t.shorts == nullptr || t.longs == nullptr) return;
  auto take = [&](auto* texts, int count, int units, int base) {
    for (int i = 0; i < count; ++i) {
      const auto& r = texts[i];
      Seen& seen = g_texts[base + i];
      if (r.type == kTextUsed && !seen.json.empty()) continue;  // used by an earlier group
      if (r.type == kTextUsed && seen.json.empty()) {
        seen.json = TextJson(r, units);
        seen.type = r.type;
        continue;
      }
      seen.json = TextJson(r, units);
      seen.type = r.type;
      const std::string owner = OwnerOf(base + i, staves, n, a, first);
      if (owner != "null") seen.owner = owner;
    }
  };
  take(t.shorts, *t.shortCount, kShortTextUnits, 0);
  take(t.longs, *t.longCount, kLongTextUnits, kLongTextBase);
}

bool Watch(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first) {
  if (std::string(stage) == "group") Take(staves, n, arrays, first);
  return false;
}

int ReadText(const Args& args) {
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) return ToolUsage(std::string("usage: ") + kUsage);
  ShowHandwrittenWarning = false;
  ReadSession read;
  std::string error;
  if (!read.Open({args[0]}, "/tmp/unused.opt", &error)) return ToolFail(error);
  g_texts.clear();
  g_TextsBeingRead = TextsBeingRead{};
  g_ReadWatch = Watch;
  read.ReadAll();
  g_ReadWatch = nullptr;
  g_TextsBeingRead = TextsBeingRead{};
  const std::string status = read.outcomes.empty() ? "nothing" : read.outcomes.back().status;
  if (status != "read" && status != "nothing") return ToolFail("the page was not read (" + status + ")");
  std::string texts;
  for (const auto& t : g_texts) {
    if (t.second.json.empty() || t.second.type == kTextUsed) continue;
    texts += (texts.empty() ? "" : ",") + t.second.json.substr(0, t.second.json.size() - 1) +
             ",\"owner\":" + t.second.owner + "}";
  }
  Json().Bool("ok", true).Int("dpi", readScan.dpi).Raw("texts", "[" + texts + "]").Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("read-text", kUsage,
                     "Reads a page image as the program does and prints its text records after\n"
                     "typing: each text, its type, box, baseline and the note or symbol it hangs on.",
                     ReadText);

}  // namespace tool

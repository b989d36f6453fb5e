// A small page for the text-typing tests: staves, the current system's
// notes and symbols, and the page's texts, at 300 dpi on a page 2480 pixels
// wide unless a test says otherwise.
#ifndef TALLOWMERE_TESTS_PAGETEXT_TYPINGPAGE_H
#define TALLOWMERE_TESTS_PAGETEXT_TYPINGPAGE_H

#include <algorithm>
#include <string>
#include <vector>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "pagetext/TextClassify.h"
#include "pagetext/TextTypes.h"

namespace typing {

struct Page {
  std::vector<stave> staves;
  std::vector<note> notes = std::vector<note>(64);
  std::vector<symbol> symbols = std::vector<symbol>(32);
  std::vector<slurtie> slurs = std::vector<slurtie>(8);
  std::vector<hairpin> hairpins = std::vector<hairpin>(8);
  std::vector<text16> shorts = std::vector<text16>(32);
  std::vector<text256> longs = std::vector<text256>(8);
  int noteCount = 0, symbolCount = 0, slurCount = 0, hairpinCount = 0, shortCount = 0, longCount = 0;

  explicit Page(int dpi = 300, int width = 2480) {
    readScan.dpi = dpi;
    readScanImage.imageInfo.width = width;
  }

  // A five-line stave with 20-pixel gaps from column 200 to 2280.
  int Stave(int top, int system, int inSystem, int lines = 5, int kind = 0) {
    stave s{};
    s.xst = 200, s.xen = 2280;
    s.y1 = int16_t(top), s.y2 = int16_t(top + 20 * (lines - 1));
    s.nlines = int16_t(lines), s.thick = 2, s.group = int16_t(system), s.ingroup = int16_t(inSystem);
    s.xmid = 1240, s.ymid = s.y1, s.yend = s.y1;
    s.kind = uint16_t(kind);
    s.splitxen = s.splitxst = -1;
    staves.push_back(s);
    return int(staves.size()) - 1;
  }
  // A crotchet head (no flag) with a downward stem at x..x+25.
  int Note(int x, int top, int inSystem, int items = 0) {
    note& n = notes[size_t(noteCount)];
    n = note();
    n.x1 = int16_t(x), n.x2 = int16_t(x + 25), n.y1 = int16_t(top), n.y2 = int16_t(top + 20);
    n.type = 6, n.stave = int16_t(inSystem - 1), n.gap = 20, n.certainty = 95;
    n.tailDown = 1, n.tailLen[2] = 3;
    for (int k = 0; k < items; ++k) n.items[k].code = 32;  // dots
    n.nItems = int16_t(items);
    return noteCount++;
  }
  int Symbol(int code, int x, int inSystem) {
    symbol& s = symbols[size_t(symbolCount)];
    s = symbol();
    s.code = int16_t(code), s.x1 = int16_t(x), s.x2 = int16_t(x + 20), s.stave = int16_t(inSystem - 1);
    return symbolCount++;
  }
  int Short(const std::u16string& text, int left, int top, int right, int bottom, int type = 0, int flags = 0,
            int baseline = -1) {
    text16& t = shorts[size_t(shortCount)];
    t = text16();
    text.copy(t.text, std::min<size_t>(text.size(), 15));
    Box(t, left, top, right, bottom, type, flags, baseline);
    return shortCount++;
  }
  int Long(const std::u16string& text, int left, int top, int right, int bottom, int type = 0, int flags = 0,
           int baseline = -1) {
    text256& t = longs[size_t(longCount)];
    t = text256();
    text.copy(t.text, std::min<size_t>(text.size(), 159));
    Box(t, left, top, right, bottom, type, flags, baseline);
    return longCount++;
  }

  // The page and group view the classifiers take (first stave of the group).
  TextPage View(int first) {
    const int last = int(staves.size()) - 1;
    return TextPage{shorts.data(), &shortCount, longs.data(), &longCount, staves.data(), int(staves.size()),
                    notes.data(), &noteCount, symbols.data(), &symbolCount, first, readScan.dpi,
                    readScanImage.imageInfo.width, last >= 0 && first >= 0 && staves[size_t(first)].group == staves[size_t(last)].group};
  }
  // Types the texts against the group at page stave `first`.
  void Type(int first) {
    int n = int(staves.size());
    findTextTypes(shorts.data(), &shortCount, longs.data(), &longCount, staves.data(), &n, notes.data(), &noteCount,
                  first, symbols.data(), &symbolCount, slurs.data(), &slurCount, hairpins.data(), &hairpinCount);
  }
  std::u16string ShortText(int i) const { return std::u16string(shorts[size_t(i)].text); }
  std::u16string LongText(int i) const { return std::u16string(longs[size_t(i)].text); }
  // The kinds of the text items of note i.
  std::vector<int> Kinds(int i) const {
    std::vector<int> k;
    for (int j = 0; j < notes[size_t(i)].nItems; ++j)
      if (notes[size_t(i)].items[j].code != 32) k.push_back(notes[size_t(i)].items[j].code);
    return k;
  }

 private:
  template <typename T>
  static void Box(T& t, int left, int top, int right, int bottom, int type, int flags, int baseline) {
    t.left = int16_t(left), t.top = int16_t(top), t.right = int16_t(right), t.bottom = int16_t(bottom);
    t.type = uint16_t(type), t.flags = uint8_t(flags);
    t.baseline = int16_t(baseline < 0 ? bottom - 5 : baseline);
  }
};

// Restores the reading settings a test changes.
struct Settings {
  uint8_t types[16];
  bool flow = ReadFlowControls, floating = ReadFloatingSymbols;
  Settings() { std::copy(ReadTextType, ReadTextType + 16, types); }
  ~Settings() {
    std::copy(types, types + 16, ReadTextType);
    ReadFlowControls = flow;
    ReadFloatingSymbols = floating;
  }
};

}  // namespace typing

#endif

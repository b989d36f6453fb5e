// The score model as JSON; see EngineModelJson.h.
#include "EngineModelJson.h"

#include <cstdio>
#include <cstring>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "ToolCommand.h"

namespace tool {

// The quotes are part of the result, so callers pass it to Json::Raw; through Str it would be
// quoted twice. An impossible rational, the model's mark for an unset value, is tested before its
// top and bottom are taken. Three over eight comes out as "3/8".
std::string ModelRational(int r) {
  if (niffratisimpossible(r)) return "\"-\"";
  return "\"" + std::to_string(getniffrattop(r)) + "/" + std::to_string(getniffratbottom(r)) + "\"";
}

// The model's texts are single-byte Windows Latin-1, so they go through UTF-16 to reach UTF-8: the
// one byte E9 becomes the two bytes C3 A9. The length comes from strlen, so the text must end in a
// zero byte. The result is bare text without quotes, which callers hand to Str.
std::string ModelUtf8(const char* text) {
  const std::u16string units = codepage::Decode(text, std::strlen(text), kTextEncodingWindowsLatin1);
  return codepage::Encode(units.data(), units.size(), kTextEncodingUTF8, 0);
}

// Row comes before column, the reverse of x, y order.
std::string ModelPoint(geometry_point p) {
  return "[" + std::to_string(p.row) + "," + std::to_string(p.column) + "]";
}

// Each item must return a finished JSON value, because it is joined in as it stands with no
// quoting. Items are asked for in order from 0, and an n of zero or less gives "[]" without
// calling item.
std::string ModelList(int n, const std::function<std::string(int)>& item) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + item(i);
  return out + "]";
}

// One bad chord must not end the whole dump, so the duration that the engine works out is fetched
// under protection while the other fields are read straight from the record.
std::string ModelChordJson(const MScriptChord& c) {
  const std::string notes = ModelList(c.nofnotes, [&](int i) {
    const MScriptNote& n = c.notes[i];
    return Json()
        .Int("p", n.p)
        .Str("shape", mscript_noteshapename(n.shape))
        .Str("accid", mscript_accidentalname(n.accid))
        .Int("staveoffset", n.staveoffset)
        .Text();
  });
  std::string basic = "\"?\"";
  // An engine error inside the protected call shows as a result other than ENVIRON_DONE. The field
  // then reads "?", which a reader can tell from the "-" that ModelRational gives for an unset
  // value.
  if (environ_protect([&] { basic = ModelRational(mscrptio_shapetobasicduration(&c)); }) != ENVIRON_DONE)
    basic = "\"?\"";
  return Json()
      .Str("kind", "chord")
      .Raw("notes", notes)
      .Int("dots", c.naugdots)
      .Bool("stemup", c.stemup != 0)
      .Raw("beams", "[" + std::to_string(c.beam.nofleft) + "," + std::to_string(c.beam.nofright) + "]")
      .Raw("basic", basic)
      .Raw("tuplet", ModelRational(c.tuplettransform))
      .Text();
}

// The kind is tested before the matching member of the item is read. A kind without a case here
// still gives an object, with kind "?", so positions in the list stay those of the bar's items.
std::string ModelItemJson(const MScriptBarItem& it) {
  switch (it.kind) {
    case MSCRIPT_CHORD: return ModelChordJson(it.chord);
    case MSCRIPT_CLEF: return Json().Str("kind", "clef").Str("shape", mscript_clefshapename(it.clef.shape)).Text();
    case MSCRIPT_KEYSIG: return Json().Str("kind", "key").Int("key", it.keysig.key).Text();
    case MSCRIPT_TIMESIG:
      return Json()
          .Str("kind", "time")
          .Int("top", it.timesig.top)
          .Int("bottom", it.timesig.bottom)
          .Bool("symbol", it.timesig.showasalpha != 0)
          .Text();
    default: return Json().Str("kind", "?").Text();
  }
}

// A barline that ends the bar is taken out of the items and written as a field of its own.
std::string ModelBarJson(const MScriptBar& bar) {
  int n = bar.nofitems;
  std::string barline = "null";
  // The test for n above 0 keeps an empty bar from reading items[-1].
  if (n > 0 && bar.items[n - 1].kind == MSCRIPT_BARLINE) {
    // The decrement both picks the last item and shortens the list written below. With five items
    // ending in a barline, n becomes 4, items[4] is the barline and items 0 to 3 are listed;
    // without one, all five are listed and "barline" is null.
    const MScriptBarline& b = bar.items[--n].barline;
    barline = Json().Str("type", mscript_barlinetypename(b.type)).Bool("invented", b.invented != 0).Text();
  }
  return Json()
      .Raw("barline", barline)
      .Raw("items", ModelList(n, [&](int i) { return ModelItemJson(bar.items[i]); }))
      .Text();
}

// The line count is a parameter, handed on by ModelSystemJson, while the rest comes from the stave
// record. The lists are built first as finished text and then set in with Raw.
std::string ModelStaveJson(const MScriptStave& st, int lines) {
  // Lyrics nest one level deeper than the other lists: each line is an object holding its own
  // "elements" list, so an empty line still keeps its place.
  const std::string lyrics = ModelList(st.noflyriclines, [&](int l) {
    const MScriptLyricLine& line = st.lyriclines[l];
    return Json()
        .Raw("elements", ModelList(line.nofelements,
                                   [&](int e) {
                                     return Json()
                                         .Str("text", ModelUtf8(line.elements[e].text$))
                                         .Bool("extender", line.elements[e].extender != 0)
                                         .Text();
                                   }))
        .Text();
  });
  const std::string texts = ModelList(st.noftexts, [&](int i) {
    return Json().Str("text", ModelUtf8(st.texts[i].text$)).Int("type", st.texts[i].type).Text();
  });
  const std::string dynamics = ModelList(st.nofdynamics, [&](int i) {
    return Json().Str("type", mscript_dynamictypename(st.dynamics[i].type)).Int("c", st.dynamics[i].c).Text();
  });
  const std::string flow = ModelList(st.nofflowcontrols, [&](int i) {
    return Json()
        .Str("type", mscript_flowcontroltypename(st.flowcontrols[i].type))
        .Int("c", st.flowcontrols[i].c)
        .Text();
  });
  const std::string floating = ModelList(st.noffloatingsymbols, [&](int i) {
    return Json()
        .Str("type", mscript_floatingsymboltypename(st.floatingsymbols[i].type))
        .Int("c", st.floatingsymbols[i].c)
        .Text();
  });
  return Json()
      .Int("lines", lines)
      .Int("top", st.top)
      .Int("left", st.left)
      .Int("width", st.width)
      .Bool("joined", st.joinedtobelow != 0)
      .Raw("bars", ModelList(st.nofbars, [&](int b) { return ModelBarJson(st.bars[b]); }))
      .Raw("lyrics", lyrics)
      .Raw("texts", texts)
      .Raw("dynamics", dynamics)
      .Raw("flow", flow)
      .Raw("floating", floating)
      .Text();
}

// The callback is asked once for each stave, with its index within this system counted from 0. A
// caller that numbers staves over a whole score has to add the system's offset itself.
std::string ModelSystemJson(const MScriptSystem& sys, const std::function<int(int)>& lines) {
  const std::string slurs = ModelList(sys.nofslurs, [&](int i) {
    return Json()
        .Raw("left", ModelPoint(sys.slurs[i].leftpt))
        .Raw("right", ModelPoint(sys.slurs[i].rightpt))
        .Int("radius", sys.slurs[i].radius)
        .Text();
  });
  return Json()
      .Raw("slurs", slurs)
      .Raw("staves", ModelList(sys.nofstaves, [&](int k) { return ModelStaveJson(sys.staves[k], lines(k)); }))
      .Text();
}

}  // namespace tool

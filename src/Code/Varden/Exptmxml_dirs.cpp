// The MusicXML writers' directions and harmony; see Exptmxml.h.
//
//   writexmldirectionsbefore  coda and segno, wedge starts and dynamics
//                             marks, words, in one direction element a
//                             placement
//   writexmldirectionsafter   wedge stops
//   writexmlharmonysat        one harmony element an item: root, kind
//                             through the chord-name map, bass, degree
//
// Objects above the stave are those whose row is less than 32 (output
// units below the top line); their default-y is in tenths above the top
// line. Wedges take numbers 1-6 from the running hairpins of the part.
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptmxmli.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Intmath.h"

namespace {

// Turns the signs, dynamics, words and chord symbols attached to one bar item into MusicXML
// direction and harmony elements. Each writer has a matching query that applies the same tests, so
// a caller asks first and opens an element only when it will have content. Directions are asked
// for once above and once below the stave, starts before the item and wedge stops after it. The
// hairpin slots in mx link a wedge's start to its stop, so bar items have to be visited in playing
// order. Chord texts are split into root, suffix and bass, and the suffix is looked up in the map.
struct chordname {
  const char* suffix;
  const char* kind;
  const char *value, *alter, *type;  // the degree, or null
};

// Later rows win over earlier ones with the same suffix.
const chordname gcnametoharmonymaps[] = {
    {"", "major", nullptr, nullptr, nullptr},
    {"maj", "major", nullptr, nullptr, nullptr},
    {"Maj", "major", nullptr, nullptr, nullptr},
    {"m", "minor", nullptr, nullptr, nullptr},
    {"min", "minor", nullptr, nullptr, nullptr},
    {"Min", "minor", nullptr, nullptr, nullptr},
    {"aug", "augmented", nullptr, nullptr, nullptr},
    {"dim", "diminished", nullptr, nullptr, nullptr},
    {"7", "dominant", nullptr, nullptr, nullptr},
    {"maj7", "major-seventh", nullptr, nullptr, nullptr},
    {"Maj7", "major-seventh", nullptr, nullptr, nullptr},
    {"m7", "minor-seventh", nullptr, nullptr, nullptr},
    {"min7", "minor-seventh", nullptr, nullptr, nullptr},
    {"Min7", "minor-seventh", nullptr, nullptr, nullptr},
    {"dim7", "diminished-seventh", nullptr, nullptr, nullptr},
    {"mmaj7", "major-minor", nullptr, nullptr, nullptr},
    {"m(maj7)", "major-minor", nullptr, nullptr, nullptr},
    {"6", "major-sixth", nullptr, nullptr, nullptr},
    {"m6", "minor-sixth", nullptr, nullptr, nullptr},
    {"min6", "minor-sixth", nullptr, nullptr, nullptr},
    {"9", "dominant-ninth", nullptr, nullptr, nullptr},
    {"maj9", "major-ninth", nullptr, nullptr, nullptr},
    {"m9", "minor-ninth", nullptr, nullptr, nullptr},
    {"min9", "minor-ninth", nullptr, nullptr, nullptr},
    {"11", "dominant-11th", nullptr, nullptr, nullptr},
    {"13", "dominant-13th", nullptr, nullptr, nullptr},
    {"sus", "suspended-fourth", nullptr, nullptr, nullptr},
    {"sus4", "suspended-fourth", nullptr, nullptr, nullptr},
    {"4", "suspended-fourth", nullptr, nullptr, nullptr},
    {"sus2", "suspended-second", nullptr, nullptr, nullptr},
    {"2", "suspended-second", nullptr, nullptr, nullptr},
    {"7sus", "suspended-fourth", "7", "0", "add"},
    {"7sus4", "suspended-fourth", "7", "0", "add"},
    {"add9", "major", "9", "0", "add"},
    {"(add9)", "major", "9", "0", "add"},
    {"6add9", "major-sixth", "9", "0", "add"},
    {"6(add9)", "major-sixth", "9", "0", "add"},
    {"-5", "major", "5", "-1", "alter"},
    {"b5", "major", "5", "-1", "alter"},
    {"(b5)", "major", "5", "-1", "alter"},
    {"7-5", "dominant", "5", "-1", "alter"},
    {"7b5", "dominant", "5", "-1", "alter"},
    {"7(b5)", "dominant", "5", "-1", "alter"},
    {"m7-5", "minor-seventh", "5", "-1", "alter"},
    {"m7b5", "minor-seventh", "5", "-1", "alter"},
    {"m7(b5)", "minor-seventh", "5", "-1", "alter"},
    {"+5", "major", "5", "+1", "alter"},
    {"#5", "major", "5", "+1", "alter"},
    {"(#5)", "major", "5", "+1", "alter"},
    {"7+5", "dominant", "5", "+1", "alter"},
    {"7#5", "dominant", "5", "+1", "alter"},
    {"7(#5)", "dominant", "5", "+1", "alter"},
    {"m7+5", "minor-seventh", "5", "+1", "alter"},
    {"m7#5", "minor-seventh", "5", "+1", "alter"},
    {"m7(#5)", "minor-seventh", "5", "+1", "alter"},
    {"7-9", "dominant", "9", "-1", "add"},
    {"7b9", "dominant", "9", "-1", "add"},
    {"7(b9)", "dominant", "9", "-1", "add"},
    {"5", "major", "3", "0", "subtract"},
    {"(no3)", "major", "3", "0", "subtract"},
    {"(no 3rd)", "major", "3", "0", "subtract"},
};
const int nofgcnametoharmonymaps = int(sizeof gcnametoharmonymaps / sizeof gcnametoharmonymaps[0]);
// The count is fixed here on purpose: a row added or removed without changing it stops the build.
static_assert(sizeof gcnametoharmonymaps / sizeof gcnametoharmonymaps[0] == 61, "the chord-name map has 61 rows");

const MScriptStave& staveof(const mxmlbar* b) {
  return b->score->pages[b->page].systems[b->system].staves[b->stave];
}

// Answers exactly 0 or 1, since the callers compare it with their `above` argument by ==; that
// argument has to be 0 or 1 too, not just non-zero.
int isabove(int row) { return row < 32; }

const char* dynamicmark(int type) {
  // Indexed by distance from Dyn_pppp, so the order of these names has to follow the order of the
  // dynamic types; a type outside the range stops at the insist before the table is read.
  static const char* const marks[] = {"pppp", "ppp", "pp", "p",  "mp",  "mf",   "f",   "ff",  "fff",
                                      "ffff", "fp",  "sf", "fz", "sfz", "sffz", "sfp", "sfpp"};
  tm_insist(type >= Dyn_pppp && type <= Dyn_sfpp);
  return marks[type - Dyn_pppp];
}

// Only attached hairpins count, at their start here and at their end in the next test. Both use
// the same condition, so a hairpin that gets a start is not refused its stop for being unattached.
int hairpinstartshere(const MScriptDynamic& d, const mxmlbar* b, int item) {
  return exptutil_dynamicishpin(&d) && exptutil_hairpinisattached(&d) && d.bar == b->bar && d.item == item;
}
int hairpinendshere(const MScriptDynamic& d, const mxmlbar* b, int item) {
  return exptutil_dynamicishpin(&d) && exptutil_hairpinisattached(&d) && d.endbar == b->bar && d.enditem == item;
}
// Excludes hairpins, attached or not, so a dynamic is written either as a wedge or as a mark and
// not as both.
int markishere(const MScriptDynamic& d, const mxmlbar* b, int item) {
  return !exptutil_dynamicishpin(&d) && d.bar == b->bar && d.item == item;
}
int signishere(const MScriptFlowControl& f, const mxmlbar* b, int item) {
  return (f.type == Coda || f.type == Segno) && f.bar == b->bar && f.item == item;
}
// Text types 0 and 3 become words; type 1 is left to harmonyishere, so a chord symbol does not
// appear a second time as plain words.
int wordsishere(const MScriptStaveText& t, const mxmlbar* b, int item) {
  return (t.type == 0 || t.type == 3) && t.text$[0] != '\0' && t.bar == b->bar && t.item == item;
}

// Takes the lowest free slot and answers its index plus one: with slots 0 and 1 running, the new
// hairpin gets number 3. The call changes the table, so it must be made once for each wedge start.
int findlevelforhairpinstart(int stave, int index) {
  for (int k = 0; k < MXML_MAXHAIRPINS; ++k)
    if (!mx->runninghairpininfo[k].inuse) {
      mx->runninghairpininfo[k] = mxmlhairpin{stave, index, 1};
      return k + 1;
    }
  // With every slot taken the hairpin is not recorded and shares the highest number. Its end will
  // not be found either and falls back to the same number, so start and stop still agree.
  return MXML_MAXHAIRPINS;
}

// Finds the slot by stave and index in the stave's dynamics, the same pair the start stored, and
// frees it so that a later wedge can reuse the number.
int findlevelforhairpinend(int stave, int index) {
  for (int k = 0; k < MXML_MAXHAIRPINS; ++k) {
    mxmlhairpin& h = mx->runninghairpininfo[k];
    if (h.inuse && h.stave == stave && h.index == index) {
      h.inuse = 0;
      return k + 1;
    }
  }
  return MXML_MAXHAIRPINS;
}

// MusicXML wants the staff element after all direction-type elements, so it is written here, just
// before the closing tag, and only when b->c is 2.
int writedirectionframeend(const mxmlbar* b) {
  if (b->c == 2) writeindentedintelement("staff", b->i + 1);
  return writeindentedstringhigher("</direction>");
}

int writeflowcontrol(const MScriptFlowControl& f) {
  writeindentedstringdeeper("<direction-type>");
  // Anything but Coda is written as segno; signishere lets only these two types through.
  writeline("<%s default-y=\"%d\"/>", f.type == Coda ? "coda" : "segno", mxmldefaulty(f.r));
  return writeindentedstringhigher("</direction-type>");
}

int writewedgestart(const mxmlbar* b, const MScriptDynamic& d, int index) {
  writeindentedstringdeeper("<direction-type>");
  // The hairpin's slot is claimed while the arguments are worked out, so the number written is the
  // one its stop will look up.
  writeline("<wedge type=\"%s\" number=\"%d\" default-y=\"%d\"/>", d.type == Hairpindim ? "diminuendo" : "crescendo",
            findlevelforhairpinstart(b->stave, index), mxmldefaulty(d.r));
  return writeindentedstringhigher("</direction-type>");
}

int writewedgestop(const mxmlbar* b, const MScriptDynamic& d, int index) {
  writeindentedstringdeeper("<direction-type>");
  // Looking up the number also releases the slot. The height comes from the same row as at the
  // start, so both ends of the wedge carry the same default-y.
  writeline("<wedge type=\"stop\" number=\"%d\" default-y=\"%d\"/>", findlevelforhairpinend(b->stave, index),
            mxmldefaulty(d.r));
  return writeindentedstringhigher("</direction-type>");
}

int writedynamic(const MScriptDynamic& d) {
  writeindentedstringdeeper("<direction-type>");
  writelinedeeper("<dynamics default-y=\"%d\">", mxmldefaulty(d.r));
  writeline("<%s/>", dynamicmark(d.type));
  writeindentedstringhigher("</dynamics>");
  return writeindentedstringhigher("</direction-type>");
}

int textisitalic(int style) {
  switch (style) {
    // These are the styles below 12 with the bit of value 2 set, such as 6 (4 + 2) and 11 (8 + 2 +
    // 1); any other style is written as normal.
    case 2: case 3: case 6: case 7: case 10: case 11: return 1;
    default: return 0;
  }
}

int writestext(const MScriptStaveText& t) {
  writeindentedstringdeeper("<direction-type>");
  // Height is taken from abot, the same row that decides between above and below. The converted
  // text sits in a shared static buffer and is used up within this call.
  writeline("<words default-y=\"%d\" font-style=\"%s\">%s</words>", mxmldefaulty(t.abot),
            textisitalic(t.style) ? "italic" : "normal", textISOtoUTF8(t.text$));
  return writeindentedstringhigher("</direction-type>");
}

// ----------------------------------------------------------------- harmony

int isstep(char c) { return c != '\0' && std::strchr("ABCDEFG", c) != nullptr; }

// At most MXML_CHORDTEXT - 1 bytes of `from` (up to `end`, or its zero).
void copychordtext(char* to, const char* from, const char* end) {
  size_t n = end != nullptr ? size_t(end - from) : std::strlen(from);
  // Longer text is cut so that the closing zero still fits; `to` must have room for MXML_CHORDTEXT
  // bytes.
  if (n > MXML_CHORDTEXT - 1) n = MXML_CHORDTEXT - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Writes the root, kind, bass and degree of one chord text, in the order MusicXML demands. "Bb7/D"
// splits at the slash into "Bb7" and "D": root B with alter -1, suffix "7" giving dominant, bass D
// with alter 0.
int writeharmonychord(const MScriptStaveText& t) {
  char text[MSCRIPT_STAVETEXTSIZE + 1];
  std::memcpy(text, t.text$, sizeof t.text$);
  // The model's text may fill its array without a closing zero, so the copy has one byte more and
  // is always terminated for the string functions below.
  text[MSCRIPT_STAVETEXTSIZE] = '\0';
  const char* slash = std::strchr(text, '/');
  char chord[MXML_CHORDTEXT], bass[MXML_CHORDTEXT];
  // Without a slash the null end makes the whole text the chord, and bass stays unset; it is read
  // only under the same slash test.
  copychordtext(chord, text, slash);
  if (slash != nullptr) copychordtext(bass, slash + 1, nullptr);
  char root[2] = "C";
  int alter = 0;
  // A text that does not start with a step letter keeps root C, and all of it is looked up as the
  // suffix.
  const char* suffix = chord;
  if (isstep(chord[0])) {
    root[0] = chord[0];
    if (chord[1] == 'b') alter = -1, suffix = chord + 2;
    else suffix = chord + 1;
    if (*suffix == '#') alter = 1, ++suffix;
  }
  // A suffix that matches no row leaves row 0, so an unknown chord is still written, as major. The
  // scan runs to the end without stopping, which is what lets a later row win.
  int row = 0;
  for (int r = 0; r < nofgcnametoharmonymaps; ++r)
    if (std::strcmp(gcnametoharmonymaps[r].suffix, suffix) == 0) row = r;
  const chordname& name = gcnametoharmonymaps[row];
  writeindentedstringdeeper("<root>");
  writeindentedstringelement("root-step", root);
  writeindentedintelement("root-alter", alter);
  writeindentedstringhigher("</root>");
  if (mx->version == EXPTMXML_11) {
    // Quotes and markup characters come back from the conversion as entities, so the chord text
    // cannot end the attribute early.
    char whole[MXML_CONVERTED];
    std::snprintf(whole, sizeof whole, "%s", textISOtoUTF8(text));
    writeline("<kind use-symbols=\"no\" text=\"%s\">%s</kind>", whole, name.kind);
  } else {
    writeindentedstringelement("kind", name.kind);
  }
  if (slash != nullptr) {
    // Read like the root, with C when no step letter follows the slash; whatever comes after the
    // accidental is ignored.
    char step[2] = "C";
    int bassalter = 0;
    if (isstep(bass[0])) {
      step[0] = bass[0];
      int k = 1;
      if (bass[k] == 'b') bassalter = -1, ++k;
      if (bass[k] == '#') bassalter = 1;
    }
    writeindentedstringdeeper("<bass>");
    writeindentedstringelement("bass-step", step);
    writeindentedintelement("bass-alter", bassalter);
    writeindentedstringhigher("</bass>");
  }
  // Only rows that carry a degree get here. "m7b5" is written as minor-seventh with degree 5,
  // alter -1, type alter; "5" is major with degree 3 subtracted.
  if (name.value != nullptr && name.alter != nullptr && name.type != nullptr) {
    // The print-object attribute is written for 1.1 alone; there the kind's text already shows the
    // whole chord, so the degree is kept from being printed again.
    writeindentedstringdeeper(mx->version == EXPTMXML_11 ? "<degree print-object=\"no\">" : "<degree>");
    writeindentedstringelement("degree-value", name.value);
    writeindentedstringelement("degree-alter", name.alter);
    writeindentedstringelement("degree-type", name.type);
    writeindentedstringhigher("</degree>");
  }
  return mxmlok();
}

int harmonyishere(const MScriptStaveText& t, const mxmlbar* b, int item) {
  return t.type == 1 && t.text$[0] != '\0' && t.bar == b->bar && t.item == item;
}

}  // namespace

// An all-zero slot is a free one, so the next wedge takes number 1 again; a hairpin still running
// at this point is forgotten.
void resetrunninghairpins() { std::memset(mx->runninghairpininfo, 0, sizeof mx->runninghairpininfo); }

// Has to accept exactly what writexmldirectionsbefore writes: answering 1 too often would leave a
// direction without its required direction-type, too seldom would lose the object.
int therearexmldirectionsbefore(const mxmlbar* b, int item, int above) {
  const MScriptStave& st = staveof(b);
  for (int f = 0; f < st.nofflowcontrols; ++f)
    if (signishere(st.flowcontrols[f], b, item) && isabove(st.flowcontrols[f].r) == above) return 1;
  for (int d = 0; d < st.nofdynamics; ++d) {
    const MScriptDynamic& dy = st.dynamics[d];
    if ((hairpinstartshere(dy, b, item) || markishere(dy, b, item)) && isabove(dy.r) == above) return 1;
  }
  for (int t = 0; t < st.noftexts; ++t)
    if (wordsishere(st.texts[t], b, item) && isabove(st.texts[t].abot) == above) return 1;
  return 0;
}

// Writes all matching objects of one placement into a single direction, signs first, then
// dynamics, then words. The frame is opened unconditionally, so call it only after
// therearexmldirectionsbefore answered 1 for the same item and placement.
int writexmldirectionsbefore(const mxmlbar* b, int item, int above) {
  const MScriptStave& st = staveof(b);
  writeindentedstringdeeper(above ? "<direction placement=\"above\">" : "<direction placement=\"below\">");
  for (int f = 0; f < st.nofflowcontrols; ++f)
    if (signishere(st.flowcontrols[f], b, item) && isabove(st.flowcontrols[f].r) == above)
      writeflowcontrol(st.flowcontrols[f]);
  for (int d = 0; d < st.nofdynamics; ++d) {
    const MScriptDynamic& dy = st.dynamics[d];
    if (isabove(dy.r) != above) continue;
    // The dynamic's index goes along because, with the stave, it is the key by which the stop
    // finds its number.
    if (hairpinstartshere(dy, b, item)) writewedgestart(b, dy, d);
    else if (markishere(dy, b, item)) writedynamic(dy);
  }
  for (int t = 0; t < st.noftexts; ++t)
    if (wordsishere(st.texts[t], b, item) && isabove(st.texts[t].abot) == above) writestext(st.texts[t]);
  return writedirectionframeend(b);
}

// Wedge stops are the only directions after an item. A hairpin that starts and ends on the same
// item therefore still has its start written first.
int therearexmldirectionsafter(const mxmlbar* b, int item, int above) {
  const MScriptStave& st = staveof(b);
  for (int d = 0; d < st.nofdynamics; ++d)
    if (hairpinendshere(st.dynamics[d], b, item) && isabove(st.dynamics[d].r) == above) return 1;
  return 0;
}

// Frees the number of each hairpin it stops, so it may run only once for an item and placement,
// and only after the query answered 1.
int writexmldirectionsafter(const mxmlbar* b, int item, int above) {
  const MScriptStave& st = staveof(b);
  writeindentedstringdeeper(above ? "<direction placement=\"above\">" : "<direction placement=\"below\">");
  for (int d = 0; d < st.nofdynamics; ++d)
    if (hairpinendshere(st.dynamics[d], b, item) && isabove(st.dynamics[d].r) == above)
      writewedgestop(b, st.dynamics[d], d);
  return writedirectionframeend(b);
}

// Guards writexmlharmonysat, which opens its element without looking; an empty harmony element
// would not be valid.
int therearexmlharmonysat(const mxmlbar* b, int item) {
  const MScriptStave& st = staveof(b);
  for (int t = 0; t < st.noftexts; ++t)
    if (harmonyishere(st.texts[t], b, item)) return 1;
  return 0;
}

// Several chord symbols on one item share one harmony element, which MusicXML allows as repeated
// groups of root, kind, bass and degree.
int writexmlharmonysat(const mxmlbar* b, int item) {
  const MScriptStave& st = staveof(b);
  writeindentedstringdeeper("<harmony>");
  for (int t = 0; t < st.noftexts; ++t)
    if (harmonyishere(st.texts[t], b, item)) writeharmonychord(st.texts[t]);
  return writeindentedstringhigher("</harmony>");
}

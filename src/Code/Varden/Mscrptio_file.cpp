// mscrptio: the engine's score text file, written and read; see Mscrptio.h.
//
// The writer is one function a record over one primitive a value form;
// each answers 1, or 0 after the first failed write, and the records stop
// at the first failure. The reader has an initialiser and a field reader a
// record, driven by readmsstruct and readmsarray; every reading function
// answers null or the tag of the first failure, which ends the read.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"

// Filled in place while the fileheader struct is read, so the field readers that run later can
// consult the version; readmslyricline does so for its height. It keeps its contents after the
// read ends, until the next call of mscrptio_inputscore zeroes it.
MScriptFileHeader mscriptfileheader;

namespace {

// Read back with a single readtoken call, so it must hold no blank and stay within kTokenSize
// characters; it has 26.
const char kIdentifier[] = "QuillmarMusicOCROutputFile";
// The longest token accepted, without its terminator. Buffers handed to readtoken are declared one
// larger for that reason, and a field or element name longer than this could be written but not
// read again.
constexpr int kTokenSize = 32;
// Both parts of a rational are packed into 16 bits each, so a part must fit a signed 16-bit half.
// Points pass through the same pair reader and share the limit.
constexpr int kPartLimit = 32767;

// The one stream that the writer and the reader both work on, set by the two entry functions and
// null again when they return. Because it is shared, a read and a write cannot overlap, nor can
// two reads.
FILE* mscript_iofp = nullptr;

// ------------------------------------------------------------ enumerations

struct EnumName {
  // The number kept in the model's records. It must agree with the model's enumeration, while the
  // name beside it is what the file holds; changing a name makes existing files with the old one
  // fail with "Xmsenum".
  int value;
  const char* name;
};

const EnumName characterencodings[] = {{0, "ASCII"}, {1, "ISO88591"}, {2, "UTF8"}};
const EnumName noteresttypes[] = {
    {0, "Breve"},        {1, "SBreve"},       {2, "Minim"},        {3, "Solid"},         {4, "Grace"},
    {5, "BreveRest"},    {6, "SBreveRest"},   {7, "MinimRest"},    {8, "CrotchetRest"},  {9, "QuaverRest"},
    {10, "SQuaverRest"}, {11, "DSQuaverRest"}, {12, "HDSQuaverRest"}, {13, "MultiBarRest"}, {14, "InvisibleRest"}};
const EnumName accidentaltypes[] = {{0, "None"},        {1, "Sharp"},      {2, "Flat"},         {3, "Natural"},
                                    {4, "DoubleSharp"}, {5, "DoubleFlat"}, {6, "NaturalSharp"}, {7, "NaturalFlat"}};
// Rows are found by comparing value or name, not by index, so their order is free: here Bass,
// value 1, comes after BassDown8, value 6.
const EnumName clefshapes[] = {{0, "Treble"},  {3, "TrebleUp8"}, {4, "TrebleDown8"}, {5, "BassUp8"},
                               {6, "BassDown8"}, {1, "Bass"},    {2, "Alto"}};
const EnumName barlinetypes[] = {{0, "Single"},      {1, "Double"},           {2, "Leftrepeat"},
                                 {3, "Rightrepeat"}, {4, "Backtobackrepeat"}, {5, "ThinThick"}};
const EnumName dynamictypes[] = {{0, "Hairpindim"}, {1, "Hairpincres"}, {2, "Dyn_pppp"}, {3, "Dyn_ppp"},
                                 {4, "Dyn_pp"},     {5, "Dyn_p"},       {6, "Dyn_mp"},   {7, "Dyn_mf"},
                                 {8, "Dyn_f"},      {9, "Dyn_ff"},      {10, "Dyn_fff"}, {11, "Dyn_ffff"},
                                 {12, "Dyn_fp"},    {13, "Dyn_sf"},     {14, "Dyn_fz"},  {15, "Dyn_sfz"},
                                 {16, "Dyn_sffz"},  {17, "Dyn_sfp"},    {18, "Dyn_sfpp"}};
const EnumName flowcontroltypes[] = {{0, "Coda"},    {1, "Segno"},   {2, "Ending1"},
                                     {3, "Ending2"}, {4, "Ending3"}, {5, "Ending4"}};
const EnumName floatingsymboltable[] = {{0, "PedalEngage"},          {1, "PedalRelease"},
                                        {2, "PedalVariable"},        {3, "OrnamentTrill"},
                                        {4, "OrnamentUpperMordent"}, {5, "OrnamentLowerMordent"},
                                        {6, "OrnamentTurn"},         {7, "OrnamentInvertedTurn"}};
const EnumName booleans[] = {{0, "False"}, {1, "True"}};

template <size_t N>
int fromtext(const EnumName (&table)[N], const char* s) {
  // A linear search with an exact, case-sensitive comparison: "treble" does not match "Treble".
  // The argument must not be null.
  for (const EnumName& e : table)
    if (std::strcmp(e.name, s) == 0) return e.value;
  // No table row is negative, so -1 cannot be mistaken for a value; readmsenum turns it into the
  // caller's tag.
  return -1;
}
template <size_t N>
const char* totext(const EnumName (&table)[N], int v) {
  for (const EnumName& e : table)
    if (e.value == v) return e.name;
  // The writers hand this null to writemstype, whose check stops the write instead of passing null
  // to a %s format.
  return nullptr;
}

// ------------------------------------------------------------------ writer

int writemsf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(mscript_iofp, format, args);
  va_end(args);
  // vfprintf answers a negative number on failure and otherwise a character count, which may be 0.
  // Success here can still mean the text is only buffered, so the final fclose has to be checked
  // as well.
  return n >= 0;
}
int writemsnewline() { return writemsf("\n"); }
int writemsstartstruct(const char* name) { return writemsf("%s\n{\n", name); }
int writemsendstruct() { return writemsf("}\n"); }
// The count comes before the elements so that the reader can allocate the whole array at once. The
// line "nof 3" is what readmsarraycount expects right after the opening brace.
int writemsstartarray(const char* name, int n) { return writemsf("%s\n{\nnof %d\n", name, n); }
int writemsendarray() { return writemsf("\n}\n"); }
int writemsint(const char* name, int v) { return writemsf("%s %d ", name, v); }
int writemsboolean(const char* name, int v) { return writemsf("%s %s ", name, textualboolean(v)); }
// An enumeration value outside its table breaks the model's invariant.
int writemstype(const char* name, const char* text) {
  // The check throws rather than answering 0, so it passes straight through the record writers to
  // the catch block in mscrptio_outputscore, which removes the temporary file.
  tm_insist(text != nullptr);
  return writemsf("%s %s ", name, text);
}
int writemsniffrational(const char* name, int r) {
  // Written as top/bottom with no blank inside, such as 2/3, because the reader takes the whole
  // rational as one token.
  return writemsf("%s %d/%d ", name, getniffrattop(r), getniffratbottom(r));
}
int writemsimagepoint(const char* name, geometry_point p) { return writemsf("%s %d,%d ", name, p.row, p.column); }
int writemsstring(const char* name, const char* text) {
  if (!writemsf("%s \"", name)) return 0;
  for (const char* c = text; *c; ++c) {
    // An inner quote goes out twice, so the text a"b is written as "a""b". The reader treats a
    // quote followed by another as one character of the text and any other quote as the end.
    if (*c == '"' && std::fputc('"', mscript_iofp) == EOF) return 0;
    if (std::fputc(*c, mscript_iofp) == EOF) return 0;
  }
  return writemsf("\" ");
}

int writemsfileheader() {
  // The && chain fixes the order of the fields and stops at the first failed write; the other
  // record writers work the same way. The version and encoding written are constants, not those of
  // a file read earlier.
  return writemsstartstruct("fileheader") && writemsint("version", MSCRPTIO_VERSION) &&
         writemstype("characterencoding", textualcharacterencodingtype(MSCRPTIO_ISO88591)) && writemsendstruct();
}

int writemsclef(const MScriptClef& c) {
  return writemsstartstruct("clef") && writemstype("shape", textualclefshape(c.shape)) &&
         writemsimagepoint("centre", c.centre) && writemsint("pitchposn", c.pitchposn) && writemsendstruct();
}

int writemskeysig(const MScriptKeySig& k) {
  return writemsstartstruct("keysig") && writemsint("key", k.key) && writemsimagepoint("centre", k.centre) &&
         writemsendstruct();
}

int writemstimesig(const MScriptTimeSig& t) {
  return writemsstartstruct("timesig") && writemsboolean("showasalpha", t.showasalpha) &&
         writemsint("top", t.top) && writemsint("bottom", t.bottom) && writemsimagepoint("centre", t.centre) &&
         writemsendstruct();
}

int writemsnote(const MScriptNote& n) {
  return writemsstartstruct("note") && writemstype("shape", textualnoteresttype(n.shape)) &&
         writemsint("staveoffset", n.staveoffset) && writemsint("p", n.p) &&
         writemstype("accid", textualaccidentaltype(n.accid)) && writemsint("accid_dc", n.accid_dc) &&
         writemsboolean("normalside", n.normalside) && writemsendstruct();
}

int writemschord(const MScriptChord& c) {
  // The fields up to the beam are one chain, with the beam as a struct nested among them. The
  // newlines only break up long lines, since the reader takes any white space between tokens. The
  // chord's basicduration is not written.
  if (!(writemsstartstruct("chord") && writemsboolean("virtualstem", c.virtualstem) &&
        writemsboolean("stemup", c.stemup) && writemsboolean("stemslash", c.stemslash) && writemsnewline() &&
        writemsniffrational("tuplettransform", c.tuplettransform) && writemsint("tupletID", c.tupletID) &&
        writemsint("nofmmrestbars", c.nofmmrestbars) && writemsnewline() && writemsboolean("accent", c.accent) &&
        writemsboolean("staccato", c.staccato) && writemsboolean("marcato", c.marcato) &&
        writemsboolean("staccatissimo", c.staccatissimo) && writemsboolean("tenuto", c.tenuto) &&
        writemsboolean("pause", c.pause) && writemsboolean("upbow", c.upbow) &&
        writemsboolean("downbow", c.downbow) && writemsboolean("trill", c.trill) &&
        writemsboolean("mordent", c.mordent) && writemsboolean("invmordent", c.invmordent) && writemsnewline() &&
        writemsint("naugdots", c.naugdots) && writemsint("nflags", c.nflags) &&
        writemsimagepoint("flagposn", c.flagposn) && writemsint("headend", c.headend) &&
        writemsstartstruct("beam") && writemsint("id", c.beam.id) && writemsint("nofnodes", c.beam.nofnodes) &&
        writemsint("nofleft", c.beam.nofleft) && writemsint("nofright", c.beam.nofright) && writemsendstruct()))
    return 0;
  // Checked before the loop below indexes the fixed notes slots, and the same limit is enforced
  // when a chord is read.
  tm_insist(c.nofnotes >= 0 && c.nofnotes <= MSCRIPT_MAXNOTES);
  // A chord without notes gets no notes array, because readmsarraycount refuses a count of 0 with
  // "Xmssyntax".
  if (c.nofnotes > 0) {
    if (!writemsstartarray("notes", c.nofnotes)) return 0;
    for (int i = 0; i < c.nofnotes; ++i)
      if (!writemsnote(c.notes[i])) return 0;
    if (!writemsendarray()) return 0;
  }
  return writemsendstruct();
}

int writemsbarline(const MScriptBarline& b) {
  return writemsstartstruct("barline") && writemstype("type", textualbarlinetype(b.type)) &&
         writemsint("leftlinex", b.leftlinex) && writemsint("rightlinex", b.rightlinex) &&
         writemsboolean("invented", b.invented) && writemsendstruct();
}

// The items of one kind as an array, in item order; left out when none.
int writemsbaritems(const MScriptBar& bar, int kind, const char* name) {
  int n = 0;
  // A first pass counts the items of this kind, since the number has to be written before the
  // elements. The second pass must select by the same test, or the count and the elements would
  // disagree and the reader would fail with "Xmsarrsyn".
  for (int i = 0; i < bar.nofitems; ++i) n += bar.items[i].kind == kind;
  if (n == 0) return 1;
  if (!writemsstartarray(name, n)) return 0;
  for (int i = 0; i < bar.nofitems; ++i) {
    const MScriptBarItem& it = bar.items[i];
    if (it.kind != kind) continue;
    // The last branch takes whatever is neither a clef nor a key signature to be a chord, so a
    // call for another kind would need a branch of its own here.
    const int ok = kind == MSCRIPT_CLEF ? writemsclef(it.clef)
                   : kind == MSCRIPT_KEYSIG ? writemskeysig(it.keysig)
                                             : writemschord(it.chord);
    if (!ok) return 0;
  }
  return writemsendarray();
}

int writemsbar(const MScriptBar& bar) {
  // Every bar ends with its barline, and every item is of a known kind.
  tm_insist(bar.nofitems > 0 && bar.items != nullptr && bar.items[bar.nofitems - 1].kind == MSCRIPT_BARLINE);
  // Stays -1 when the bar has no time signature, and the struct is then left out. The bar record
  // in the file has one timesig rather than an array, so a single index is enough; the last one
  // found is used.
  int timesig = -1;
  for (int i = 0; i < bar.nofitems; ++i) {
    // An item of an unknown kind would match none of the passes below and vanish from the file
    // without notice, so it is stopped here.
    tm_insist(bar.items[i].kind <= MSCRIPT_BARLINE);
    if (bar.items[i].kind == MSCRIPT_TIMESIG) timesig = i;
  }
  // Items are grouped by kind, so their left-to-right order across kinds is not in the file. It is
  // recovered from their columns when mscriptiosortbars runs at the end of a read.
  return writemsstartstruct("bar") && writemsbaritems(bar, MSCRIPT_CLEF, "clefs") &&
         writemsbaritems(bar, MSCRIPT_KEYSIG, "keysigs") &&
         (timesig < 0 || writemstimesig(bar.items[timesig].timesig)) &&
         writemsbaritems(bar, MSCRIPT_CHORD, "chords") && writemsbarline(bar.items[bar.nofitems - 1].barline) &&
         writemsendstruct();
}

int writemslyricelement(const MScriptLyricElement& e) {
  return writemsstartstruct("lyricelement") && writemsboolean("extender", e.extender) && writemsint("c0", e.c0) &&
         writemsint("c1", e.c1) && writemsstring("text$", e.text$) && writemsint("midc", e.midc) &&
         writemsendstruct();
}

int writemslyricline(const MScriptLyricLine& l) {
  if (!(writemsstartstruct("lyricline") && writemsint("abot", l.abot) && writemsint("height", l.height) &&
        writemsint("style", l.style)))
    return 0;
  if (l.nofelements > 0) {
    if (!writemsstartarray("elements", l.nofelements)) return 0;
    for (int i = 0; i < l.nofelements; ++i)
      if (!writemslyricelement(l.elements[i])) return 0;
    if (!writemsendarray()) return 0;
  }
  return writemsendstruct();
}

int writemsstavetext(const MScriptStaveText& t) {
  return writemsstartstruct("text") && writemsint("abot", t.abot) && writemsint("c0", t.c0) &&
         writemsint("c1", t.c1) && writemsint("height", t.height) && writemsint("style", t.style) &&
         writemsint("type", t.type) && writemsstring("text$", t.text$) && writemsendstruct();
}

int writemsdynamic(const MScriptDynamic& d) {
  return writemsstartstruct("dynamic") && writemstype("type", textualdynamictype(d.type)) &&
         writemsint("c", d.c) && writemsint("c0", d.c0) && writemsint("c1", d.c1) && writemsint("r", d.r) &&
         writemsendstruct();
}

int writemsflowcontrol(const MScriptFlowControl& d) {
  return writemsstartstruct("flowcontrol") && writemstype("type", textualflowcontroltype(d.type)) &&
         writemsint("c", d.c) && writemsint("c0", d.c0) && writemsint("c1", d.c1) && writemsint("r", d.r) &&
         writemsendstruct();
}

int writemsfloatingsymbol(const MScriptFloatingSymbol& f) {
  return writemsstartstruct("floatingsymbol") && writemstype("type", textualfloatingsymboltype(f.type)) &&
         writemsint("c", f.c) && writemsint("r", f.r) && writemsendstruct();
}

int writemssluretc(const MScriptSlurEtc& s) {
  return writemsstartstruct("slur") && writemsimagepoint("leftpt", s.leftpt) &&
         writemsimagepoint("rightpt", s.rightpt) && writemsint("radius", s.radius) && writemsnewline() &&
         writemsendstruct();
}

// An array of records written by `write`; left out when empty.
template <class T, class W>
int writemsarray(const char* name, int n, const T* records, W write) {
  // Leaving out an empty array counts as success, so the caller's && chain goes on. On reading,
  // the missing field simply leaves the count and pointer that the record's initialiser set.
  if (n <= 0) return 1;
  if (!writemsstartarray(name, n)) return 0;
  for (int i = 0; i < n; ++i)
    if (!write(records[i])) return 0;
  return writemsendarray();
}

int writemsstave(const MScriptStave& st) {
  // The array names here must match the names tested in readmsstave, and the struct name each
  // element writer uses must match the element name given to readmsarray there, such as
  // "lyriclines" with "lyricline". A mismatch in the first skips the data; in the second it fails
  // the read.
  return writemsstartstruct("stave") && writemsint("top", st.top) && writemsint("left", st.left) &&
         writemsint("width", st.width) && writemsint("size", st.size) &&
         writemsboolean("voicessplit", st.voicessplit) && writemsboolean("joinedtobelow", st.joinedtobelow) &&
         writemsint("stavelink", st.stavelink) && writemsboolean("invented", st.invented) &&
         writemsarray("bars", st.nofbars, st.bars, writemsbar) &&
         writemsarray("lyriclines", st.noflyriclines, st.lyriclines, writemslyricline) &&
         writemsarray("texts", st.noftexts, st.texts, writemsstavetext) &&
         writemsarray("dynamics", st.nofdynamics, st.dynamics, writemsdynamic) &&
         writemsarray("flowcontrols", st.nofflowcontrols, st.flowcontrols, writemsflowcontrol) &&
         writemsarray("floatingsymbols", st.noffloatingsymbols, st.floatingsymbols, writemsfloatingsymbol) &&
         writemsendstruct();
}

int writemssystem(const MScriptSystem& sys) {
  return writemsstartstruct("system") && writemsint("top", sys.top) && writemsint("left", sys.left) &&
         writemsint("width", sys.width) && writemsint("height", sys.height) &&
         writemsarray("staves", sys.nofstaves, sys.staves, writemsstave) &&
         writemsarray("slurs", sys.nofslurs, sys.slurs, writemssluretc) && writemsendstruct();
}

int writemspage(const MScriptPage& p) {
  return writemsstartstruct("page") && writemsint("width", p.width) && writemsint("height", p.height) &&
         writemsint("origwidth", p.origwidth) && writemsint("origheight", p.origheight) &&
         writemsint("skewangle", p.skewangle) && writemsint("rowoffset", p.rowoffset) &&
         writemsint("coloffset", p.coloffset) && writemsint("spacing", p.spacing) &&
         writemsstring("imagefpath$", p.imagefpath$) &&
         writemsarray("systems", p.nofsystems, p.systems, writemssystem) && writemsendstruct();
}

int writemsscore(const MScriptScore& s) {
  // The title's string ends with a blank before the newline, which the reader's token scan passes
  // over. unitsperstavespacing is written for the file's sake alone: readmsscore reads the number
  // and drops it.
  return writemsstartstruct("score") && writemsstring("title$", s.title$) && writemsnewline() &&
         writemsint("unitsperstavespacing", unitsperstavespacing) && writemsint("miditempo", s.miditempo) &&
         writemsint("midivelocity", s.midivelocity) && writemsboolean("midilyrics", s.midilyrics) &&
         writemsboolean("midirepeats", s.midirepeats) && writemsboolean("preedit", s.preedit) &&
         writemsnewline() && writemsarray("pages", s.nofpages, s.pages, writemspage) && writemsendstruct();
}

// ------------------------------------------------------------------ reader

using initfn = void (*)(void* record);
// Reads the value of field `name`; clears *known for a name the record
// does not have (its value is then skipped).
using fieldfn = const char* (*)(void* record, const char* name, int* known);

// The bar as read, before it becomes a list of items.
struct ReadingBar {
  // Each count is set by readmsarray together with its array, so a bar that lacks a kind keeps the
  // 0 and null from initmsreadingbar and adds nothing in the conversion.
  int32_t nofclefs;
  MScriptClef* clefs;
  int32_t nofkeysigs;
  MScriptKeySig* keysigs;
  int32_t nofchords;
  MScriptChord* chords;
  // Held as 0 or 1 so that convertreadingbars can add it directly to the number of items.
  unsigned char hastimesig;
  MScriptTimeSig timesig;
  // Zeroed before the bar's fields are read, so a bar whose text has no barline still ends with
  // one: type 0, which is Single, with its lines at column 0.
  MScriptBarline barline;
};

// The reading bars of the stave being read, freed after their conversion
// or when the read fails.
ReadingBar* readingbars = nullptr;
// Belongs to readingbars and must change together with it, since freereadingbars walks that many
// entries.
int32_t nofreadingbars = 0;

void freereadingbars() {
  if (readingbars != nullptr)
    for (int b = 0; b < nofreadingbars; ++b) {
      // The clefs, key signatures and chords were copied by value into the stave's bar items, so
      // releasing these arrays takes nothing from the finished score. After a failed read, entries
      // not yet reached hold null pointers from the zeroed allocation.
      heapmem_free(&readingbars[b].clefs);
      heapmem_free(&readingbars[b].keysigs);
      heapmem_free(&readingbars[b].chords);
    }
  heapmem_free(&readingbars);
  nofreadingbars = 0;
}

// A run of at most 32 non-blank characters after any white space; the
// blank that ends it is left in the stream.
const char* readtoken(char* out) {
  int c;
  do c = std::fgetc(mscript_iofp);
  while (c != EOF && std::isspace(c));
  // A file that ends before the token starts is a failure, while a real stream error has its own
  // tag. fgetc reports both as EOF, so ferror tells them apart.
  if (c == EOF) return std::ferror(mscript_iofp) ? "Xmsread" : "Xmstoken";
  int n = 0;
  while (c != EOF && !std::isspace(c)) {
    // Tested before storing, so at most 32 characters go into the buffer and the terminator lands
    // at index 32 at the latest. A 33rd non-blank character gives the tag.
    if (n == kTokenSize) return "Xmslongtok";
    out[n++] = char(c);
    c = std::fgetc(mscript_iofp);
  }
  out[n] = '\0';
  // The end of the file may also end a token, so the final closing brace needs no newline after
  // it.
  if (c == EOF) return std::ferror(mscript_iofp) ? "Xmsread" : nullptr;
  // readmsstring starts right after a field name and looks at single characters, so the ending
  // blank is put back for it to see.
  std::ungetc(c, mscript_iofp);
  return nullptr;
}

const char* expecttoken(const char* want, const char* tag) {
  char t[kTokenSize + 1];
  if (const char* e = readtoken(t)) return e;
  // A failure inside readtoken keeps its own tag; the caller's tag is used only when a token was
  // read and is not the expected one.
  return std::strcmp(t, want) == 0 ? nullptr : tag;
}

// A decimal number; a token that is no number gives 0, one beyond the int
// range is refused.
const char* tokentonumber(const char* t, long long lo, long long hi, long long* v) {
  // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
  // refuse a good number.
  errno = 0;
  const long long n = std::strtoll(t, nullptr, 10);
  // ERANGE covers numbers too large even for long long, and the bounds cover the rest. With
  // INT_MIN and INT_MAX as bounds, 2147483648 is refused and 2147483647 accepted.
  if (errno == ERANGE || n < lo || n > hi) return "Xmsrange";
  *v = n;
  return nullptr;
}

const char* readmsint(int32_t* v) {
  char t[kTokenSize + 1];
  if (const char* e = readtoken(t)) return e;
  long long n = 0;
  if (const char* e = tokentonumber(t, INT_MIN, INT_MAX, &n)) return e;
  *v = int32_t(n);
  return nullptr;
}

// An int held in one byte.
const char* readmsbyte(unsigned char* v) {
  int32_t n = 0;
  if (const char* e = readmsint(&n)) return e;
  // Refused rather than cut down, since a cast would turn 256 into 0.
  if (n < 0 || n > 255) return "Xmsrange";
  *v = static_cast<unsigned char>(n);
  return nullptr;
}

const char* readmsenum(int (*fromtext)(const char*), const char* tag, unsigned char* v) {
  char t[kTokenSize + 1];
  if (const char* e = readtoken(t)) return e;
  // The result must be tested as an int before the cast, because -1 would become 255 in the byte.
  const int n = fromtext(t);
  if (n < 0) return tag;
  *v = static_cast<unsigned char>(n);
  return nullptr;
}
const char* readmsboolean(unsigned char* v) { return readmsenum(booleanfromtext, "Xmsbool", v); }

// Two numbers within -32767..32767 joined by `sep`.
const char* readmspair(char sep, const char* tag, int* a, int* b) {
  char t[kTokenSize + 1];
  if (const char* e = readtoken(t)) return e;
  // The pair has to be one token: "3/2" works, but "3 / 2" fails because the first token then has
  // no second number. Writing a terminator over the separator splits the buffer into two strings,
  // "3" and "2".
  char* at = std::strchr(t, sep);
  if (at == nullptr) return tag;
  *at = '\0';
  long long x = 0, y = 0;
  // Both numbers are parsed into locals first, so the caller's values are untouched if either is
  // out of range.
  if (const char* e = tokentonumber(t, -kPartLimit, kPartLimit, &x)) return e;
  if (const char* e = tokentonumber(at + 1, -kPartLimit, kPartLimit, &y)) return e;
  *a = int(x);
  *b = int(y);
  return nullptr;
}

// A rational as the engine packs it; its denominator (0 for the unset
// value) cannot be negative.
const char* readmsniffrational(int32_t* v) {
  int n = 0, d = 0;
  if (const char* e = readmspair('/', "Xmsrat", &n, &d)) return e;
  // The denominator takes the upper 16 bits and the numerator the lower 16, masked so that the
  // sign bits of a negative one do not run into the denominator. For 3/2 this gives 2 * 65536 + 3
  // = 131075; for -1/4 it gives 4 * 65536 + 65535 = 327679. A negative denominator would set the
  // sign bit of the packed value.
  if (d < 0) return "Xmsrange";
  *v = static_cast<int32_t>((static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(n) & 0xFFFFu));
  return nullptr;
}

const char* readmspoint(geometry_point* p) { return readmspair(',', "Xmspoint", &p->row, &p->column); }
const char* readmsimagepoint(geometry_point* p) {
  if (const char* e = readmspoint(p)) return e;
  // A point on the page image cannot lie above or left of it, so both parts must be 0 or more.
  return p->row < 0 || p->column < 0 ? "Xmsimagept" : nullptr;
}
const char* readmsstavepoint(geometry_point* p) {
  if (const char* e = readmspoint(p)) return e;
  // Only the column is limited here; a negative row such as -5,12 is accepted. Slur ends use
  // readmspoint directly and have neither limit.
  return p->column < 0 ? "Xmsstavept" : nullptr;
}

// A string into `out` of `size` bytes (null: skipped, of any length).
const char* readmsstring(char* out, int size) {
  int c;
  do c = std::fgetc(mscript_iofp);
  while (c == ' ');
  // Only spaces are skipped before the opening quote, so a string that starts on the next line is
  // refused with "Xmsnodq".
  if (c != '"') {
    if (c == EOF && std::ferror(mscript_iofp)) return "Xmsread";
    return "Xmsnodq";
  }
  int n = 0;
  for (;;) {
    c = std::fgetc(mscript_iofp);
    if (c == EOF) return std::ferror(mscript_iofp) ? "Xmsread" : "Xmsstreof";
    if (c == '"') {
      // One character of lookahead decides what a quote means. If another quote follows, both are
      // consumed and one is stored; otherwise the string is over and the character read ahead goes
      // back to the stream for the next token.
      const int next = std::fgetc(mscript_iofp);
      if (next != '"') {
        if (next == EOF && std::ferror(mscript_iofp)) return "Xmsread";
        if (next != EOF) std::ungetc(next, mscript_iofp);
        break;
      }
    }
    if (out != nullptr) {
      // Keeps one byte for the terminator: with size 4, three characters fit and the fourth is
      // refused. Nothing is silently cut short.
      if (n + 1 >= size) return "Xmslongstr";
      out[n] = char(c);
    }
    ++n;
  }
  if (out != nullptr) out[n] = '\0';
  return nullptr;
}

bool endsindollar(const char* name) {
  const size_t n = std::strlen(name);
  return n > 0 && name[n - 1] == '$';
}

// The value of a field the record does not know: a string for a "$" name,
// else one token, or a braced block with everything inside it.
const char* skipvalue(const char* name) {
  // The trailing "$" marks a string field, and this test is what makes an unknown one skippable:
  // its text may hold blanks or braces that would mislead a token scan.
  if (endsindollar(name)) return readmsstring(nullptr, 0);
  char t[kTokenSize + 1];
  if (const char* e = readtoken(t)) return e;
  // A plain value is one token, including rationals and points, so it has been consumed already.
  if (std::strcmp(t, "{") != 0) return nullptr;
  // Inside the block tokens are taken as name and value pairs. For "{ nof 1 bar { x 3 } }" the
  // depth is 1 at the start, "nof 1" passes as a pair, "bar {" raises it to 2, "x 3" passes, and
  // the two closing braces bring it to 0.
  for (int depth = 1; depth > 0;) {
    if (const char* e = readtoken(t)) return e;
    if (std::strcmp(t, "}") == 0) {
      --depth;
    } else if (std::strcmp(t, "{") == 0) {
      ++depth;
    } else if (endsindollar(t)) {
      // A string inside the block is read as a string, so a brace in its text does not alter the
      // depth.
      if (const char* e = readmsstring(nullptr, 0)) return e;
    } else {
      if (const char* e = readtoken(t)) return e;
      if (std::strcmp(t, "{") == 0) ++depth;
      else if (std::strcmp(t, "}") == 0) --depth;
    }
  }
  return nullptr;
}

const char* readmsstruct(initfn init, fieldfn field, void* record) {
  // Defaults go in before any field, because a field missing from the file is not an error and
  // keeps its default. Null means that the caller has prepared the record.
  if (init != nullptr) init(record);
  if (const char* e = expecttoken("{", "Xmssyntax")) return e;
  char name[kTokenSize + 1];
  for (;;) {
    if (const char* e = readtoken(name)) return e;
    // The caller has consumed the struct's name, so the loop sees field names until the closing
    // brace. Fields may come in any order, and a nested struct consumes its own brace inside the
    // field call.
    if (std::strcmp(name, "}") == 0) return nullptr;
    int known = 1;
    // The field reader consumes the value exactly when it knows the name. One that cleared *known
    // after reading something would make skipvalue start in the wrong place.
    if (const char* e = field(record, name, &known)) return e;
    if (!known)
      if (const char* e = skipvalue(name)) return e;
  }
}

// "{ nof N": the count, which the rest of the file must be able to hold
// (every element takes its name and two braces at least).
const char* readmsarraycount(const char* elementname, int32_t* count) {
  if (const char* e = expecttoken("{", "Xmssyntax")) return e;
  if (const char* e = expecttoken("nof", "Xmssyntax")) return e;
  int32_t n = 0;
  if (const char* e = readmsint(&n)) return e;
  // Empty arrays are left out by the writer, so a count of 0 or less is taken as bad syntax.
  if (n <= 0) return "Xmssyntax";
  const int64_t left = getfpath_bytesleft(mscript_iofp);
  // Guards the allocation against a count the file cannot back up. For "bar" an element needs at
  // least 3 + 4 = 7 bytes, as in "bar { }", so a count of 1000 with 500 bytes left is refused. The
  // product is in 64 bits to avoid overflow, and a negative answer for the bytes left skips the
  // test.
  if (left >= 0 && int64_t(n) * int64_t(std::strlen(elementname) + 4) > left) return "Xmscount";
  *count = n;
  return nullptr;
}

const char* readmselements(initfn init, fieldfn field, char* records, const char* elementname, int elemsize,
                           int count) {
  for (int i = 0; i < count; ++i) {
    // Every element carries its name, so a count larger than the elements present fails here, and
    // a smaller one fails at the closing brace below, both with "Xmsarrsyn".
    if (const char* e = expecttoken(elementname, "Xmsarrsyn")) return e;
    // The element type is not known here, so the address is worked out in bytes; elemsize must be
    // the true size of the type that init and field cast to.
    if (const char* e = readmsstruct(init, field, records + int64_t(i) * elemsize)) return e;
  }
  return expecttoken("}", "Xmsarrsyn");
}

// An array into a fresh allocation; the record keeps the count and the
// array as soon as it is allocated, so that a failure further on frees it.
template <class T>
const char* readmsarray(initfn init, fieldfn field, T** array, const char* elementname, int32_t* count) {
  // A second array of the same name in one record would overwrite the pointer to the first and
  // lose it, so it is refused.
  if (*array != nullptr) return "Xmstwice";
  int32_t n = 0;
  if (const char* e = readmsarraycount(elementname, &n)) return e;
  // The allocation size is passed as an int, so the product is tested in 64 bits before it is
  // narrowed.
  if (int64_t(n) * int64_t(sizeof(T)) > INT_MAX) return "Xmsrdmem";
  // Zeroed memory matters when an element fails halfway: the later elements have not been
  // initialised, yet the clean-up walks the full count and must find null pointers in them.
  if (!heapmem_zalloc(array, n * int(sizeof(T)))) return "Xmsrdmem";
  *count = n;
  return readmselements(init, field, reinterpret_cast<char*>(*array), elementname, int(sizeof(T)), n);
}

#define FIELD(fieldname) if (std::strcmp(name, fieldname) == 0)

// ---- records

void initmsfileheader(void* r) { std::memset(r, 0, sizeof(MScriptFileHeader)); }
const char* readmsfileheader(void* r, const char* name, int* known) {
  auto* h = static_cast<MScriptFileHeader*>(r);
  FIELD("version") {
    if (const char* e = readmsint(&h->version)) return e;
    // Newer files are refused as soon as the number is read, older ones are accepted. A header
    // without a version leaves 0, which counts as older than any other.
    return h->version > MSCRPTIO_VERSION ? "Xmsversion" : nullptr;
  }
  FIELD("characterencoding") return readmsenum(characterencodingfromtext, "Xmsenum", &h->characterencoding);
  *known = 0;
  return nullptr;
}

void initmsclef(void* r) {
  auto* c = static_cast<MScriptClef*>(r);
  std::memset(c, 0, sizeof *c);
  // Overrides the zeroed record, so a clef with no fields reads as Treble at pitch position 2.
  c->shape = Treble;
  c->pitchposn = 2;
}
const char* readmsclef(void* r, const char* name, int* known) {
  auto* c = static_cast<MScriptClef*>(r);
  FIELD("shape") return readmsenum(clefshapefromtext, "Xmsenum", &c->shape);
  FIELD("centre") return readmsstavepoint(&c->centre);
  FIELD("pitchposn") return readmsint(&c->pitchposn);
  // The writer does not put out a timeslice for clefs, key signatures, time signatures or
  // barlines; it is read when a file has one, and otherwise stays 0 from the initialiser.
  FIELD("timeslice") return readmsniffrational(&c->timeslice);
  *known = 0;
  return nullptr;
}

void initmskeysig(void* r) { std::memset(r, 0, sizeof(MScriptKeySig)); }
const char* readmskeysig(void* r, const char* name, int* known) {
  auto* k = static_cast<MScriptKeySig*>(r);
  FIELD("key") return readmsint(&k->key);
  FIELD("centre") return readmsstavepoint(&k->centre);
  FIELD("timeslice") return readmsniffrational(&k->timeslice);
  *known = 0;
  return nullptr;
}

void initmstimesig(void* r) { std::memset(r, 0, sizeof(MScriptTimeSig)); }
const char* readmstimesig(void* r, const char* name, int* known) {
  auto* t = static_cast<MScriptTimeSig*>(r);
  FIELD("showasalpha") return readmsboolean(&t->showasalpha);
  FIELD("top") return readmsint(&t->top);
  FIELD("bottom") return readmsint(&t->bottom);
  FIELD("centre") return readmsstavepoint(&t->centre);
  FIELD("timeslice") return readmsniffrational(&t->timeslice);
  *known = 0;
  return nullptr;
}

void initmsnote(void* r) { std::memset(r, 0, sizeof(MScriptNote)); }
const char* readmsnote(void* r, const char* name, int* known) {
  auto* n = static_cast<MScriptNote*>(r);
  FIELD("shape") return readmsenum(noteresttypefromtext, "Xmsenum", &n->shape);
  FIELD("staveoffset") return readmsint(&n->staveoffset);
  FIELD("p") return readmsint(&n->p);
  FIELD("accid") return readmsenum(accidentaltypefromtext, "Xmsenum", &n->accid);
  FIELD("accid_dc") return readmsint(&n->accid_dc);
  FIELD("normalside") return readmsboolean(&n->normalside);
  *known = 0;
  return nullptr;
}

void initmsbeam(void* r) {
  auto* b = static_cast<MScriptBeam*>(r);
  std::memset(b, 0, sizeof *b);
  // A chord without beam fields counts as a beam of one node, not of none.
  b->nofnodes = 1;
}
const char* readmsbeam(void* r, const char* name, int* known) {
  auto* b = static_cast<MScriptBeam*>(r);
  FIELD("id") return readmsint(&b->id);
  FIELD("nofnodes") return readmsint(&b->nofnodes);
  FIELD("nofleft") return readmsint(&b->nofleft);
  FIELD("nofright") return readmsint(&b->nofright);
  *known = 0;
  return nullptr;
}

void initmschord(void* r) { mscrptio_filldefaultchord(static_cast<MScriptChord*>(r)); }
const char* readmschord(void* r, const char* name, int* known) {
  auto* c = static_cast<MScriptChord*>(r);
  FIELD("virtualstem") return readmsboolean(&c->virtualstem);
  FIELD("stemup") return readmsboolean(&c->stemup);
  FIELD("stemslash") return readmsboolean(&c->stemslash);
  FIELD("tuplettransform") return readmsniffrational(&c->tuplettransform);
  FIELD("tupletID") return readmsint(&c->tupletID);
  FIELD("nofmmrestbars") return readmsint(&c->nofmmrestbars);
  FIELD("accent") return readmsboolean(&c->accent);
  FIELD("staccato") return readmsboolean(&c->staccato);
  FIELD("marcato") return readmsboolean(&c->marcato);
  FIELD("staccatissimo") return readmsboolean(&c->staccatissimo);
  FIELD("tenuto") return readmsboolean(&c->tenuto);
  FIELD("pause") return readmsboolean(&c->pause);
  FIELD("upbow") return readmsboolean(&c->upbow);
  FIELD("downbow") return readmsboolean(&c->downbow);
  FIELD("trill") return readmsboolean(&c->trill);
  FIELD("mordent") return readmsboolean(&c->mordent);
  FIELD("invmordent") return readmsboolean(&c->invmordent);
  FIELD("naugdots") return readmsint(&c->naugdots);
  FIELD("nflags") return readmsint(&c->nflags);
  FIELD("flagposn") return readmsstavepoint(&c->flagposn);
  FIELD("headend") return readmsint(&c->headend);
  FIELD("beam") return readmsstruct(initmsbeam, readmsbeam, &c->beam);
  FIELD("notes") {
    // Straight into the chord's note slots.
    int32_t n = 0;
    // The notes live inside the chord itself, so nothing is allocated and readmsarray cannot be
    // used. The count must be tested against MSCRIPT_MAXNOTES before any element is read, or the
    // elements would run past the slots.
    if (const char* e = readmsarraycount("note", &n)) return e;
    if (n > MSCRIPT_MAXNOTES) return "Xmsnotes";
    c->nofnotes = n;
    return readmselements(initmsnote, readmsnote, reinterpret_cast<char*>(c->notes), "note",
                          int(sizeof(MScriptNote)), n);
  }
  *known = 0;
  return nullptr;
}

void initmsbarline(void* r) { std::memset(r, 0, sizeof(MScriptBarline)); }
const char* readmsbarline(void* r, const char* name, int* known) {
  auto* b = static_cast<MScriptBarline*>(r);
  FIELD("type") return readmsenum(barlinetypefromtext, "Xmsenum", &b->type);
  FIELD("leftlinex") return readmsint(&b->leftlinex);
  FIELD("rightlinex") return readmsint(&b->rightlinex);
  FIELD("invented") return readmsboolean(&b->invented);
  FIELD("timeslice") return readmsniffrational(&b->timeslice);
  FIELD("origcentre") return readmsimagepoint(&b->origcentre);
  *known = 0;
  return nullptr;
}

void initmsreadingbar(void* r) { std::memset(r, 0, sizeof(ReadingBar)); }
const char* readmsreadingbar(void* r, const char* name, int* known) {
  auto* b = static_cast<ReadingBar*>(r);
  FIELD("clefs") return readmsarray(initmsclef, readmsclef, &b->clefs, "clef", &b->nofclefs);
  FIELD("keysigs") return readmsarray(initmskeysig, readmskeysig, &b->keysigs, "keysig", &b->nofkeysigs);
  FIELD("timesig") {
    b->hastimesig = 1;
    return readmsstruct(initmstimesig, readmstimesig, &b->timesig);
  }
  FIELD("chords") return readmsarray(initmschord, readmschord, &b->chords, "chord", &b->nofchords);
  FIELD("barline") return readmsstruct(initmsbarline, readmsbarline, &b->barline);
  *known = 0;
  return nullptr;
}

// The reading bars become the stave's bars: clefs, key signatures, the time
// signature, chords and the barline, in that order.
const char* convertreadingbars(MScriptStave* st) {
  if (nofreadingbars == 0) return nullptr;
  // The bars get their own allocation, since a reading bar and a finished bar are different
  // records. The count is stored right after it, so that a failure in a later bar still lets the
  // clean-up reach the ones already built.
  if (!heapmem_zalloc(&st->bars, nofreadingbars * int(sizeof(MScriptBar)))) return "Xmsrdmem";
  st->nofbars = st->barroom = nofreadingbars;
  for (int b = 0; b < nofreadingbars; ++b) {
    const ReadingBar& rb = readingbars[b];
    MScriptBar& bar = st->bars[b];
    mscrptio_filldefaultbar(&bar);
    // The final 1 is the barline. With one clef, two key signatures, four chords and a time
    // signature, n is 1 + 2 + 4 + 1 + 1 = 9, and the barline lands at index 8.
    const int n = rb.nofclefs + rb.nofkeysigs + rb.nofchords + rb.hastimesig + 1;
    if (int64_t(n) * int64_t(sizeof(MScriptBarItem)) > INT_MAX) return "Xmsrdmem";
    if (!heapmem_zalloc(&bar.items, n * int(sizeof(MScriptBarItem)))) return "Xmsrdmem";
    // The room equals the number of items because the allocation is exact; claiming more would let
    // a later insertion write past its end.
    bar.nofitems = bar.itemroom = n;
    int k = 0;
    for (int i = 0; i < rb.nofclefs; ++i, ++k) {
      bar.items[k].kind = MSCRIPT_CLEF;
      bar.items[k].clef = rb.clefs[i];
    }
    for (int i = 0; i < rb.nofkeysigs; ++i, ++k) {
      bar.items[k].kind = MSCRIPT_KEYSIG;
      bar.items[k].keysig = rb.keysigs[i];
    }
    if (rb.hastimesig) {
      bar.items[k].kind = MSCRIPT_TIMESIG;
      bar.items[k++].timesig = rb.timesig;
    }
    for (int i = 0; i < rb.nofchords; ++i, ++k) {
      bar.items[k].kind = MSCRIPT_CHORD;
      bar.items[k].chord = rb.chords[i];
    }
    // Here k equals n - 1, so the barline is the last item, which writemsbar,
    // mscrptio_actualbartime and mscrptio_barlinenormal all insist on.
    bar.items[k].kind = MSCRIPT_BARLINE;
    bar.items[k].barline = rb.barline;
  }
  return nullptr;
}

void initmslyricelement(void* r) { std::memset(r, 0, sizeof(MScriptLyricElement)); }
const char* readmslyricelement(void* r, const char* name, int* known) {
  auto* e = static_cast<MScriptLyricElement*>(r);
  FIELD("extender") return readmsboolean(&e->extender);
  FIELD("c0") return readmsint(&e->c0);
  FIELD("c1") return readmsint(&e->c1);
  FIELD("text$") return readmsstring(e->text$, MSCRIPT_LYRICTEXTSIZE);
  FIELD("midc") return readmsint(&e->midc);
  *known = 0;
  return nullptr;
}

void initmslyricline(void* r) { mscrptio_filldefaultlyricline(static_cast<MScriptLyricLine*>(r)); }
const char* readmslyricline(void* r, const char* name, int* known) {
  auto* l = static_cast<MScriptLyricLine*>(r);
  FIELD("abot") return readmsint(&l->abot);
  FIELD("height") {
    if (const char* e = readmsint(&l->height)) return e;
    // Files of version 2010 and before measured lyric heights otherwise.
    if (mscriptfileheader.version <= 2010) l->height = 40;
    return nullptr;
  }
  FIELD("style") return readmsint(&l->style);
  FIELD("elements")
  return readmsarray(initmslyricelement, readmslyricelement, &l->elements, "lyricelement", &l->nofelements);
  *known = 0;
  return nullptr;
}

void initmsstavetext(void* r) { mscrptio_filldefaultstavetext(static_cast<MScriptStaveText*>(r)); }
const char* readmsstavetext(void* r, const char* name, int* known) {
  auto* t = static_cast<MScriptStaveText*>(r);
  FIELD("abot") return readmsint(&t->abot);
  FIELD("c0") return readmsint(&t->c0);
  FIELD("c1") return readmsint(&t->c1);
  FIELD("height") return readmsint(&t->height);
  FIELD("style") return readmsint(&t->style);
  FIELD("type") return readmsbyte(&t->type);
  FIELD("text$") return readmsstring(t->text$, MSCRIPT_STAVETEXTSIZE);
  *known = 0;
  return nullptr;
}

void initmsdynamic(void* r) { std::memset(r, 0, sizeof(MScriptDynamic)); }
const char* readmsdynamicfields(MScriptDynamic* d, const char* name, int* known, int (*fromtext)(const char*)) {
  // The lookup function is a parameter because dynamics and flow controls have the same fields but
  // different name tables.
  FIELD("type") return readmsenum(fromtext, "Xmsenum", &d->type);
  FIELD("c") return readmsint(&d->c);
  FIELD("c0") return readmsint(&d->c0);
  FIELD("c1") return readmsint(&d->c1);
  FIELD("r") return readmsint(&d->r);
  *known = 0;
  return nullptr;
}
const char* readmsdynamic(void* r, const char* name, int* known) {
  return readmsdynamicfields(static_cast<MScriptDynamic*>(r), name, known, dynamictypefromtext);
}
const char* readmsflowcontrol(void* r, const char* name, int* known) {
  // Flow controls are handled as MScriptDynamic, as in initmsdynamic, so the two record types must
  // keep the same layout.
  return readmsdynamicfields(static_cast<MScriptDynamic*>(r), name, known, flowcontroltypefromtext);
}

void initmsfloatingsymbol(void* r) { std::memset(r, 0, sizeof(MScriptFloatingSymbol)); }
const char* readmsfloatingsymbol(void* r, const char* name, int* known) {
  auto* f = static_cast<MScriptFloatingSymbol*>(r);
  FIELD("type") return readmsenum(floatingsymboltypefromtext, "Xmsenum", &f->type);
  FIELD("c") return readmsint(&f->c);
  FIELD("r") return readmsint(&f->r);
  *known = 0;
  return nullptr;
}

void initmsstave(void* r) { mscrptio_filldefaultstave(static_cast<MScriptStave*>(r)); }
const char* readmsstave(void* r, const char* name, int* known) {
  auto* st = static_cast<MScriptStave*>(r);
  FIELD("top") return readmsint(&st->top);
  FIELD("left") return readmsint(&st->left);
  FIELD("width") return readmsint(&st->width);
  FIELD("size") return readmsint(&st->size);
  FIELD("voicessplit") return readmsboolean(&st->voicessplit);
  FIELD("joinedtobelow") return readmsboolean(&st->joinedtobelow);
  FIELD("stavelink") return readmsint(&st->stavelink);
  FIELD("invented") return readmsboolean(&st->invented);
  FIELD("bars") {
    // readmsarray cannot notice a repeated "bars" field, because it fills readingbars, which is
    // released after each conversion; the stave's own pointer is tested instead.
    if (st->bars != nullptr) return "Xmstwice";
    // On failure the reading bars are left as they are, and mscrptio_inputscore releases them when
    // the tag reaches it.
    if (const char* e = readmsarray(initmsreadingbar, readmsreadingbar, &readingbars, "bar", &nofreadingbars))
      return e;
    const char* e = convertreadingbars(st);
    // Runs whether the conversion worked or not. The next stave reads into the same pointer, and
    // readmsarray would refuse it if it were still set.
    freereadingbars();
    return e;
  }
  FIELD("lyriclines")
  return readmsarray(initmslyricline, readmslyricline, &st->lyriclines, "lyricline", &st->noflyriclines);
  FIELD("texts") return readmsarray(initmsstavetext, readmsstavetext, &st->texts, "text", &st->noftexts);
  FIELD("dynamics") return readmsarray(initmsdynamic, readmsdynamic, &st->dynamics, "dynamic", &st->nofdynamics);
  FIELD("flowcontrols")
  return readmsarray(initmsdynamic, readmsflowcontrol, &st->flowcontrols, "flowcontrol", &st->nofflowcontrols);
  FIELD("floatingsymbols")
  return readmsarray(initmsfloatingsymbol, readmsfloatingsymbol, &st->floatingsymbols, "floatingsymbol",
                     &st->noffloatingsymbols);
  *known = 0;
  return nullptr;
}

void initmssluretc(void* r) { mscrptio_filldefaultsluretc(static_cast<MScriptSlurEtc*>(r)); }
const char* readmssluretc(void* r, const char* name, int* known) {
  auto* s = static_cast<MScriptSlurEtc*>(r);
  FIELD("leftpt") return readmspoint(&s->leftpt);
  FIELD("rightpt") return readmspoint(&s->rightpt);
  FIELD("radius") return readmsint(&s->radius);
  *known = 0;
  return nullptr;
}

void initmssystem(void* r) { mscrptio_filldefaultsystem(static_cast<MScriptSystem*>(r)); }
const char* readmssystem(void* r, const char* name, int* known) {
  auto* sys = static_cast<MScriptSystem*>(r);
  FIELD("top") return readmsint(&sys->top);
  FIELD("left") return readmsint(&sys->left);
  FIELD("width") return readmsint(&sys->width);
  FIELD("height") return readmsint(&sys->height);
  FIELD("staves") return readmsarray(initmsstave, readmsstave, &sys->staves, "stave", &sys->nofstaves);
  FIELD("slurs") {
    if (const char* e = readmsarray(initmssluretc, readmssluretc, &sys->slurs, "slur", &sys->nofslurs)) return e;
    // The array was allocated for exactly this many slurs, so the capacity has to be set to the
    // same number.
    sys->slurroom = sys->nofslurs;
    return nullptr;
  }
  *known = 0;
  return nullptr;
}

void initmspage(void* r) { std::memset(r, 0, sizeof(MScriptPage)); }
const char* readmspage(void* r, const char* name, int* known) {
  auto* p = static_cast<MScriptPage*>(r);
  FIELD("width") return readmsint(&p->width);
  FIELD("height") return readmsint(&p->height);
  FIELD("origwidth") return readmsint(&p->origwidth);
  FIELD("origheight") return readmsint(&p->origheight);
  FIELD("skewangle") return readmsint(&p->skewangle);
  FIELD("rowoffset") return readmsint(&p->rowoffset);
  FIELD("coloffset") return readmsint(&p->coloffset);
  FIELD("spacing") return readmsint(&p->spacing);
  FIELD("imagefpath$") return readmsstring(p->imagefpath$, MSCRIPT_PATHSIZE);
  FIELD("systems") return readmsarray(initmssystem, readmssystem, &p->systems, "system", &p->nofsystems);
  *known = 0;
  return nullptr;
}

const char* readmsscore(void* r, const char* name, int* known) {
  auto* s = static_cast<MScriptScore*>(r);
  FIELD("title$") return readmsstring(s->title$, MSCRIPT_TITLESIZE);
  FIELD("unitsperstavespacing") {
    // The value is consumed so that the field counts as known, but it does not change the
    // program's own spacing constant.
    int32_t ignored = 0;
    return readmsint(&ignored);
  }
  FIELD("miditempo") return readmsint(&s->miditempo);
  FIELD("midivelocity") return readmsint(&s->midivelocity);
  FIELD("midilyrics") return readmsboolean(&s->midilyrics);
  FIELD("midirepeats") return readmsboolean(&s->midirepeats);
  FIELD("preedit") return readmsboolean(&s->preedit);
  FIELD("pages") return readmsarray(initmspage, readmspage, &s->pages, "page", &s->nofpages);
  *known = 0;
  return nullptr;
}

#undef FIELD

const char* readwholefile(MScriptScore* score) {
  char t[kTokenSize + 1];
  // A first token that is too long means some other kind of file, so it is reported as a wrong
  // identifier. Other failures, an empty file among them, become "Xmsread".
  if (const char* e = readtoken(t)) return std::strcmp(e, "Xmslongtok") == 0 ? "Xmsident" : "Xmsread";
  if (std::strcmp(t, kIdentifier) != 0) return "Xmsident";
  if (const char* e = expecttoken("fileheader", "Xmssyntax")) return e;
  // Must finish before the score is read, since the lyric line reader depends on the version.
  // Reading stops at the score's closing brace, and text after it is not looked at.
  if (const char* e = readmsstruct(initmsfileheader, readmsfileheader, &mscriptfileheader)) return e;
  if (const char* e = expecttoken("score", "Xmssyntax")) return e;
  // The score was set to its defaults before the read began.
  return readmsstruct(nullptr, readmsscore, score);
}

}  // namespace

// ----------------------------------------------------------- enumerations

int noteresttypefromtext(const char* s) { return fromtext(noteresttypes, s); }
int accidentaltypefromtext(const char* s) { return fromtext(accidentaltypes, s); }
int clefshapefromtext(const char* s) { return fromtext(clefshapes, s); }
int barlinetypefromtext(const char* s) { return fromtext(barlinetypes, s); }
int dynamictypefromtext(const char* s) { return fromtext(dynamictypes, s); }
int flowcontroltypefromtext(const char* s) { return fromtext(flowcontroltypes, s); }
int floatingsymboltypefromtext(const char* s) { return fromtext(floatingsymboltable, s); }
int characterencodingfromtext(const char* s) { return fromtext(characterencodings, s); }
int booleanfromtext(const char* s) { return fromtext(booleans, s); }
const char* textualnoteresttype(int v) { return totext(noteresttypes, v); }
const char* textualaccidentaltype(int v) { return totext(accidentaltypes, v); }
const char* textualclefshape(int v) { return totext(clefshapes, v); }
const char* textualbarlinetype(int v) { return totext(barlinetypes, v); }
const char* textualdynamictype(int v) { return totext(dynamictypes, v); }
const char* textualflowcontroltype(int v) { return totext(flowcontroltypes, v); }
const char* textualfloatingsymboltype(int v) { return totext(floatingsymboltable, v); }
const char* textualcharacterencodingtype(int v) { return totext(characterencodings, v); }
// Any nonzero value is written as True, so unlike the other names this one is never null and needs
// no check by the writer.
const char* textualboolean(int v) { return v ? "True" : "False"; }

// ------------------------------------------------------------- the entries

const char* mscrptio_outputscore(MScriptScore* score, const char* path) {
  if (path == nullptr || path[0] == '\0') return "Xmsopenw";
  // Placed beside the target, so the rename stays within one directory and does not have to move
  // data between file systems.
  const std::string temporary = std::string(path) + ".part";
  mscript_iofp = getfpath_fopen(temporary.c_str(), "w");
  if (mscript_iofp == nullptr) return "Xmsopenw";
  int ok = 0;
  // A broken model invariant unwinds: the stream and the temporary file go
  // first.
  try {
    ok = writemsf("%s\n", kIdentifier) && writemsfileheader() && writemsscore(*score);
  } catch (...) {
    std::fclose(mscript_iofp);
    mscript_iofp = nullptr;
    std::remove(temporary.c_str());
    // Passed on after the clean-up, so a broken invariant reaches the caller as an exception and
    // not as a tag.
    throw;
  }
  // Closed even after a failed write. fclose flushes the last buffered text, so a full disk may
  // show only here, and its result must be known before the old file is replaced.
  const int closed = std::fclose(mscript_iofp) == 0;
  mscript_iofp = nullptr;
  // The order of the tests matters: the rename is tried only when the writing and the close both
  // succeeded. In any other case the temporary file is removed and the file at path is not
  // touched.
  if (!ok || !closed || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return "Xmswrite";
  }
  return nullptr;
}

const char* mscrptio_inputscore(MScriptScore* score, const char* path) {
  // A file without a version must not inherit the last file's.
  std::memset(&mscriptfileheader, 0, sizeof mscriptfileheader);
  // Done before opening, so readwholefile can pass a null initialiser for the score and fields
  // missing from the file keep their defaults.
  mscrptio_filldefaultscore(score);
  mscript_iofp = path != nullptr ? getfpath_fopen(path, "r") : nullptr;
  if (mscript_iofp == nullptr) return "Xmsopenr";
  const char* tag = nullptr;
  // Running out of memory unwinds: the stream and the partial score go first.
  try {
    tag = readwholefile(score);
  } catch (...) {
    std::fclose(mscript_iofp);
    mscript_iofp = nullptr;
    // The reading bars are not part of the score, so mscrptio_tidyup cannot reach them and they
    // are released separately.
    freereadingbars();
    mscrptio_tidyup(score);
    std::memset(score, 0, sizeof *score);
    throw;
  }
  const int closed = std::fclose(mscript_iofp) == 0;
  mscript_iofp = nullptr;
  // A failed close counts only when the read itself succeeded, so that it does not hide the first
  // failure.
  if (tag == nullptr && !closed) tag = "Xmswrite";
  freereadingbars();
  if (tag != nullptr) {
    mscrptio_tidyup(score);
    // mscrptio_tidyup is meant for a score with a page array, and a read can fail before one
    // exists; this clears the defaults and any title in that case too.
    std::memset(score, 0, sizeof *score);
    return tag;
  }
  // Needed because the bars were built kind by kind, with clefs first and chords later, whatever
  // their columns. It runs only on a complete score, in which each bar has its barline.
  mscriptiosortbars(score);
  return nullptr;
}

// The text file has no basicduration field, so for a chord that came from a file it must have been
// worked out before this is called.
int mscrptio_chordduration(const MScriptChord* c) { return mulniffrats(c->basicduration, c->tuplettransform); }

int mscrptio_actualbartime(const MScriptBar* bar) {
  tm_insist(bar->nofitems > 0 && bar->items[bar->nofitems - 1].kind == MSCRIPT_BARLINE);
  // The barline comes after everything else in the bar, so its time from the start is the length
  // of the bar's contents. The value is only as good as the last computation of the timeslices.
  return bar->items[bar->nofitems - 1].barline.timeslice;
}

int mscrptio_barlinenormal(const MScriptBar* bar) {
  tm_insist(bar->nofitems > 0 && bar->items[bar->nofitems - 1].kind == MSCRIPT_BARLINE);
  const MScriptBarline& b = bar->items[bar->nofitems - 1].barline;
  // Both conditions are needed: a Single barline that was added without being seen on the page has
  // its invented flag set and answers 0.
  return b.type == Single && !b.invented ? 1 : 0;
}

// The sign of the difference, without its overflow for far-apart values.
int cmp_noteheadposns(const void* a, const void* b) {
  // Takes untyped pointers in the form qsort calls, and both must point to MScriptNote records.
  // Positions -3 and 4 give -1, so the lower one comes first.
  const int pa = static_cast<const MScriptNote*>(a)->p, pb = static_cast<const MScriptNote*>(b)->p;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

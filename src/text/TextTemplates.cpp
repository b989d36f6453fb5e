/*
 * Holds the glyph reader's template table, NewChars with its count nNewChars, and moves it between
 * memory, the fixed-size binary records of the data file and the training text. Loading goes from
 * file to bytes to TextTemplatesFromBytes, which parses record by record; saving starts from
 * TextTemplateBytes, whose Write functions mirror the Read functions field by field. The training
 * text takes a separate path, token by token through NextToken into ReadTemplateFields, in another
 * field order. Both ways of filling the table set nNewChars to 0 first and raise it only once a
 * whole template is stored, so a failure leaves whole templates behind.
 */
#include "text/TextTemplates.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "host/ByteIO.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"
#include "platform/WorkFolder.h"

CharTemplate NewChars[kMaxTextTemplates];
uint32_t nNewChars = 0;

namespace {

const char16_t kTooMany[] = u"Insufficient memory allocated to load all text definitions.";
const char16_t kShort[] =
    u"The text template file ends inside a template: only the whole templates before it are used.";

// The order of these eight bytes is the file format and must match WriteSide. With the word read
// by ReadSideWord, one side takes 12 bytes.
void ReadSide(host::ByteReader& in, StrokeSide* s) {
  s->closedLow = static_cast<uint8_t>(in.U8());
  s->closedHigh = static_cast<uint8_t>(in.U8());
  s->closedIdealLow = static_cast<uint8_t>(in.U8());
  s->closedIdealHigh = static_cast<uint8_t>(in.U8());
  s->openLow = static_cast<uint8_t>(in.U8());
  s->openHigh = static_cast<uint8_t>(in.U8());
  s->openIdealLow = static_cast<uint8_t>(in.U8());
  s->openIdealHigh = static_cast<uint8_t>(in.U8());
}

void ReadSideWord(host::ByteReader& in, StrokeSide* s) {
  // Bits 0 to 2 hold the direction and bit 3 the gap: a word of 13 (binary 1101) gives direction 5
  // with the gap set. Higher bits are ignored here and written back as 0.
  const uint32_t w = in.U32LE();
  s->direction = w & 7;
  s->gap = (w >> 3 & 1) != 0;
}

// One record is 24 bytes of placing and modes, four sides of 12 and a last word of 4: 24 + 48 + 4
// = 76, which is kStrokeRecordBytes.
void ReadStroke(host::ByteReader& in, TemplateStroke* s) {
  for (uint8_t& b : s->seed) b = static_cast<uint8_t>(in.U8());
  for (uint8_t& b : s->rows) b = static_cast<uint8_t>(in.U8());
  for (uint8_t& b : s->columns) b = static_cast<uint8_t>(in.U8());
  s->minWidth = static_cast<uint8_t>(in.U8());
  s->minHeight = static_cast<uint8_t>(in.U8());
  // Two padding bytes follow the 14 read so far and put the modes word at offset 16.
  in.Skip(2);
  const uint32_t modes = in.U32LE();
  // Two bits for each mode: a word of 6 (binary 0110) gives hMode 2 and vMode 1.
  s->hMode = modes & 3;
  s->vMode = modes >> 2 & 3;
  for (uint8_t& b : s->centre) b = static_cast<uint8_t>(in.U8());
  for (StrokeSide& side : s->sides) {
    ReadSide(in, &side);
    ReadSideWord(in, &side);
  }
  const uint32_t w = in.U32LE();
  s->colour = (w & 1) != 0;
  s->kind = w >> 1 & 3;
}

// Eight bytes come before the strokes and twelve after them: 8 + 10 × 76 + 12 = 780. Changing a
// field's size or a Skip breaks kTemplateRecordBytes, on which the loader's length check relies.
void ReadTemplate(host::ByteReader& in, CharTemplate* t) {
  t->character = static_cast<uint8_t>(in.U8());
  t->typeface = static_cast<uint8_t>(in.U8());
  in.Skip(2);
  t->attribute = static_cast<uint8_t>(in.U8());
  in.Skip(3);
  // Ten strokes are read whatever the count says; the count is stored after them.
  for (TemplateStroke& s : t->strokes) ReadStroke(in, &s);
  t->tieRank = in.U8();
  t->strokeCount = in.U8();
  in.Skip(2);
  t->lowNum = static_cast<uint8_t>(in.U8());
  t->lowDen = static_cast<uint8_t>(in.U8());
  t->highNum = static_cast<uint8_t>(in.U8());
  t->highDen = static_cast<uint8_t>(in.U8());
  t->priority = in.U8() != 0;
  in.Skip(3);
}

void WriteSide(host::ByteWriter& out, const StrokeSide& s) {
  const uint8_t b[8] = {s.closedLow, s.closedHigh, s.closedIdealLow, s.closedIdealHigh,
                        s.openLow,   s.openHigh,   s.openIdealLow,   s.openIdealHigh};
  out.Bytes(b, sizeof b);
  // Training text can supply a direction up to 255, so it is masked: a 9 would otherwise set the
  // gap bit as well as direction 1.
  out.U32LE((s.direction & 7) | (s.gap ? 8u : 0u));
}

void WriteStroke(host::ByteWriter& out, const TemplateStroke& s) {
  out.Bytes(s.seed, 4);
  out.Bytes(s.rows, 4);
  out.Bytes(s.columns, 4);
  out.U8(s.minWidth);
  out.U8(s.minHeight);
  out.U16LE(0);
  // Without the mask a large hMode would spill into the bits of vMode; the shift binds tighter
  // than the or.
  out.U32LE((s.hMode & 3) | (s.vMode & 3) << 2);
  out.Bytes(s.centre, 4);
  for (const StrokeSide& side : s.sides) WriteSide(out, side);
  out.U32LE((s.colour ? 1u : 0u) | (s.kind & 3) << 1);
}

void WriteTemplate(host::ByteWriter& out, const CharTemplate& t) {
  out.U8(t.character);
  out.U8(t.typeface);
  out.U16LE(0);
  out.U8(t.attribute);
  out.U24LE(0);
  for (const TemplateStroke& s : t.strokes) WriteStroke(out, s);
  out.U8(t.tieRank);
  out.U8(t.strokeCount);
  out.U16LE(0);
  out.U8(t.lowNum);
  out.U8(t.lowDen);
  out.U8(t.highNum);
  out.U8(t.highDen);
  out.U8(t.priority ? 1 : 0);
  out.U24LE(0);
}

// One token, and whether the text held one (false at its end).
uint8_t NextToken(FILE* in, bool* got) {
  *got = false;
  for (;;) {
    int c = std::fgetc(in);
    if (c == EOF) return 0;
    if (c >= '0' && c <= '9') {
      unsigned value = 0;
      while (c >= '0' && c <= '9') {
        // Reduced at each digit, so 300 goes 3, 30, 44.
        value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;  // long numbers stay in range
        c = std::fgetc(in);
      }
      *got = true;
      return static_cast<uint8_t>(value);
    }
    if (c == '\'') {
      // The first byte after the quote is the value whatever it is, and the rest up to the closing
      // quote is dropped: 'ab' gives the code of a, and three quotes in a row give the quote
      // itself.
      c = std::fgetc(in);
      if (c == EOF) return 0;
      int d;
      do d = std::fgetc(in);
      while (d != EOF && d != '\'');
      *got = true;
      return static_cast<uint8_t>(c);
    }
    if (c == '/') {
      // A closed comment sends the loop on to the next token; one still open at the end of the
      // text counts as no token.
      do c = std::fgetc(in);
      while (c != EOF && c != '/');
      if (c == EOF) return 0;
    }
  }
}

}  // namespace

// A 0 token and the end of the text look the same to the caller; NextToken's flag tells them
// apart.
uint8_t ReadDataEntry(FILE* in) {
  bool got;
  return NextToken(in, &got);
}

std::vector<uint8_t> TextTemplateBytes() {
  host::ByteWriter out;
  const uint32_t n = std::min<uint32_t>(nNewChars, kMaxTextTemplates);
  out.U32LE(n);
  for (uint32_t i = 0; i < n; ++i) WriteTemplate(out, NewChars[i]);
  return out.Get();
}

bool TextTemplatesFromBytes(const uint8_t* bytes, size_t size, const char16_t** message) {
  *message = u"";
  // Emptied before the first check, so damaged bytes never leave the previous table in use.
  nNewChars = 0;
  host::ByteReader in(bytes, size);
  const uint32_t count = in.U32LE();
  if (!in.ok()) {
    *message = kShort;
    return false;
  }
  uint32_t wanted = count;
  if (count > static_cast<uint32_t>(kMaxTextTemplates)) {
    *message = kTooMany;
    wanted = kMaxTextTemplates;
  }
  // Whole records only: the file's size is checked before each one.
  for (uint32_t i = 0; i < wanted; ++i) {
    // A file claiming three templates but holding two and a half keeps two and answers false.
    if (in.Left() < kTemplateRecordBytes) {
      *message = kShort;
      return false;
    }
    CharTemplate t;
    ReadTemplate(in, &t);
    NewChars[nNewChars++] = t;
  }
  // True only when no message was set, so a count above 220 answers false even though 220
  // templates were loaded.
  return **message == 0;
}

bool loadNewTextDataFileFrom(const char16_t* path) {
  nNewChars = 0;
  FILE* f = File_Open(path, FILE_ACCESS_READ, true);
  if (!f) return false;
  const int extent = File_ReadExtent(f);
  // Never more than the largest table needs, whatever the file claims.
  const size_t most = 4 + kTemplateRecordBytes * kMaxTextTemplates;
  // An extent of 0 or less gives an empty buffer, and the cap is 4 + 780 × 220 = 171,604 bytes.
  std::vector<uint8_t> bytes(extent > 0 ? std::min<size_t>(static_cast<size_t>(extent), most) : 0);
  const bool read = bytes.empty() || File_ReadBytes(f, bytes.data(), static_cast<int>(bytes.size())) == 0;
  File_Close(f);
  // A failed read is parsed as an empty file, so it empties the table as well.
  if (!read) bytes.clear();
  const char16_t* message = u"";
  const bool ok = TextTemplatesFromBytes(bytes.data(), bytes.size(), &message);
  if (*message) Error_Report(0, message);
  return ok;
}

void loadNewTextDataFile() {
  char16_t path[kMaxPathUnits + 1];
  MakeFullFileName(path, u"Resources:TextChrs");
  loadNewTextDataFileFrom(path);
}

bool saveNewTextDataFile(const char16_t* path) {
  const std::vector<uint8_t> bytes = TextTemplateBytes();
  // The callback's true means the bytes were written; File_SaveWhole answers null on success and
  // otherwise the error to show.
  if (file_error* e = File_SaveWhole(path, [&](FILE* f) {
        return File_WriteBytes(f, bytes.data(), static_cast<int>(bytes.size())) == nullptr;
      })) {
    Error_Report(0, e->errmess);
    return false;
  }
  return true;
}

// Here the stroke count comes before the strokes, because the text holds only that many, unlike
// the ten of a binary record.
void ReadTemplateFields(CharTemplate* t, const std::function<uint8_t()>& next) {
  const uint8_t face = next();
  t->typeface = face == 0 ? 16 : face == 1 ? 18 : face;
  t->strokeCount = next();
  t->tieRank = next();
  t->lowNum = next();
  t->lowDen = next();
  t->highNum = next();
  t->highDen = next();
  t->priority = next() != 0;
  // A count above 10 still reads its strokes, so the next template stays
  // in step; the reader scores such a template 0.
  for (uint32_t k = 0; k < t->strokeCount; ++k) {
    // Values of strokes past the tenth land here and are lost, which keeps the writes inside
    // t->strokes.
    TemplateStroke spare;
    TemplateStroke& s = k < static_cast<uint32_t>(kMaxTemplateStrokes) ? t->strokes[k] : spare;
    for (uint8_t& b : s.seed) b = next();
    for (uint8_t& b : s.rows) b = next();
    for (uint8_t& b : s.columns) b = next();
    s.minWidth = next();
    s.minHeight = next();
    s.hMode = next();
    s.vMode = next();
    for (uint8_t& b : s.centre) b = next();
    s.colour = next() != 0;
    s.kind = next();
    for (StrokeSide& side : s.sides) {
      side.closedLow = next();
      side.closedHigh = next();
      side.closedIdealLow = next();
      side.closedIdealHigh = next();
      side.openLow = next();
      side.openHigh = next();
      side.openIdealLow = next();
      side.openIdealHigh = next();
      side.direction = next();
      side.gap = next() != 0;
    }
  }
}

// True means the text could be opened, even when its last template was dropped.
bool createNewTextData(const char16_t* path) {
  nNewChars = 0;
  FILE* in = File_Open(path, FILE_ACCESS_READ, true);
  if (!in) return false;
  bool all = true;  // every token asked for was there
  auto next = [&]() {
    bool got;
    const uint8_t v = NextToken(in, &got);
    if (!got) all = false;
    return v;
  };
  for (;;) {
    CharTemplate& t = NewChars[nNewChars];
    // Working on a copy keeps a template cut short out of the table.
    CharTemplate read = t;  // the attribute and unused strokes stay as they were
    bool got;
    read.character = NextToken(in, &got);
    // A 0 in place of a character also ends the import.
    if (!got || read.character == 0) break;
    ReadTemplateFields(&read, next);
    if (!all) {
      const std::u16string text = u"The training text ends inside template " +
                                  std::u16string(1, static_cast<char16_t>(read.character)) +
                                  u": it is left out.";
      Error_Report(0, text.c_str());
      break;
    }
    t = read;
    // The limit is tested after the store, so NewChars is never indexed at 220; a text of exactly
    // 220 templates reports message 628 too.
    if (++nNewChars == static_cast<uint32_t>(kMaxTextTemplates)) {
      Msgs_Report(0, 628);
      break;
    }
  }
  File_Close(in);
  return true;
}

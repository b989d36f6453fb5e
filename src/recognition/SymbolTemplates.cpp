#include "recognition/SymbolTemplates.h"

#include <cstdio>
#include <cstring>

#include "host/ByteIO.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"
#include "platform/TextBytes.h"
#include "recognition/LineTemplates.h"
#include "recognition/OutlineTracer.h"
#include "recognition/ShapeSampling.h"

namespace {

const struct { int columns, rows; } kSections[kNumSections] = {{8, 8}, {8, 16}, {16, 16}, {8, 32}, {16, 32}};

SymbolTemplateData g_Data;
NotationNetwork g_Net;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Message 661 with the file's path and what is wrong with it.
void ReportFile(const std::string& path, const std::string& why) {
  char16_t text[256];
  Msgs_Lookup(661, text, 256);
  std::u16string all(text);
  all += platform::BytesToUtf16(path);
  if (!why.empty()) all += u" (" + platform::BytesToUtf16(why) + u")";
  Error_Report(0, all.c_str());
}

bool ReadNeighbours(host::ByteReader& in, NeighbourTable* t, const char* side, std::string* error) {
  const uint32_t rows = in.U8();
  if (!in.ok()) return Fail(error, std::string("the file ends before the ") + side + " neighbour table");
  if (rows > uint32_t(kNeighbourRows))
    return Fail(error, std::string(side) + " neighbour table of " + std::to_string(rows) + " rows (at most 128)");
  t->rows = int(rows);
  for (int r = 0; r < t->rows; ++r)
    for (int k = 0; k < kNeighbourEntries; ++k) {
      t->ids[r][k] = int16_t(in.U8());
      t->dists[r][k] = int16_t(in.U8());
      t->bonuses[r][k] = int16_t(in.U8());
    }
  if (!in.ok()) return Fail(error, std::string("the file ends inside the ") + side + " neighbour table");
  return true;
}

void WriteNeighbours(host::ByteWriter& out, const NeighbourTable& t) {
  out.U8(uint32_t(t.rows));
  for (int r = 0; r < t.rows; ++r)
    for (int k = 0; k < kNeighbourEntries; ++k) {
      out.U8(uint32_t(t.ids[r][k]));
      out.U8(uint32_t(t.dists[r][k]));
      out.U8(uint32_t(t.bonuses[r][k]));
    }
}

uint32_t Le32(const uint8_t* p) { return host::ReadU32LE(p); }

// One character block at `at` of `area` (its `size` bytes), with every
// offset checked.
bool CheckCharBlock(const std::vector<uint8_t>& area, size_t at, size_t* length,
                    const std::vector<uint8_t>& nodes, std::string* error) {
  const std::string where = "character block at " + std::to_string(at);
  if (area.size() - at < 4) return Fail(error, where + " is cut short");
  const size_t len = size_t(area[at]) | size_t(area[at + 1]) << 8;
  if (len < 12 || len > area.size() - at) return Fail(error, where + " has a length outside the area");
  const uint8_t* b = area.data() + at;
  size_t p = 4;
  for (;;) {
    if (len - p < 2) return Fail(error, where + ": sub-records run past its end");
    const uint8_t tag = b[p], sublen = b[p + 1];
    if (tag == 0) {
      if (len - p < 4) return Fail(error, where + ": sub-records run past its end");
      p += 4;
      break;
    }
    if (sublen < 2 || sublen > len - p) return Fail(error, where + ": a sub-record runs past its end");
    if (tag == 10 && sublen < 6) return Fail(error, where + ": a cost-limit record is too short");
    if (tag == 3 && sublen < 4) return Fail(error, where + ": a placement record is too short");
    p += sublen;
  }
  if (len - p < 4) return Fail(error, where + ": no node count");
  const uint32_t n = Le32(b + p);
  p += 4;
  if (n > (len - p) / 4) return Fail(error, where + ": node offsets run past its end");
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t off = Le32(b + p + 4 * i);
    if (off >= nodes.size()) return Fail(error, where + ": a node offset lies outside the node area");
    std::string why;
    if (!CheckShapeCode(nodes.data() + off, nodes.size() - off, &why)) return Fail(error, where + ": " + why);
    if (nodes[off + 4] != 8 || nodes[off + 5] != 8) return Fail(error, where + ": a node is not 8 x 8");
  }
  *length = len;
  return true;
}

}  // namespace

SymbolTemplateData::SymbolTemplateData() {
  for (int i = 0; i < kNumSections; ++i) {
    sections[i].columns = kSections[i].columns;
    sections[i].rows = kSections[i].rows;
  }
}

int TemplateSectionIndex(int columns, int rows) {
  for (int i = 0; i < kNumSections; ++i)
    if (kSections[i].columns == columns && kSections[i].rows == rows) return i;
  return -1;
}

bool CheckShapeCode(const uint8_t* code, size_t size, std::string* error) {
  if (size < 8) return Fail(error, "a shape code is cut short");
  const uint32_t len = Le32(code);
  if (len < 8 || len > size) return Fail(error, "a shape code's length lies outside its area");
  const int lines = code[4] + code[5];
  if (code[4] == 0 || code[5] == 0) return Fail(error, "a shape code has no rows or columns");
  size_t p = 8;
  for (int i = 0; i < lines; ++i) {
    if (p >= len) return Fail(error, "a shape code's lines run past its length");
    const uint8_t l = code[p];
    if (l < 4 || l % 4 != 0 || l > len - p) return Fail(error, "a shape code holds a damaged line");
    p += l;
  }
  if (p != len) return Fail(error, "a shape code's length does not match its lines");
  return true;
}

bool ParseSymbolTemplates(const std::vector<uint8_t>& bytes, SymbolTemplateData* out, std::string* error) {
  *out = SymbolTemplateData();
  host::ByteReader in(bytes.data(), bytes.size());
  const uint32_t nsections = in.U8();
  if (!in.ok()) return Fail(error, "the file is empty");
  bool seen[kNumSections] = {};
  for (uint32_t s = 0; s < nsections; ++s) {
    const uint32_t columns = in.U8(), rows = in.U8(), count = in.U16LE();
    if (!in.ok()) return Fail(error, "the file ends inside the head of section " + std::to_string(s + 1));
    const size_t size = size_t(columns * rows / 2 + 8);
    const int index = TemplateSectionIndex(int(columns), int(rows));
    if (index < 0) {  // a grid the recognisers do not use: passed over
      if (!in.Skip(size * count)) return Fail(error, "the file ends inside section " + std::to_string(s + 1));
      continue;
    }
    if (seen[index])
      return Fail(error, "two sections of " + std::to_string(columns) + " x " + std::to_string(rows));
    seen[index] = true;
    if (count % 8 != 0)
      return Fail(error, "section " + std::to_string(columns) + " x " + std::to_string(rows) + " holds " +
                             std::to_string(count) + " records, not whole groups of 8");
    TemplateSection& sec = out->sections[index];
    sec.count = int(count);
    if (!in.Take(size * count, &sec.records))
      return Fail(error, "the file ends inside section " + std::to_string(columns) + " x " + std::to_string(rows));
  }
  for (int i = 0; i < 256; ++i) out->numComponents[i] = int16_t(in.U8());
  for (int i = 0; i < 256; ++i) out->doubleWidth[i] = in.U8() != 0;
  if (!in.ok()) return Fail(error, "the file ends inside the per-symbol tables");
  if (!ReadNeighbours(in, &out->left, "left", error)) return false;
  if (!ReadNeighbours(in, &out->right, "right", error)) return false;
  if (in.Left() != 0) return Fail(error, "the file goes on after the right neighbour table");
  return true;
}

std::vector<uint8_t> WriteSymbolTemplates(const SymbolTemplateData& data) {
  host::ByteWriter out;
  out.U8(kNumSections);
  for (const TemplateSection& sec : data.sections) {
    out.U8(uint32_t(sec.columns));
    out.U8(uint32_t(sec.rows));
    out.U16LE(uint32_t(sec.count));
    out.Bytes(sec.records.data(), size_t(sec.count) * size_t(sec.RecordSize()));
  }
  for (int i = 0; i < 256; ++i) out.U8(uint32_t(data.numComponents[i]));
  for (int i = 0; i < 256; ++i) out.U8(data.doubleWidth[i] ? 1 : 0);
  WriteNeighbours(out, data.left);
  WriteNeighbours(out, data.right);
  return out.Get();
}

bool ParseNotationNetwork(const std::vector<uint8_t>& bytes, NotationNetwork* out, std::string* error) {
  *out = NotationNetwork();
  host::ByteReader in(bytes.data(), bytes.size());
  const uint32_t nchar = in.U32LE(), charSize = in.U32LE();
  if (!in.ok()) return Fail(error, "the file ends inside its head");
  if (charSize > in.Left()) return Fail(error, "the character area runs past the end of the file");
  in.Take(charSize, &out->charArea);
  const uint32_t nnode = in.U32LE(), nodeSize = in.U32LE();
  if (!in.ok()) return Fail(error, "the file ends before the node area");
  if (nodeSize > in.Left()) return Fail(error, "the node area runs past the end of the file");
  in.Take(nodeSize, &out->nodeArea);
  for (int i = 0; i < 256; ++i) out->intensity[i] = int32_t(in.U32LE());
  if (!in.ok()) return Fail(error, "the file ends inside the intensity table");
  if (in.Left() != 0) return Fail(error, "the file goes on after the intensity table");
  if (nchar > charSize / 12 || nnode > nodeSize / 8) return Fail(error, "block counts larger than their areas");
  out->nCharBlocks = int(nchar);
  out->nNodeBlocks = int(nnode);
  size_t at = 0;
  for (uint32_t i = 0; i < nchar; ++i) {
    size_t len = 0;
    if (!CheckCharBlock(out->charArea, at, &len, out->nodeArea, error)) return false;
    at += len;
  }
  return true;
}

std::vector<uint8_t> WriteNotationNetwork(const NotationNetwork& net) {
  host::ByteWriter out;
  out.U32LE(uint32_t(net.nCharBlocks));
  out.U32LE(uint32_t(net.charArea.size()));
  out.Bytes(net.charArea);
  out.U32LE(uint32_t(net.nNodeBlocks));
  out.U32LE(uint32_t(net.nodeArea.size()));
  out.Bytes(net.nodeArea);
  for (int i = 0; i < 256; ++i) out.U32LE(uint32_t(net.intensity[i]));
  return out.Get();
}

// ---- the loaded tables ----------------------------------------------------

uint8_t* S8x8Area = nullptr;
int numS8x8 = 0;
uint8_t* S8x16Area = nullptr;
int numS8x16 = 0;
uint8_t* S16x16Area = nullptr;
int numS16x16 = 0;
uint8_t* S8x32Area = nullptr;
int numS8x32 = 0;
uint8_t* S16x32Area = nullptr;
int numS16x32 = 0;
int16_t NumComponents[256];
bool DoubleWidth[256];
int16_t nleftSymbols = 0, nrightSymbols = 0;
int16_t (*leftSymbolIds)[kNeighbourEntries] = g_Data.left.ids;
int16_t (*leftSymbolDists)[kNeighbourEntries] = g_Data.left.dists;
int16_t (*leftSymbolBonuses)[kNeighbourEntries] = g_Data.left.bonuses;
int16_t (*rightSymbolIds)[kNeighbourEntries] = g_Data.right.ids;
int16_t (*rightSymbolDists)[kNeighbourEntries] = g_Data.right.dists;
int16_t (*rightSymbolBonuses)[kNeighbourEntries] = g_Data.right.bonuses;
const int16_t NumVariations = 3;
int nCharBlocks = 0, sizeofCharArea = 0, nNodeBlocks = 0, sizeofNodeArea = 0;
uint8_t* charArea = nullptr;
uint8_t* nodeArea = nullptr;
int32_t Intensity[256];
bool quit = false;

namespace {

void PublishTemplates() {
  uint8_t** areas[kNumSections] = {&S8x8Area, &S8x16Area, &S16x16Area, &S8x32Area, &S16x32Area};
  int* counts[kNumSections] = {&numS8x8, &numS8x16, &numS16x16, &numS8x32, &numS16x32};
  for (int i = 0; i < kNumSections; ++i) {
    TemplateSection& s = g_Data.sections[i];
    *areas[i] = s.count ? s.records.data() : nullptr;
    *counts[i] = s.count;
  }
  std::memcpy(NumComponents, g_Data.numComponents, sizeof NumComponents);
  std::memcpy(DoubleWidth, g_Data.doubleWidth, sizeof DoubleWidth);
  nleftSymbols = int16_t(g_Data.left.rows);
  nrightSymbols = int16_t(g_Data.right.rows);
}

void PublishNetwork() {
  nCharBlocks = g_Net.nCharBlocks;
  nNodeBlocks = g_Net.nNodeBlocks;
  sizeofCharArea = int(g_Net.charArea.size());
  sizeofNodeArea = int(g_Net.nodeArea.size());
  charArea = g_Net.charArea.empty() ? nullptr : g_Net.charArea.data();
  nodeArea = g_Net.nodeArea.empty() ? nullptr : g_Net.nodeArea.data();
  std::memcpy(Intensity, g_Net.intensity, sizeof Intensity);
}

std::string Join(const std::string& folder, const char* leaf) {
  if (folder.empty()) return leaf;
  return folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

bool FileThere(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

bool loadDataFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string why;
  SymbolTemplateData data;
  if (!ReadWholeFile(path, &bytes)) why = "it cannot be read";
  else if (!ParseSymbolTemplates(bytes, &data, &why)) why = "it is damaged: " + why;
  if (!why.empty()) {
    ReportFile(path, why);
    quit = true;
    return false;
  }
  g_Data = std::move(data);
  PublishTemplates();
  return true;
}

bool loadNewDataFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string why;
  NotationNetwork net;
  if (!ReadWholeFile(path, &bytes)) why = "it cannot be read";
  else if (!ParseNotationNetwork(bytes, &net, &why)) why = "it is damaged: " + why;
  if (!why.empty()) {
    ReportFile(path, why);
    quit = true;
    return false;
  }
  g_Net = std::move(net);
  PublishNetwork();
  return true;
}

int saveNewDataFile(const std::string& path) {
  char16_t target[300];
  if (!File_ProgramPath(path, target, 300)) return 0;
  NotationNetwork net;
  net.nCharBlocks = nCharBlocks;
  net.nNodeBlocks = nNodeBlocks;
  if (charArea) net.charArea.assign(charArea, charArea + sizeofCharArea);
  if (nodeArea) net.nodeArea.assign(nodeArea, nodeArea + sizeofNodeArea);
  std::memcpy(net.intensity, Intensity, sizeof Intensity);
  const std::vector<uint8_t> bytes = WriteNotationNetwork(net);
  file_error* e = File_SaveWhole(target, [&](FILE* f) {
    return File_WriteBytes(f, bytes.data(), int(bytes.size())) == nullptr;
  });
  return e ? 0 : 1;
}

void createNewOMRSymbols(const std::string& folder) {
  const std::string path = Join(folder, "Notation");
  if (FileThere(path)) loadNewDataFile(path);
}

void createOMRSymbols(const std::string& folder) {
  const std::string path = Join(folder, "XxXData");
  if (!FileThere(path)) {
    static bool logged = false;
    if (!logged) {
      std::fprintf(stderr, "tallowmere: no symbol templates at %s; template symbols will not be read\n",
                   path.c_str());
      logged = true;
    }
    return;
  }
  if (loadDataFile(path)) createNewOMRSymbols(folder);
}

void FreeOMRSymbols() {
  g_Data = SymbolTemplateData();
  g_Net = NotationNetwork();
  PublishTemplates();
  PublishNetwork();
}

void InitialiseRecognitionData(const std::string& folder) {
  if (!BuildSamplingTables()) {
    quit = true;
    return;
  }
  createLineData();
  createOMRSymbols(folder);
  LoadOutlineTable(Join(folder, "otable"));
}

int GetSection(char* dst, size_t dstSize, const char* text, int pos) {
  if (!dst || dstSize == 0 || !text || pos < 0) return -1;
  dst[0] = 0;
  const size_t len = std::strlen(text);
  size_t p = size_t(pos);
  if (p > len) return -1;
  while (p < len && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (p >= len) return -1;
  size_t n = 0;
  while (p < len && text[p] != ' ' && text[p] != '\t') {
    if (n + 1 < dstSize) dst[n++] = text[p];
    ++p;
  }
  dst[n] = 0;
  return int(p);
}

int SplitSection(const char* text, char* a, char* b, char* c, size_t partSize) {
  if (!text || !a || !b || !c || partSize == 0) return 0;
  a[0] = b[0] = c[0] = 0;
  auto copy = [&](const char*& p, char* out, const char* stops) {
    size_t n = 0;
    while (*p && !std::strchr(stops, *p)) {
      if (n + 1 < partSize) out[n++] = *p;
      ++p;
    }
    out[n] = 0;
  };
  const char* p = text;
  copy(p, a, " :");
  if (*p != ':') return 0;
  ++p;
  copy(p, b, " -/");
  if (*p != '-' && *p != '/') return 1;
  ++p;
  copy(p, c, " ");
  return 2;
}

// The symbol template file "XxXData" and the notation network "Notation":
// their formats (read, validated, written: the one library the data tools
// share), the loaded tables, and the start-up load.
//
// XxXData (bytes unless stated): the number of sections; per section
// columns, rows, a uint16 LE record count and count records of
// columns*rows/2 + 8 bytes; 256 bytes of NumComponents; 256 bytes of
// DoubleWidth; nleft, then nleft rows of 32 (id, distance, bonus) triples;
// nright and its rows likewise.
//
// A template record is an 8-byte header and the grid (cell i in the low
// nibble of byte i/2 when i is even, the high nibble when odd):
//   0  code
//   1  bits 0-3 position class, bits 4-5 part
//   2  bits 0-2 right trim (eighths of the width), bit 3 left trim; in the
//      8x8 section bits 2-3 are the width-estimate reduction in sixteenths
//   3  bit 1 short, bit 2 skip, bit 3 no variations, bits 6-7 right extension
//   4  low nibble top, high nibble bottom position (0: band and band + 4)
//   5  bits 1-3 own bonus, bits 4-6 part weight
//   6  left-neighbour row (from 1; 0 none). The same byte is the similarity
//      kernels' control byte (bit 3 left margin, bits 0-2 right margin,
//      bits 4-7 penalty): the stored format gives the byte both meanings,
//      so a row number also sets margins and a penalty. Kept as stored.
//   7  right-neighbour row (from 1; 0 none)
// Records come in groups of 8 (a symbol and its variations), so a section's
// count must be a multiple of 8.
//
// Notation (int32 LE): nCharBlocks, sizeofCharArea, the character blocks;
// nNodeBlocks, sizeofNodeArea, the shape codes; 256 intensities. A
// character block: uint16 LE length, a kind byte pair (255, 1 for the
// notehead blocks), sub-records (tag, whole length, payload) closed by a
// 4-byte record of tag 0, then int32 N and N int32 offsets into nodeArea.
//
// The readers take nothing on trust: every count, length, offset and row is
// checked against the file, and a damaged file is refused whole with a
// message naming the fault; nothing is read past a buffer's end.
#ifndef TALLOWMERE_RECOGNITION_SYMBOLTEMPLATES_H
#define TALLOWMERE_RECOGNITION_SYMBOLTEMPLATES_H

#include <cstdint>
#include <string>
#include <vector>

constexpr int kNeighbourRows = 128;
constexpr int kNeighbourEntries = 32;
constexpr int kNumSections = 5;

struct TemplateSection {
  int columns = 0, rows = 0;
  int count = 0;                 // records
  std::vector<uint8_t> records;  // count * RecordSize()
  int RecordSize() const { return columns * rows / 2 + 8; }
};

struct NeighbourTable {
  int rows = 0;
  int16_t ids[kNeighbourRows][kNeighbourEntries] = {};
  int16_t dists[kNeighbourRows][kNeighbourEntries] = {};
  int16_t bonuses[kNeighbourRows][kNeighbourEntries] = {};
};

struct SymbolTemplateData {
  // 8x8, 8x16, 16x16, 8x32, 16x32 in that order.
  TemplateSection sections[kNumSections];
  int16_t numComponents[256] = {};
  bool doubleWidth[256] = {};
  NeighbourTable left, right;
  SymbolTemplateData();
};

struct NotationNetwork {
  int nCharBlocks = 0;
  std::vector<uint8_t> charArea;
  int nNodeBlocks = 0;
  std::vector<uint8_t> nodeArea;
  int32_t intensity[256] = {};
};

// Section index of a grid size, or -1 for a size the recognisers do not use.
int TemplateSectionIndex(int columns, int rows);

// Parse and check a whole file held in memory. False with `error` set (the
// output then is unspecified) for any damage.
bool ParseSymbolTemplates(const std::vector<uint8_t>& bytes, SymbolTemplateData* out, std::string* error);
std::vector<uint8_t> WriteSymbolTemplates(const SymbolTemplateData& data);
bool ParseNotationNetwork(const std::vector<uint8_t>& bytes, NotationNetwork* out, std::string* error);
std::vector<uint8_t> WriteNotationNetwork(const NotationNetwork& net);
// Checks one shape code of `size` bytes at most: its length field, width
// and height, and that its row and column records fill it exactly.
bool CheckShapeCode(const uint8_t* code, size_t size, std::string* error);

// The loaded tables, read-only once loaded. Empty (counts 0) until loaded.
extern uint8_t* S8x8Area;
extern int numS8x8;
extern uint8_t* S8x16Area;
extern int numS8x16;
extern uint8_t* S16x16Area;
extern int numS16x16;
extern uint8_t* S8x32Area;
extern int numS8x32;
extern uint8_t* S16x32Area;
extern int numS16x32;
extern int16_t NumComponents[256];
extern bool DoubleWidth[256];
extern int16_t nleftSymbols, nrightSymbols;
extern int16_t (*leftSymbolIds)[kNeighbourEntries];
extern int16_t (*leftSymbolDists)[kNeighbourEntries];
extern int16_t (*leftSymbolBonuses)[kNeighbourEntries];
extern int16_t (*rightSymbolIds)[kNeighbourEntries];
extern int16_t (*rightSymbolDists)[kNeighbourEntries];
extern int16_t (*rightSymbolBonuses)[kNeighbourEntries];
extern const int16_t NumVariations;  // records of a group compared: 3

extern int nCharBlocks, sizeofCharArea, nNodeBlocks, sizeofNodeArea;
extern uint8_t* charArea;
extern uint8_t* nodeArea;
extern int32_t Intensity[256];

// Set when start-up must end: a data file that is there cannot be read.
extern bool quit;

// Start-up: loads "XxXData" from the resource folder `folder` and then, when
// it was there, "Notation" beside it. A missing XxXData is logged once and
// the program runs without templates; one that is there but unreadable or
// damaged is reported (message 661 and the reason) and sets quit.
void createOMRSymbols(const std::string& folder);
void createNewOMRSymbols(const std::string& folder);
// Load one file into the tables; false (reported, quit set) on failure.
bool loadDataFile(const std::string& path);
bool loadNewDataFile(const std::string& path);
// Writes the notation network from the tables to `path` (tools only; never
// the installed resource folder). 0 when the file cannot be written.
int saveNewDataFile(const std::string& path);
// Frees every table (quit).
void FreeOMRSymbols();
// The whole start-up of the recognisers' data: sampling tables, templates
// and the outline tracers' step table from `folder`.
void InitialiseRecognitionData(const std::string& folder);

// Words of a maintenance text: skips spaces and tabs from `pos`, copies the
// next word to dst (zero-terminated, at most dstSize - 1 characters) and
// answers the position after it; -1 when only blanks remain.
int GetSection(char* dst, size_t dstSize, const char* text, int pos);
// Splits "a:b-c" or "a:b/c" into its parts (each at most partSize - 1);
// answers the number of parts after the first (0, 1 or 2).
int SplitSection(const char* text, char* a, char* b, char* c, size_t partSize);

#endif

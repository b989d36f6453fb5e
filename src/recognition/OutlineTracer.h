// The outline tracer: finds the boxes of the ink objects of an area by
// walking round their outer boundaries with a step table, two ink-density
// tests, and the chord-frame pass of a stave group.
//
// Images: 1 bit a pixel, 1 = ink, bit 0 of a byte the leftmost pixel, rows
// of whole 32-bit words. Pixels outside the page read as white, so an area
// at the page's edge never reads outside the image.
#ifndef TALLOWMERE_RECOGNITION_OUTLINETRACER_H
#define TALLOWMERE_RECOGNITION_OUTLINETRACER_H

#include <cstdint>
#include <string>

struct stave;
struct note;
struct symbol;
struct slurtie;
struct hairpin;
struct guitarframe;

// The step table: 8 direction states x 256 neighbourhood patterns (bit 0
// right, 1 below-right, 2 below, 3 below-left, 4 left, 5 above-left, 6 above,
// 7 above-right; 1 = ink), each entry a step code. The walker moves by
// (bit 2 clear) - (bit 0 clear) columns and (bit 3 clear) - (bit 1 clear)
// rows, and table2[code] is the next state, the direction of the step
// (0 left, 1 up-left, 2 up, ... 7 down-left). All zero until loaded; an
// all-zero table traces nothing.
constexpr int kOutlineTableSize = 2048;
extern uint8_t outlTable[kOutlineTableSize];
extern const uint8_t table2[16];
// Loads the table from `path`; a missing or short file leaves it zero
// (logged) and answers false.
bool LoadOutlineTable(const std::string& path);
// A table that walks the white pixels round an 8-connected ink object
// clockwise, keeping the ink on its right (the data tools write it as the
// "otable" file).
void MakeOutlineTable(uint8_t table[kOutlineTableSize]);

// The page the tracer runs on.
struct TracerPage {
  const uint8_t* image = nullptr;
  int rowWords = 0;  // 32-bit words a row
  int width = 0, height = 0, dpi = 300;
};

// An object's box: right and bottom one past its last column and row.
struct cord {
  int left, right, top, bottom;
};

// The tracer's settings and results.
constexpr int kMaxTracerObjects = 256;
constexpr int kMaxTracerSkips = 64;
extern int fcstartx, fcstarty, fcendx, fcendy;
extern int minpixx, minpixy, maxpixx, maxpixy, maxgoes, maxtext;
// Each object as two words: left + 1 | (right - 1) << 16, and top + 1 |
// (bottom - 1) << 16, where left..right and top..bottom is the walk's extent.
extern uint32_t coords[2 * kMaxTracerObjects];
extern int numletters;
extern int fcdelframes[4 * kMaxTracerSkips];  // left, top, right, bottom
extern int fcndelframes;
extern bool ignorelines;
extern bool escape;

// Traces the area set in the globals over `page`; answers 0 when it has
// ended (area done, object limit reached, or stopped).
int findchars(int unused, const uint8_t* states, const TracerPage& page);
// Objects wholly inside the area (with a margin of one pixel), at most 16.
int findObjectOutls(const TracerPage& page, cord* cords, int left, int top, int right, int bottom);
// Share of ink pixels in the box; 0 for an empty box.
float areaBlackness(const uint8_t* image, int rowbytes, int left, int top, int width, int height, int imageWidth,
                    int imageHeight);
// Whether the box holds a cross: inked corners and empty side middles.
bool areaContainsCross(const uint8_t* image, int rowbytes, const cord& box, int imageWidth, int imageHeight);
// Reads the chord diagram inside frame->left..right x top..bottom: the five
// grid lines, each string's value (1-4 the fret space of a dot from the
// top, 7 a cross above the grid, 0 open) and the first-fret number printed
// right of the grid, read with the loaded character templates (a digit
// scoring above 99 counts; none loaded reads no number). 1 when a grid was
// read, else 0 (the strings and first fret as far as it got).
// `slightShift` and `smSlightShift` are the stave's position tolerances.
int readGuitarFrame(const TracerPage& page, guitarframe* frame, int slightShift, int smSlightShift);

// The chord-diagram pass of a stave group: finds nothing and answers 1.
int FindGuitarFrames(const uint8_t* image, int a, stave* staves, int nstaves, note* notes, int* nnotes,
                     symbol* symbols, int* nsymbols, void* texts16, int* ntexts16, void* texts256, int* ntexts256,
                     slurtie* slurs, int* nslurs, hairpin* hairpins, int* nhairpins, guitarframe* frames,
                     int* nframes, int group);
// Clears `bytes` rounded up to whole words (at least one word).
void ClearMem(void* buffer, int bytes, int, int);

#endif

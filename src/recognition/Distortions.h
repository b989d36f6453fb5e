// Small fixed distortions of a symbol image, used when template groups are
// made so that the templates tolerate printing and scanning differences.
// Each takes the source image and a work block of the same layout (1-bit,
// `rowbytes` bytes a row, w x h pixels), clears the work block, writes the
// distorted image into it and then exchanges the two, so the source holds
// the distorted image afterwards and the work block the original. Blocks
// too small for h rows of `rowbytes`, or rows too short for w pixels, are
// refused (false, nothing changed).
#ifndef TALLOWMERE_RECOGNITION_DISTORTIONS_H
#define TALLOWMERE_RECOGNITION_DISTORTIONS_H

#include <cstdint>
#include <vector>

using SymbolBlock = std::vector<uint8_t>;

bool ThickenImage(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool ThinImage(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool ShearRight(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool ShearUp(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool ShearDown(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool DisplaceRightUp(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool DisplaceRightDown(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool CompressHorz(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);
bool ExpandHorz(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h);

#endif

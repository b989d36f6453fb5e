// Saving the page shown (the opened page's 1-bit image, at openScan's
// resolution) as TIFF, BMP or PICT, remembering where it went so that the
// next save of the same kind can go to the same file without asking.
//
// The formats are written by the page-image layer. A writer error leaves
// the remembered paths as they were, answers false and shows nothing.
#ifndef TALLOWMERE_IMAGEINPUT_SAVEIMAGE_H
#define TALLOWMERE_IMAGEINPUT_SAVEIMAGE_H

extern char16_t TIFFileChecked[260];  // confirmed TIFF path; empty before the first
extern char16_t BmpFileChecked[260];  // confirmed BMP path (a PICT save sets it too)

bool SaveTIFFFile(const char16_t* path);
bool SaveBMPFile(const char16_t* path);
bool SavePICTFile(const char16_t* path);
bool SaveWaveFile(const char16_t* path);  // does nothing: false

#endif

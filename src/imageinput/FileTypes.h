// What kind of file an entry of the open queue is: by the name's extension,
// by the file type the system reports, or by the file's first bytes.
//
// Linux keeps no four-character file types, so SystemFileType reads the
// kind the Finder would have recorded from the file itself: a MIDI file by
// its "MThd" header or a ".mid"/".midi" name (the program refuses those), a
// score document by its "Manscrpt" magic, and TIFF and PDF files by their
// headers. Everything else has no type (0).
#ifndef TALLOWMERE_IMAGEINPUT_FILETYPES_H
#define TALLOWMERE_IMAGEINPUT_FILETYPES_H

#include <cstdint>
#include <string>

constexpr uint32_t kFileTypeMidi = 0x4d696469;  // 'Midi'
constexpr uint32_t kFileTypeScore = 0x53434d53; // 'SCMS'
constexpr uint32_t kFileTypeTiff = 0x54494646;  // 'TIFF'
constexpr uint32_t kFileTypePdf = 0x50444620;   // 'PDF '
constexpr uint32_t kFileTypeBmp = 0x424d5066;   // 'BMPf'

// The system's file type of the file at a program path, 0 for none.
uint32_t SystemFileType(const char16_t* path);

// The queue's type hint for a file type: ".opt", ".tif", ".pdf" or "".
const char16_t* TypeHintForFileType(uint32_t type);

// Writes into `out` (at least 8 units) the extension that the file's type or
// first four bytes imply (".tif", ".pdf", ".bmp", ".opt"), or "".
void GetFileExtensionFromContents(const char16_t* path, char16_t* out);

// The name extension of a program path's leaf, with its dot ("" for none).
std::u16string ExtensionOfPath(const char16_t* path);

// The message-block file type of an extension, compared without regard to
// case: ".bmp" 1692, ".tif"/".tiff" 1695, ".pdf" 1698, ".opt" 315; else 0.
int FileKindOfExtension(const std::u16string& ext);

#endif

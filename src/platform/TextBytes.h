// UTF-16 text to and from the bytes of the file system and of the host's
// dialogs (UTF-8).
//
// A byte that is not part of valid UTF-8 decodes to the unit U+DC00 + byte
// and encodes back to that byte, so any Linux name survives a round trip.
#ifndef TALLOWMERE_PLATFORM_TEXTBYTES_H
#define TALLOWMERE_PLATFORM_TEXTBYTES_H

#include <string>

namespace platform {

// Answers false for a lone surrogate that stands for no byte (the output
// then holds U+FFFD in its place).
bool Utf16ToBytes(const char16_t* text, size_t length, std::string* out);
std::u16string BytesToUtf16(const std::string& bytes);
size_t Utf16Length(const char16_t* text);
// Cuts UTF-8 text to at most `maxBytes` bytes without splitting a character.
void CutUtf8(std::string* text, size_t maxBytes);

}  // namespace platform

#endif

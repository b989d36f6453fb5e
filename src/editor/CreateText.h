// The text templates of the creators, framed as the open document is.
#ifndef TALLOWMERE_EDITOR_CREATETEXT_H
#define TALLOWMERE_EDITOR_CREATETEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace create {

// Builds a text item of misc code `code` in the text template: the bytes
// of `prefix` (positions, data), then the characters, as many as the
// version's length field holds. The template becomes the edit block; the
// answer is the item's length.
int BuildText(int code, const std::vector<uint8_t>& prefix, const std::u16string& text);
// String resource `id`, at most 256 characters.
std::u16string DefaultText(int id);
// Where a text item's data start: after the kind byte and the length.
int TextDataOffset();

}  // namespace create

#endif

// What the creators share inside the editor: the text templates, framed as
// the open document is, and the one undo step of an attach.
#ifndef TALLOWMERE_EDITOR_CREATETEXT_H
#define TALLOWMERE_EDITOR_CREATETEXT_H

#include <cstdint>
#include <functional>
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

// Runs an attach as one edit. Inside a multi-selection the store leaves
// the snapshot, the redraw, the page data and the saved mark to its
// caller: here the snapshot is taken first and the rest follows when the
// page gained an item. Without one the store does all of it.
void AttachAsOneStep(const std::function<void()>& attach);
// A snapshot was taken for the attach under way: the store takes none.
bool SnapshotTaken();

}  // namespace create

#endif

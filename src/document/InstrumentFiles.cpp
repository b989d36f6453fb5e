// Loading the instrument-name files and bounded walks over their bytes.
#include "document/InstrumentFiles.h"

#include <cstring>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/UniString.h"
#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"

// Each buffer pairs with the size of the same stem. The size counts the bytes read, without the
// extra 0 that loading puts behind them.
char* insttypetext;
char* instrtext;
char* insttypetextD;
char* instrtextD;
char* insttypetextI;
char* instrtextI;
long insttypetextSize;
long instrtextSize;
long insttypetextDSize;
long instrtextDSize;
long insttypetextISize;
long instrtextISize;

namespace {

struct FileSlot {
  const char16_t* leaf;
  char** buffer;
  long* size;
};

// Loading and freeing both run through this table, so a new file needs only its two globals and a
// row here. The row order is the loading order.
const FileSlot kFiles[] = {
    {u"insttypetext", &insttypetext, &insttypetextSize},
    {u"instrtext", &instrtext, &instrtextSize},
    {u"insttypetextD", &insttypetextD, &insttypetextDSize},
    {u"instrtextD", &instrtextD, &instrtextDSize},
    {u"insttypetextI", &insttypetextI, &insttypetextISize},
    {u"instrtextI", &instrtextI, &instrtextISize},
};

// Offset just after the terminator of the string at `pos`; -1 when the
// string is not terminated inside the buffer.
long StringEnd(const char* table, long size, long pos) {
  // Refusing a position at or past the end also keeps the count given to memchr above zero.
  if (pos < 0 || pos >= size) return -1;
  const void* z = std::memchr(table + pos, 0, static_cast<size_t>(size - pos));
  if (!z) return -1;
  return static_cast<const char*>(z) - table + 1;
}

unsigned char At(const char* table, long pos) { return static_cast<unsigned char>(table[pos]); }

}  // namespace

bool LoadInstrumentFiles(const char16_t* resources) {
  for (const FileSlot& f : kFiles) {
    char16_t path[kMaxPathUnits + 1];
    if (!File_JoinLeaf(path, kMaxPathUnits + 1, resources, f.leaf)) {
      Msgs_Report(0, 661);  // the folder's path leaves no room for the name
      return false;
    }
    FILE* in = File_Open(path, FILE_ACCESS_READ, true);
    if (!in) return false;
    // Only the size is wanted from this handle; the bytes are read by path further down, so the
    // file is closed at once.
    int size = File_ReadExtent(in);
    File_Close(in);
    if (size < 0) size = 0;
    char* buffer = nullptr;
    // One byte more than the file, so an empty file still has a block; the
    // walkers never look past the file's own size.
    if (!Mem_Alloc2(&buffer, size + 1, 454, 1)) return false;
    int length = 0;
    // A short read is not an error of the loading: the walkers stop at the
    // bytes actually there.
    if (File_LoadTo(path, buffer, size, &length) != nullptr || length < 0 || length > size) {
      length = 0;
    }
    // This 0 sits in the spare byte at most and is not counted in the size. A last string lacking
    // its own 0 in the file therefore still counts as unterminated for the walkers.
    buffer[length] = 0;
    ConvertPCCharsToMac(reinterpret_cast<unsigned char*>(buffer), length);
    *f.buffer = buffer;
    *f.size = length;
  }
  return true;
}

void FreeInstrumentFiles() {
  for (const FileSlot& f : kFiles) {
    // The slot holds the address of the global pointer. Clearing pointer and size afterwards makes
    // a second call harmless, also after a loading that stopped half-way.
    if (*f.buffer) Mem_Free(reinterpret_cast<void**>(f.buffer));
    *f.buffer = nullptr;
    *f.size = 0;
  }
}

// The set borrows the global buffers: one taken before loading holds nulls, and one kept past
// FreeInstrumentFiles points to freed memory.
InstrumentFileSet InstrumentFilesForLanguage(int instLang) {
  if (instLang == 1) return {insttypetextD, insttypetextDSize, instrtextD, instrtextDSize};
  if (instLang == 4) return {insttypetextI, insttypetextISize, instrtextI, instrtextISize};
  return {insttypetext, insttypetextSize, instrtext, instrtextSize};
}

InstrumentFileSet InstrumentFilesInLookupOrder(int i) {
  return InstrumentFilesForLanguage(i == 1 ? 1 : i == 2 ? 4 : 0);
}

// Skips k terminated strings, then checks that the k-th is terminated too. With "Wood" and
// "Brass", each followed by 0, k = 1 skips to offset 5 and returns "Brass".
const char* InstrumentGroupName(const char* table, long size, int k) {
  if (!table || k < 0) return nullptr;
  long pos = 0;
  for (int i = 0; i < k; ++i) {
    pos = StringEnd(table, size, pos);
    if (pos < 0) return nullptr;
  }
  return StringEnd(table, size, pos) < 0 ? nullptr : table + pos;
}

// For "Flute" 0 "Fl." 0 1 v 2 v the name ends at offset 6, where the abbreviation starts; the 1 is
// at 10, so next is 12, and the 2 found there moves it to 14. The entry is filled only after every
// check has passed.
bool InstrumentEntryAt(const char* table, long size, long pos, InstrumentEntry* entry) {
  if (!table || pos < 0 || pos >= size || At(table, pos) == 0) return false;
  long afterName = StringEnd(table, size, pos);
  if (afterName < 0 || afterName >= size) return false;
  const char* abbr = nullptr;
  if (At(table, afterName) != 1) {
    if (StringEnd(table, size, afterName) < 0) return false;
    abbr = table + afterName;
  }
  // The search starts behind the name, so an abbreviation is passed over along with whatever
  // precedes the code 1.
  const void* one = std::memchr(table + afterName, 1, static_cast<size_t>(size - afterName));
  if (!one) return false;
  long next = static_cast<const char*>(one) - table + 2;
  if (next < size && (At(table, next) == 2 || At(table, next) == 3)) next += 2;
  entry->name = table + pos;
  entry->abbr = abbr;
  entry->next = next;
  return true;
}

std::vector<const char*> InstrumentGroupEntries(const char* table, long size, int k) {
  std::vector<const char*> names;
  if (!table || k < 0) return names;
  long pos = 0;
  int group = 0;
  bool entryStart = true;
  while (pos < size) {
    unsigned char b = At(table, pos);
    if (b == 0) break;
    if (b == 1 || b == 2 || b == 3) {
      if (b == 3) {
        if (group == k) break;
        ++group;
      }
      // A code 1 or 3 means that the next string is a name; strings after it, such as the
      // abbreviation, are skipped until the next such code.
      if (b == 1 || b == 3) entryStart = true;
      // Stepping over the value byte as well keeps a value of 0 to 3 from being taken for a code.
      pos += 2;
      continue;
    }
    long end = StringEnd(table, size, pos);
    if (end < 0) break;
    if (group == k && entryStart) names.push_back(table + pos);
    entryStart = false;
    pos = end;
  }
  return names;
}

std::u16string InstrumentTextToUnicode(const char* text) {
  if (!text) return std::u16string();
  return codepage::Decode(text, std::strlen(text), kTextEncodingMacRoman);
}

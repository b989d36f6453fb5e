// The fingering item written before a chord: the finger digits attached to
// its members, the lowest on the page first.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_FINGERING_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_FINGERING_H

#include "document/ItemCodec.h"
#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

namespace pagebuild {

// Takes the finger digits (short texts of code 31, at most ten) of the
// chord members, in member order, marking each taken text used, and writes
// one fingering item when there is any. `box` (left, right, top, bottom)
// covers the taken texts. False when none was taken.
bool WriteFingering(itemcodec::ItemEncoder& out, const PageArrays& page, PageTexts& texts,
                    const int* members, int memberCount, int box[4]);

}  // namespace pagebuild

#endif

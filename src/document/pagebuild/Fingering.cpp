/*
 * Gathers finger digits from the texts attached to a chord's members and writes them as one item.
 * Each accepted text is marked used and widens the caller's box, and its vertical centre is kept
 * beside the digit so that sorting can put the lowest first. With no digit found, nothing is
 * written and the box stays untouched.
 */
#include "document/pagebuild/Fingering.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/pagebuild/Attachment.h"

namespace pagebuild {

namespace {
constexpr int kFingerCode = 31;
constexpr int kMostFingers = 10;
}  // namespace

bool WriteFingering(itemcodec::ItemEncoder& out, const PageArrays& page, PageTexts& texts,
                    const int* members, int memberCount, int box[4]) {
  std::vector<std::pair<int, int>> fingers;  // (vertical centre, digit)
  for (int m = 0; m < memberCount && int(fingers.size()) < kMostFingers; ++m) {
    int position = 0;
    int32_t ref = 0;
    // The count is tested before the call, so no text is fetched once ten are held.
    for (int code; int(fingers.size()) < kMostFingers &&
                   (code = textAttached(page, texts, members[m], &ref, &position)) != -1;) {
      if (code != kFingerCode || ref >= kLongTextBase) continue;
      text16& t = texts.shorts[ref];
      const int digit = int(t.text[0]) - '0';
      if (digit < 0 || digit > 15) continue;  // not a finger number: left for others
      if (fingers.empty()) {
        box[0] = t.left, box[1] = t.right, box[2] = t.top, box[3] = t.bottom;
      } else {
        box[0] = std::min<int>(box[0], t.left), box[1] = std::max<int>(box[1], t.right);
        box[2] = std::min<int>(box[2], t.top), box[3] = std::max<int>(box[3], t.bottom);
      }
      fingers.push_back({(t.top + t.bottom) / 2, digit});
      t.type = kTextUsed;
    }
  }
  if (fingers.empty()) return false;
  // Larger centres lie lower: 120 goes before 90, and equal centres keep member order.
  std::stable_sort(fingers.begin(), fingers.end(),
                   [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
                     return a.first > b.first;
                   });
  itemcodec::FingeringFields f;
  for (const auto& finger : fingers) f.fingers.push_back(finger.second);
  out.Fingering(f);
  return out.Ok();
}

}  // namespace pagebuild

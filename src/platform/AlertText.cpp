/*
 * Builds an alert request whose kind and buttons depend on the alert id, and passes it to the host
 * with its text as UTF-8.
 */
#include "platform/AlertText.h"

#include "host/Alert.h"
#include "platform/TextBytes.h"

namespace platform {

std::string AlertText(const char16_t* text) {
  std::string bytes;
  Utf16ToBytes(text ? text : u"", Utf16Length(text), &bytes);
  CutUtf8(&bytes, 255);
  return bytes;
}

int RunAlert(int id, const char16_t* text) {
  host::AlertRequest r;
  r.id = id;
  r.text = AlertText(text);
  // Buttons count from 1 in list order, so cancelItem 2 is "Stop" for 128 and "Cancel" for 131.
  // Other ids get a lone OK.
  switch (id) {
    case 130:
      r.kind = host::AlertKind::Caution;
      r.buttons = {"OK", "Cancel"};
      r.cancelItem = 2;
      break;
    case 128:  // the next page of a batch
      r.kind = host::AlertKind::Caution;
      r.buttons = {"Scan", "Stop"};
      r.cancelItem = 2;
      break;
    case 131:
      r.kind = host::AlertKind::Caution;
      r.buttons = {"Save", "Cancel", "Don't Save"};
      r.cancelItem = 2;
      break;
    default:
      r.kind = host::AlertKind::Stop;
      r.buttons = {"OK"};
      break;
  }
  return host::RunAlert(r);
}

}  // namespace platform

/*
 * Sends the string library's failures and diagnostics to an alert, to standard output or nowhere.
 * A nonzero system code becomes an Exception whose place is kept in static fields and whose
 * message ends in Error, so control comes back to the caller. Alerts and debug lines are formatted
 * as UTF-16 in a fixed buffer, then encoded as UTF-8. Assertions go through one replaceable
 * handler shared by the whole process.
 */
#include "Code/Unicode/Utils/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "host/Alert.h"
#include "host/Feedback.h"

const char* Exception::m_File = nullptr;
int Exception::m_Line = 0;
AssertionHandler Exception::g_AssertionHandler = DefaultAssertionHandler;

char16_t g_ErrorLogPath[272];
char16_t g_DebugLogPath[272];

namespace {

std::string Utf8(const char16_t* text) {
  std::u16string t = text ? text : u"";
  return codepage::Encode(t.data(), t.size(), kTextEncodingUTF8, 0);
}

// Cuts at a character boundary by backing up over continuation bytes. With max 254 and a
// three-byte character in bytes 252 to 254, byte 254 is a continuation, so cut falls to 252 and
// the whole character goes.
void CutUtf8(std::string* s, size_t max) {
  if (s->size() <= max) return;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>((*s)[cut]) & 0xC0) == 0x80) --cut;
  s->resize(cut);
}

}  // namespace

Exception::Exception(const String& message, int32_t code) : m_Message(message), m_Code(code) {}
Exception::Exception(const Exception& other) = default;
Exception::~Exception() = default;

void Exception::Throw(const Exception& exception, const char* file, int line) {
  // Only the pointer is kept, so the file name must outlive later reads, as a string literal does.
  m_File = file;
  m_Line = line;
  Error(static_cast<const char16_t*>(exception.Message()));
}

void DefaultAssertionHandler(const char*, const char*, int) { std::abort(); }

void CavAssertFailure(const char* text1, const char* text2, int line) {
  if (Exception::g_AssertionHandler) Exception::g_AssertionHandler(text1, text2, line);
}

void CheckOSError(short code) {
  if (code == 0) return;
  std::string text = "OSError: " + std::to_string(code);
  std::u16string message(text.begin(), text.end());
  Exception e(String(message.c_str()), 0);
  Exception::Throw(e, "Code/Unicode/Utils/Error", 298);
}

void User(const char16_t* format, ...) {
  char16_t text[500];
  va_list args;
  va_start(args, format);
  _Uni_vsprintf(text, 500, format ? format : u"", args);
  va_end(args);
  host::AlertRequest r;
  r.kind = host::AlertKind::Note;
  r.text = Utf8(text);
  CutUtf8(&r.text, 254);
  r.buttons = {"OK"};
  host::RunAlert(r);
}

void ReportException(const Exception& exception) {
  // The message goes in as an argument, so a percent sign in it is not read as a conversion.
  User(u"%s", static_cast<const char16_t*>(exception.Message()));
}

void Error(const char16_t*, ...) {}

void Debug(const char16_t* format, ...) {
  char16_t text[1024];
  va_list args;
  va_start(args, format);
  _Uni_vsprintf(text, 1024, format ? format : u"", args);
  va_end(args);
  std::string line = Utf8(text) + "\n";
  std::fputs(line.c_str(), stdout);
}

void DirectDebug(const char16_t* text) { std::fputs(Utf8(text).c_str(), stdout); }

void DirectDebugAtInterrupt(const char16_t*) {}

void Beep() { host::SystemBeep(); }

void SetLogDirectory(const char16_t* directory) {
  std::u16string dir = directory ? directory : u"";
  // 262 units, the nine of either file name and the terminator fill the 272-unit buffers exactly.
  if (dir.size() > 262) dir.resize(262);
  std::u16string debug = dir + u"debug.log", error = dir + u"error.log";
  debug.copy(g_DebugLogPath, debug.size());
  g_DebugLogPath[debug.size()] = 0;
  error.copy(g_ErrorLogPath, error.size());
  g_ErrorLogPath[error.size()] = 0;
}

// There is no Appearance Manager here; the program's fixed answer is the
// version every supported system has (1.1).
bool AppearanceManagerExists() { return true; }

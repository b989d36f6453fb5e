// Exceptions, platform error checks and diagnostics of the string library.
//
// The program's own messages are numbered (platform/Msgs.h); this layer is for
// the string library's checks. Nothing here throws: Exception::Throw records
// where it was called and hands the message to Error, which swallows it.
// User shows a note alert (main thread; host/Alert.h hands it over from a
// worker). Debug and DirectDebug write to standard output from any thread.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_ERROR_H
#define TALLOWMERE_CODE_UNICODE_UTILS_ERROR_H

#include <cstdint>

#include "Code/Unicode/Utils/BasicString.h"

typedef void (*AssertionHandler)(const char* text1, const char* text2, int line);

class Exception {
 public:
  Exception(const String& message, int32_t code);
  Exception(const Exception& other);
  ~Exception();

  const String& Message() const { return m_Message; }
  int32_t Code() const { return m_Code; }

  static void Throw(const Exception& exception, const char* file, int line);
  static void File(const char* file) { m_File = file; }
  static void Line(int line) { m_Line = line; }
  static void SetAssertionHandler(AssertionHandler handler) { g_AssertionHandler = handler; }

  static const char* m_File;
  static int m_Line;
  static AssertionHandler g_AssertionHandler;

 private:
  String m_Message;
  int32_t m_Code;
};

// Ends the process at once (abnormally): the initial assertion handler.
void DefaultAssertionHandler(const char* text1, const char* text2, int line);
// Calls the installed handler with its arguments; returns when none is.
void CavAssertFailure(const char* text1, const char* text2, int line);
// Nothing for 0; otherwise "OSError: <code>" through Exception::Throw.
void CheckOSError(short code);

// Formats with the program's printf (500 units) and shows a note alert with
// one OK button; at most 254 bytes of the text are shown.
void User(const char16_t* format, ...);
void ReportException(const Exception& exception);
void Error(const char16_t* format, ...);  // does nothing
void Debug(const char16_t* format, ...);  // the text and a newline on standard output
void DirectDebug(const char16_t* text);   // the text alone on standard output
void DirectDebugAtInterrupt(const char16_t* text);  // does nothing
void Beep();
// Sets g_DebugLogPath and g_ErrorLogPath to the directory (which ends with
// its separator) followed by "debug.log" and "error.log"; nothing writes
// to them.
void SetLogDirectory(const char16_t* directory);
bool AppearanceManagerExists();

extern char16_t g_ErrorLogPath[272];
extern char16_t g_DebugLogPath[272];

#endif

// environ: the engine's environment.
//
//   environ_tm_insist      the fatal consistency check (never returns)
//   tm_insist(cond)        states a precondition
//   environ_init           keeps the data folder (through getfpath)
//   tagtocode              error tag -> numeric code
//   environ_sendtagerror, environ_tagwarn, environ_logerror
//                          hand an error tag to the outside
//   environ_mtask, environ_mtask256
//                          multitasking hooks of long loops
//   environ_outofmemory    the end of an allocation that cannot be had
//   environ_protect        runs an engine step, catching its unwinding
//
// Error tags are static 8-bit texts beginning with "X", at most 11
// characters; a function that can fail returns one, or null for success.
//
// A failed check does not end the thread or the process. It clears the
// application's reading flags, posts the reader event of kind 5 to the main
// thread and throws VardenUnwind, which the engine's entry point catches
// (environ_protect): the page is abandoned, the engine is tidied and the
// caller gets a failure result. Running out of memory unwinds the same way
// (without the event), so the user's score is never lost with the process.
#ifndef TALLOWMERE_CODE_VARDEN_ENVIRON_H
#define TALLOWMERE_CODE_VARDEN_ENVIRON_H

#include <exception>
#include <functional>
#include <string>

// What a failed check or a failed allocation throws.
class VardenUnwind : public std::exception {
 public:
  enum Kind { kFatalCheck = 1, kOutOfMemory = 2 };
  VardenUnwind(Kind kind, const char* tag, const char* file, int line)
      : kind_(kind), tag_(tag), file_(file), line_(line) {}
  Kind kind() const { return kind_; }
  // "Xfatal" for a failed check, "Xheapmem" or "Xsheapmem" for memory.
  const char* tag() const { return tag_; }
  const char* file() const { return file_; }
  int line() const { return line_; }
  const char* what() const noexcept override { return tag_; }

 private:
  Kind kind_;
  const char* tag_;
  const char* file_;
  int line_;
};

[[noreturn]] void environ_tm_insist(const char* file, int line);

#define tm_insist(cond)                            \
  do {                                             \
    if (!(cond)) environ_tm_insist(__FILE__, __LINE__); \
  } while (0)

// The data folder reference (a path). A null or empty reference is a
// failed check; false when the path module refused it.
bool environ_init(const char* datafolder);

int tagtocode(const char* tag);  // always 0x80000000
void environ_sendtagerror(const char* tag);
void environ_tagwarn();
// Appends "error number %d\n\n" to the log file; nothing when it will not
// open. The image path and the tag text are not written.
void environ_logerror(const char* logpath, const char* imagepath, const char* tag);
void environ_mtask();
void environ_mtask256();
unsigned environ_multitaskcounter();

// The stop of the engine run as a program of its own: hands 1101 to
// progress_senderror and unwinds like the fatal check.
[[noreturn]] void environ_sdk_insist();
void environ_sdk_warn();

// Unwinds the engine's caller for lack of memory; `tag` is "Xheapmem" or
// "Xsheapmem". The engine's allocator fail functions end with it.
[[noreturn]] void environ_outofmemory(const char* tag);

// --- Hooks the application sets (the reading pipeline, the stave finder) ---

// Clears the application's ReadingThread and FindingStaves flags; called on
// the engine's thread by a failed check.
void environ_setclearflagshook(void (*clear)());
// Runs on the main thread for every reader event the engine posts (kind 5
// after a failed check); the application shows its message 1244.
void environ_setreadereventhook(void (*handler)(int kind));
// Replaces the clearing and posting of a failed check (tests). Null puts the
// standard behaviour back. The check still unwinds afterwards.
void environ_setinsisthandler(void (*handler)(const char* file, int line));
// The tidy-up a protected step runs when it unwinds (the engine's own
// tidy-up, registered by the driver); null runs none.
void environ_registerruntidyup(void (*tidy)());

// Result of environ_protect.
enum { ENVIRON_DONE = 0, ENVIRON_FATAL = 1, ENVIRON_NOMEMORY = 2 };
// Runs `step`. When it unwinds (a failed check or lack of memory) runs the
// registered tidy-up and answers ENVIRON_FATAL or ENVIRON_NOMEMORY with the
// tag in *tag (when given); else ENVIRON_DONE and null.
int environ_protect(const std::function<void()>& step, const char** tag = nullptr);

// The progress reporter's error hook; does nothing.
void progress_senderror(int code);

#endif

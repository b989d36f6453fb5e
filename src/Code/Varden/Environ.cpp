// environ: fatal check, error tags and their hand-over, multitasking hooks.
#include "Code/Varden/Environ.h"

#include <atomic>
#include <cstdio>

#include "Code/Varden/Getfpath.h"
#include "host/EventQueue.h"

namespace {

// Atomic because the application sets these hooks while the engine's thread or the main thread may
// be reading them.
std::atomic<void (*)()> clearflagshook{nullptr};
std::atomic<void (*)(int)> readereventhook{nullptr};
std::atomic<void (*)(const char*, int)> insisthandler{nullptr};
void (*runtidyup)() = nullptr;
unsigned multitaskcounter = 0;

// The reader event of the application's class 'MRdr'.
void postreaderevent(int kind) {
  // The hook is looked up when the posted call runs, so a handler replaced or cleared in the
  // meantime is respected.
  host::PostToMain([kind] {
    if (auto handler = readereventhook.load()) handler(kind);
  });
}

}  // namespace

void environ_tm_insist(const char* file, int line) {
  if (auto handler = insisthandler.load()) {
    handler(file, line);
  } else {
    // The flags are cleared before the event is posted, so its handler finds reading already
    // stopped.
    if (auto clear = clearflagshook.load()) clear();
    postreaderevent(5);
  }
  throw VardenUnwind(VardenUnwind::kFatalCheck, "Xfatal", file, line);
}

bool environ_init(const char* datafolder) {
  tm_insist(datafolder != nullptr && datafolder[0] != '\0');
  const char* tag = getfpath_init(datafolder);
  if (tag != nullptr) {
    environ_sendtagerror(tag);
    return false;
  }
  return true;
}

// The tag is ignored: the code is -2147483648 as a signed int, which is also the number
// environ_logerror prints.
int tagtocode(const char*) { return static_cast<int>(0x80000000u); }

void environ_sendtagerror(const char* tag) { progress_senderror(tagtocode(tag)); }

void environ_tagwarn() {}

void environ_logerror(const char* logpath, const char*, const char* tag) {
  if (logpath == nullptr) return;
  FILE* f = std::fopen(logpath, "a");
  if (f == nullptr) return;
  std::fprintf(f, "error number %d\n\n", tagtocode(tag));
  std::fclose(f);
}

void environ_mtask() {}

void environ_mtask256() { ++multitaskcounter; }

unsigned environ_multitaskcounter() { return multitaskcounter; }

// Unlike environ_tm_insist this consults no hook and posts no reader event; it still unwinds with
// the same kind and tag.
void environ_sdk_insist() {
  progress_senderror(1101);
  throw VardenUnwind(VardenUnwind::kFatalCheck, "Xfatal", __FILE__, __LINE__);
}

void environ_sdk_warn() {}

void environ_outofmemory(const char* tag) {
  throw VardenUnwind(VardenUnwind::kOutOfMemory, tag, __FILE__, __LINE__);
}

void environ_setclearflagshook(void (*clear)()) { clearflagshook = clear; }
void environ_setreadereventhook(void (*handler)(int)) { readereventhook = handler; }
void environ_setinsisthandler(void (*handler)(const char*, int)) { insisthandler = handler; }
void environ_registerruntidyup(void (*tidy)()) { runtidyup = tidy; }

// Catches VardenUnwind alone; another exception, such as std::bad_alloc, passes through to the
// caller without the tidy-up.
int environ_protect(const std::function<void()>& step, const char** tag) {
  if (tag != nullptr) *tag = nullptr;
  try {
    step();
    return ENVIRON_DONE;
  } catch (const VardenUnwind& unwind) {
    // The pointer outlives the exception because tags are static texts.
    if (tag != nullptr) *tag = unwind.tag();
    // The run is abandoned: free what its modules hold so that nothing of
    // it is read or leaked. A check failing inside the tidy-up itself must
    // not escape the entry point either.
    if (runtidyup != nullptr) {
      try {
        // A second unwind is dropped here, so the caller still gets the kind and tag of the first
        // failure.
        runtidyup();
      } catch (const VardenUnwind&) {
      }
    }
    return unwind.kind() == VardenUnwind::kOutOfMemory ? ENVIRON_NOMEMORY : ENVIRON_FATAL;
  }
}

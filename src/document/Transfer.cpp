// Transfer files and the hand-over to the partner programs.
#include "document/Transfer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"

// Saves the open score as a transfer file and starts one of two partner programs on it.
// SetPartnerProgram must first store a command and version under partner number 1 or 2, which
// index the tables here. Send then builds the path, writes the file and launches the command,
// reporting failures by message. How the partner fares after its start is not checked.
extern char** environ;

// Set by the check for installed partners at start-up (0: not installed).
double g_CantavelVersionInstalled = 0;
double g_Q4VersionInstalled = 0;

namespace {

// Indexed by partner number; entry 0 is unused and an empty command means not configured.
std::vector<std::string> g_Commands[3];

// Messages by partner: not found, no memory, launch failed, event failed.
const int16_t kMessages[3][4] = {{0, 0, 0, 0}, {573, 574, 575, 576}, {734, 735, 736, 737}};

int SpawnDirect(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno. argv must not be empty, which Send
  // ensures.
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return rc;
  // The partner runs on its own; reap it when it ends so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

PartnerLauncher g_Launcher;

void Send(unsigned partner) {
  if (NumPages <= 0) return;
  char16_t path[261];
  if (!MakeTransferPath(path)) {
    Msgs_Report(0, kMessages[partner][3]);
    return;
  }
  if (!createTransferFile(path, partner)) return;  // the writer has reported it
  std::string posix;
  if (!File_PosixPath(path, &posix)) {
    Msgs_Report(0, kMessages[partner][3]);
    return;
  }
  // Tested only after saving, so the transfer file stays on disk even when no partner is
  // configured.
  if (g_Commands[partner].empty()) {
    Msgs_Report(0, kMessages[partner][0]);
    return;
  }
  // Works on a copy, or each send would add another path to the stored command.
  std::vector<std::string> argv = g_Commands[partner];
  argv.push_back(posix);
  int rc = g_Launcher ? g_Launcher(argv) : SpawnDirect(argv);
  if (rc == 0) return;
  if (rc == ENOENT || rc == ENOTDIR || rc == EACCES) {
    Msgs_Report(0, kMessages[partner][0]);
  } else if (rc == ENOMEM) {
    Msgs_Report(0, kMessages[partner][1]);
  } else {
    Msgs_Report(0, kMessages[partner][2]);
  }
}

}  // namespace

void SetPartnerProgram(unsigned partner, const std::vector<std::string>& command, double version) {
  if (partner < 1 || partner > 2) return;
  g_Commands[partner] = command;
  if (command.empty()) version = 0;
  (partner == 1 ? g_CantavelVersionInstalled : g_Q4VersionInstalled) = version;
}

bool PartnerProgramConfigured(unsigned partner) {
  return partner >= 1 && partner <= 2 && !g_Commands[partner].empty();
}

int CantavelQ4FileFormatVersion(unsigned partner) {
  int current = CurrentScoreVersion.load();
  if (current <= 2) return current;
  int newest = OutputScoreVersion;
  if (partner == 1 && g_CantavelVersionInstalled >= 3) {
    return std::min(newest, static_cast<int>(g_CantavelVersionInstalled));
  }
  if (partner == 2 && g_Q4VersionInstalled >= 2) {
    // A partner at 2.5 still gets format 3, the lowest used here for newer scores; a fractional
    // version is cut to its whole number.
    return std::min(newest, std::max(3, static_cast<int>(g_Q4VersionInstalled)));
  }
  return newest;
}

bool createTransferFile(const char16_t* path, unsigned partner) {
  // The new file replaces an old one only once it is whole.
  return SaveManscrptFile(path, false, partner, false, false, 1);
}

bool MakeTransferPath(char16_t* out) {
  char16_t folder[261];
  MakeZodedUruraFileName(folder, u"Transfers");
  // File_NewDir answers nonzero on failure.
  if (!File_Exists(folder) && File_NewDir(folder)) return false;
  const char16_t* name = manscrptPath[0] ? manscrptPath : u"Score";
  if (!File_IsSafeLeafName(name)) name = u"Score";
  return File_JoinLeaf(out, 261, folder, name);
}

void SendToCantavel() { Send(1); }
void SendToQ4() { Send(2); }
int SaveForCantavelOption() { return 2; }

// An empty launcher brings back SpawnDirect.
void SetPartnerLauncher(PartnerLauncher launcher) { g_Launcher = std::move(launcher); }

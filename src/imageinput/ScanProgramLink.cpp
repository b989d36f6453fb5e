// The scan program: starting it with a request, watching it end, and
// taking the page it leaves in the transfer file.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Scanning.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"

// Runs the separate scan program and turns the page it leaves into the page image.
// messageTallowmereScan starts an acquisition and returns at once, while a source choice is waited
// for. The child of an acquisition is kept in g_child until PollScanProgram sees it end; after a
// good exit ScanReceived checks the transfer file, converts its rows into the area from
// SetupSprite and hands over to naming or to the preview.
extern char** environ;

using imageinput::UpdateScanLog;

ScanProgramOptions g_ScanProgramOptions;

namespace {

pid_t g_child = -1;
std::string g_programPath;

// A path set by SetScanProgramPath comes first, then a program beside the running executable, then
// the folder given at build time. An empty answer means there is none.
std::string ProgramPath() {
  if (!g_programPath.empty()) return g_programPath;
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    // readlink writes no terminator; one byte of the buffer was held back for it.
    buf[n] = 0;
    std::string p = buf;
    p = p.substr(0, p.rfind('/') + 1) + "tallowmere-scan";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
#ifdef TM_CAPTURE_DIR
  return std::string(TM_CAPTURE_DIR) + "/tallowmere-scan";
#else
  return "";
#endif
}

// Building the value byte by byte makes it independent of the machine's byte order: 2C 01 00 00
// gives 300.
uint32_t Le32(const unsigned char* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

void SetScanProgramPath(const std::string& path) { g_programPath = path; }

std::string TransferFilePath() {
  char16_t program[kMaxPathUnits] = {};
  MakeZodedUruraFileName(program, u"Transfers:Scan.mtms");
  std::string out;
  if (!program[0] || !File_PosixPath(program, &out)) return "";
  return out;
}

int messageTallowmereScan(const char request[4]) {
  const std::string what(request, 4);
  if (g_child > 0) {
    // Already running: a quit ends it, other requests wait for it.
    if (what == "QUIT") {
      kill(g_child, SIGTERM);
      // Waits for the child to end, so that no zombie process stays behind.
      waitpid(g_child, nullptr, 0);
      g_child = -1;
    }
    return 0;
  }
  if (what == "QUIT") return 0;  // not running: nothing to end
  const std::string program = ProgramPath();
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    Msgs_Report(0, 731);
    return 0;
  }
  const std::string transfer = TransferFilePath();
  if (what == "ACQU") {
    if (transfer.empty()) {
      Msgs_Report(0, 579);
      return 0;
    }
    const std::string folder = transfer.substr(0, transfer.rfind('/'));
    // The folder may exist already, so the result is not looked at. The old transfer file is
    // removed so that a page from an earlier scan cannot be taken for the new one.
    mkdir(folder.c_str(), 0777);
    std::remove(transfer.c_str());
  }
  std::vector<std::string> args = {program, what};
  if (what == "ACQU") {
    args.insert(args.end(), {"--transfer", transfer, "--dpi",
                             std::to_string(g_ScanProgramOptions.dpi), "--bits",
                             std::to_string(g_ScanProgramOptions.bits)});
  }
  if (!g_ScanProgramOptions.device.empty())
    args.insert(args.end(), {"--device", g_ScanProgramOptions.device});
  // These pointers lead into the strings of args, which must therefore stay unchanged until the
  // program is started.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The source choice answers on standard output: its last line names the
  // scanner the later scans use.
  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (what == "SELE" && pipe(out) == 0) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  }
  pid_t pid = -1;
  const int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy of the write end. If this one stayed open, the read loop below
  // would never see the end of the output.
  if (out[1] >= 0) close(out[1]);
  if (e != 0) {
    if (out[0] >= 0) close(out[0]);
    // posix_spawn returns the error number itself instead of setting errno.
    Msgs_Report(0, e == ENOMEM ? 729 : e == ENOENT ? 731 : 730);
    return 0;
  }
  // The acquisition runs on by itself; PollScanProgram has to be called to notice its end.
  if (what == "ACQU") {
    g_child = pid;
    return 0;
  }
  // The output is read to its end before waiting, since a child blocked on a full pipe would never
  // exit.
  std::string answer;
  char buf[512];
  ssize_t n;
  while (out[0] >= 0 && (n = read(out[0], buf, sizeof buf)) > 0) answer.append(buf, size_t(n));
  if (out[0] >= 0) close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The 8 below is the length of "chosen: ". A failed or empty answer keeps the device chosen
  // before.
  const size_t at = answer.rfind("chosen: ");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos) {
    std::string chosen = answer.substr(at + 8);
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (!chosen.empty()) g_ScanProgramOptions.device = chosen;
  }
  return 0;
}

// Answers true once the child has ended, well or badly, and false while it runs or when there is
// none. With `wait` it blocks until the end.
bool PollScanProgram(bool wait) {
  if (g_child <= 0) return false;
  int status = 0;
  const pid_t got = waitpid(g_child, &status, wait ? 0 : WNOHANG);
  if (got == 0) return false;
  // Cleared before ScanReceived, which can start the next page of a batch: messageTallowmereScan
  // would ignore that request while g_child is still set, and a new acquisition sets twainacqgoing
  // again.
  g_child = -1;
  twainacqgoing = false;
  if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    UpdateScanLog(1, "PollScanProgram", "The scan program failed");
    Msgs_Report(0, 579);
    PreviewOff(true);
    return true;
  }
  ScanReceived();
  return true;
}

void ScanReceived() {
  ShownPage().imageexists = false;
  if (!PreviewMode && !rescan) currScan = -1;
  const std::string path = TransferFilePath();
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    Msgs_Report(0, 579);
    UpdateScanLog(8, "ScanReceived", "Could not open Scan.mtms");
    return;
  }
  unsigned char head[20];
  struct stat st;
  const bool whole = std::fread(head, 1, 20, f) == 20 && fstat(fileno(f), &st) == 0;
  const uint32_t bits = Le32(head), width = Le32(head + 4), height = Le32(head + 8),
                 dpi = Le32(head + 12);
  openScan.dpi = int(dpi);
  if (PreviewMode) previewDpi = int(dpi);
  UpdateScanLog(8, "ScanReceived", "bits = %u, width = %u, height = %u, dpi = %u", bits, width,
                height, dpi);
  if (whole && bits != 1 && bits != 4 && bits != 8) {
    std::fclose(f);
    Msgs_Report(0, 568);
    PreviewOff(true);
    return;
  }
  // The header is checked against the file before anything is allocated.
  const int r = whole && width >= 1 && width <= 32767 ? calcRowBytes(int(width), int(bits)) : 0;
  // A page 100 pixels wide and 50 high at 1 bit has rows of 16 bytes, so the file needs at least
  // 20 + 800 bytes. The product is taken in 64 bits so that it cannot wrap.
  if (!whole || r == 0 || height < 1 || height > 32767 ||
      uint64_t(st.st_size) < 20 + uint64_t(r) * height) {
    std::fclose(f);
    Msgs_Report(0, 579);
    PreviewOff(true);
    return;
  }
  int rowBytes = 0;
  uint8_t* to = SetupSprite(int(width), int(height), int(dpi), bits > 1, int(bits), &rowBytes);
  if (!to) {
    std::fclose(f);
    PreviewOff(true);
    return;
  }
  std::vector<uint8_t> row(static_cast<size_t>(r));
  for (uint32_t y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) break;
    uint8_t* out = to + size_t(y) * size_t(rowBytes);
    // Counts the bytes of a row that hold pixels: at a width of 100, 13 for 1 bit and 100 for 8
    // bits, while 4-bit rows are taken whole. Below, 8-bit values are inverted and 1-bit bytes
    // reversed, which puts the leftmost pixel in the lowest bit.
    const int used = bits == 8 ? int(width) : bits == 1 ? int((width + 7) / 8) : r;
    for (int i = 0; i < used && i < rowBytes; ++i)
      out[i] = bits == 8 ? uint8_t(~row[size_t(i)]) : bits == 1 ? imageinput::reverseEndian(row[size_t(i)]) : row[size_t(i)];
    // At width 100 the last byte holds four pixels, and the mask 15 keeps them.
    if (bits == 1 && width % 8)  // the padding bits of the last byte stay clear
      out[used - 1] &= uint8_t((1u << (width % 8)) - 1);
  }
  std::fclose(f);
  twPendingXfers = 0;
  // An image of 1024 bytes or less goes no further. A preview skips the name question; otherwise
  // setScannedName ends by calling SetupMainSprite itself.
  if (size_t(rowBytes) * height > 1024) {
    if (PreviewMode) SetupMainSprite();
    else setScannedName();
  }
}

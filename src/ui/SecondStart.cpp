// The page store's lock and the hand-over socket.
#include "ui/SecondStart.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "host/Events.h"
#include "ui/DesktopDocuments.h"

void (*g_BringToFrontHook)() = nullptr;

namespace {

constexpr uint32_t kHandOverClass = 0x544d7362;  // 'TMsb'
constexpr uint32_t kParamDocuments = 0x2d2d2d2d;  // '----'
constexpr char kRequest[] = "odoc";

// The lock lasts as long as this descriptor, so it stays open from ClaimPageStore to
// ReleasePageStore; -1 means not held.
int g_LockFd = -1;
int g_ListenFd = -1;
std::string g_SocketPath;
std::thread g_Listener;
std::atomic<bool> g_Stopping{false};
bool g_HandlerInstalled = false;

// The socket's address: its file beside the lock, or, when that path is
// too long for a socket address, an abstract name made from it.
bool Address(const std::string& path, sockaddr_un* addr, socklen_t* length) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() < sizeof addr->sun_path) {
    std::memcpy(addr->sun_path, path.data(), path.size());
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
  }
  const std::string name = "tallowmere-" + std::to_string(getuid()) + "-" +
                           std::to_string(std::hash<std::string>()(path));
  // The zero byte left in front marks the name as abstract. Its length must be exact, because
  // trailing bytes would count as part of the name. At most 42 bytes are used (11 + 10 + 1 + 20),
  // so it fits.
  std::memcpy(addr->sun_path + 1, name.data(), name.size());
  *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return false;
}

// A send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into a false answer instead of a SIGPIPE that would end the program.
bool SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

// One connection: records ending in NUL, the request first, then the
// documents, until the sender closes its side; answered with one byte.
void Serve(int fd) {
  // Only the same user's programs may hand documents over (an abstract
  // socket name can be reached by anyone on the machine).
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
    close(fd);
    return;
  }
  std::string all;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(buf, size_t(n));
    if (all.size() > (1u << 20)) break;  // far more than 400 paths
  }
  std::vector<std::string> records;
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = all.find('\0', at);
    // Text after the last NUL is an unfinished record and is dropped: "odoc", NUL, "/a", NUL, "/b"
    // gives only "odoc" and "/a".
    if (end == std::string::npos) break;
    records.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  if (!records.empty() && records[0] == kRequest) {
    records.erase(records.begin());
    host::Event e(kHandOverClass, kDesktopOpenDocuments);
    e.Set(kParamDocuments, records);
    // Serve runs on the listener thread, so it posts an event and leaves the opening to the
    // handler from InstallHandler. The answer byte therefore means that the request was queued,
    // not that the documents are open.
    host::PostEvent(nullptr, std::move(e));
    SendAll(fd, "k", 1);
  }
  close(fd);
}

void Listen() {
  while (!g_Stopping) {
    pollfd p{g_ListenFd, POLLIN, 0};
    // The short wait lets the idle thread notice g_Stopping within about 100 ms, which bounds the
    // join in ReleasePageStore unless a connection is being served.
    const int r = poll(&p, 1, 100);
    if (r <= 0) continue;
    const int fd = accept(g_ListenFd, nullptr, nullptr);
    if (fd >= 0) Serve(fd);
  }
}

void InstallHandler() {
  // ReleasePageStore does not remove the handler, so a later claim must not install a second one.
  if (g_HandlerInstalled) return;
  g_HandlerInstalled = true;
  host::InstallEventHandler(nullptr, {{kHandOverClass, kDesktopOpenDocuments}},
                            [](host::Window*, host::Event& e) {
                              std::vector<std::string> docs;
                              e.Get(kParamDocuments, &docs);
                              if (docs.empty()) {
                                if (g_BringToFrontHook) g_BringToFrontHook();
                              } else {
                                HandleDesktopRequest(kDesktopOpenDocuments, docs);
                              }
                              return host::kEventNoErr;
                            });
}

bool HandOver(const std::string& socketPath, const std::vector<std::string>& documents) {
  sockaddr_un addr;
  socklen_t length;
  Address(socketPath, &addr, &length);
  std::string message = std::string(kRequest) + '\0';
  for (const std::string& d : documents) {
    std::error_code ec;
    // Relative paths are resolved here because the running program may have another working
    // directory: "b/../x" given in /tmp becomes "/tmp/x".
    const std::string full = std::filesystem::absolute(d, ec).lexically_normal().string();
    message += (ec ? d : full) + '\0';
  }
  // The holder may be starting still: it listens only after taking the lock.
  for (int attempt = 0; attempt < 30; ++attempt) {
    // Each attempt takes a new socket, as one whose connect failed may not be usable again. Thirty
    // attempts 100 ms apart give the holder about 3 seconds.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0) {
      bool ok = SendAll(fd, message.data(), message.size());
      // Serve reads until the stream ends; without this it would wait out its 5 seconds before
      // answering.
      shutdown(fd, SHUT_WR);
      char answer = 0;
      pollfd p{fd, POLLIN, 0};
      ok = ok && poll(&p, 1, 5000) > 0 && recv(fd, &answer, 1, 0) == 1 && answer == 'k';
      close(fd);
      // Once connected there is no further attempt, even without an answer, since the documents
      // may already be queued.
      return ok;
    }
    close(fd);
    usleep(100000);
  }
  return false;
}

}  // namespace

PageStoreClaim ClaimPageStore(const std::string& folder, const std::vector<std::string>& documents,
                              std::string* message) {
  const std::string lockPath = folder + "/Tallowmere.lock";
  const std::string socketPath = folder + "/Tallowmere.socket";
  // Opening the lock file again would conflict with this program's own flock, and it would then
  // try to hand the documents to itself.
  if (g_LockFd >= 0) return PageStoreClaim::Taken;
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (message) *message = "Tallowmere cannot lock its page store " + folder + ": " + std::strerror(errno);
    return PageStoreClaim::Refused;
  }
  // The lock decides, not the file: the system drops it when its holder ends, so a lock file left
  // behind blocks no later start.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    if (HandOver(socketPath, documents)) return PageStoreClaim::HandedOver;
    if (message)
      *message = "Tallowmere is already running on the page store " + folder +
                 " and does not answer; this start ends";
    return PageStoreClaim::Refused;
  }
  g_LockFd = fd;
  InstallHandler();
  sockaddr_un addr;
  socklen_t length;
  // A socket file left by a program that ended without tidying up.
  if (Address(socketPath, &addr, &length)) unlink(socketPath.c_str());
  g_ListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (g_ListenFd >= 0 && bind(g_ListenFd, reinterpret_cast<sockaddr*>(&addr), length) == 0 &&
      listen(g_ListenFd, 8) == 0) {
    g_SocketPath = addr.sun_path[0] ? socketPath : "";
    g_Stopping = false;
    g_Listener = std::thread(Listen);
  } else if (g_ListenFd >= 0) {
    // Still the only program; later starts cannot hand over and say so.
    close(g_ListenFd);
    g_ListenFd = -1;
  }
  return PageStoreClaim::Taken;
}

void ReleasePageStore() {
  // The thread must end before the socket it polls is closed. The socket file is removed while the
  // lock is still held; otherwise a new holder could lose the socket file it had just made.
  if (g_Listener.joinable()) {
    g_Stopping = true;
    g_Listener.join();
  }
  if (g_ListenFd >= 0) close(g_ListenFd);
  g_ListenFd = -1;
  if (!g_SocketPath.empty()) unlink(g_SocketPath.c_str());
  g_SocketPath.clear();
  if (g_LockFd >= 0) close(g_LockFd);
  g_LockFd = -1;
}

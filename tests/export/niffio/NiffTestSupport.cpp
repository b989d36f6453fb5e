/*
 * Gives the tests a NIFF file object that reads and writes a growing byte vector through four
 * callbacks, with one position shared by reading and writing. Error reports go through an
 * installed handler into one global list. The byte helpers build expected output, and CheckNiff
 * passes finished bytes to a Python script and returns its result.
 */
#include "NiffTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace nifftest {

long MemStream::Read(void* self, void* buffer, long count) {
  MemStream* s = static_cast<MemStream*>(self);
  // A position past the end counts as nothing available, so the read returns 0.
  long available = std::max(0L, static_cast<long>(s->bytes.size()) - s->pos);
  long n = std::min(count, available);
  if (n > 0) memcpy(buffer, s->bytes.data() + s->pos, static_cast<size_t>(n));
  s->pos += n;
  return n;
}

long MemStream::Write(void* self, const void* buffer, long count) {
  MemStream* s = static_cast<MemStream*>(self);
  ++s->writeCalls;
  long n = count;
  // written counts every byte taken, overwrites included: with a limit of 6 and 4 already written,
  // a request for 4 takes 2.
  if (s->writeLimit >= 0) n = std::max(0L, std::min(count, s->writeLimit - s->written));
  if (s->pos + n > static_cast<long>(s->bytes.size())) s->bytes.resize(static_cast<size_t>(s->pos + n));
  if (n > 0) memcpy(s->bytes.data() + s->pos, buffer, static_cast<size_t>(n));
  s->pos += n;
  s->written += n;
  return n;
}

bool MemStream::Seek(void* self, long offset, int whence) {
  MemStream* s = static_cast<MemStream*>(self);
  if (s->failSeeks) return false;
  long base = whence == 0 ? 0 : whence == 1 ? s->pos : static_cast<long>(s->bytes.size());
  // A refused seek leaves the position as it was. Targets past the end are allowed, and a later
  // write fills the gap with zeros.
  if (base + offset < 0) return false;
  s->pos = base + offset;
  return true;
}

long MemStream::Tell(void* self) { return static_cast<MemStream*>(self)->pos; }

NIFFIOFile* NewMemFile(MemStream* stream) {
  NIFFIOFile* pnf = NIFFIOFileNew();
  NIFFIOFileInit(pnf, stream, MemStream::Read, MemStream::Write, MemStream::Seek, MemStream::Tell);
  return pnf;
}

namespace {
// The handler is a plain function, so reports land in this global. All ErrorLog objects share it:
// creating one clears what another collected.
std::vector<std::string> g_messages;

void Record(const char* module, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  g_messages.push_back(std::string(module) + ":" + text);
}
}  // namespace

ErrorLog::ErrorLog() : m_Previous(RIFFIOInstallErrorHandler(Record)) { g_messages.clear(); }
ErrorLog::~ErrorLog() { RIFFIOInstallErrorHandler(m_Previous); }
const std::vector<std::string>& ErrorLog::Messages() const { return g_messages; }
bool ErrorLog::Has(const std::string& m) const {
  return std::find(g_messages.begin(), g_messages.end(), m) != g_messages.end();
}
void ErrorLog::Clear() { g_messages.clear(); }

std::vector<uint8_t> Bytes(const std::string& fourcc) { return {fourcc.begin(), fourcc.end()}; }
void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& more) {
  v.insert(v.end(), more.begin(), more.end());
}
std::vector<uint8_t> Be16(int value) {
  return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}
std::vector<uint8_t> Be32(long value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

testsupport::ToolResult CheckNiff(const std::vector<uint8_t>& bytes, const std::vector<std::string>& extraArgs) {
  char path[] = "/tmp/tm-niffcheck-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  ssize_t n = write(fd, bytes.data(), bytes.size());
  close(fd);
  testsupport::ToolResult result;
  // Bytes that could not be stored whole are not checked; the caller then gets a default result.
  if (n == static_cast<ssize_t>(bytes.size())) {
    std::vector<std::string> args = {TM_SOURCE_DIR "/tests/export/niffio/niffcheck.py", path};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    result = testsupport::RunProgram("/usr/bin/python3", args);
  }
  unlink(path);
  return result;
}

}  // namespace nifftest

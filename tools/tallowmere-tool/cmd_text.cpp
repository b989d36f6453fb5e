// tallowmere-tool text: converts a text file between UTF-8 and one of the
// legacy single-byte code pages of old score documents and instrument-name
// files (Windows-1252, or Mac Roman with --mac), through the program's own
// code-page tables.
//
//   text to-legacy [--mac] IN OUT     UTF-8 in, legacy bytes out
//   text from-legacy [--mac] IN OUT   legacy bytes in, UTF-8 out
//
// IN may be "-" for standard input. OUT is written to a temporary file in
// its folder and renamed over the target, so a failure leaves no half file.
// Characters the legacy code page cannot hold become '?' and are counted as
// "unmapped" (an invalid UTF-8 byte among them, counted also as "invalid").
// Every legacy byte has a character, so from-legacy leaves nothing unmapped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Code/Unicode/Utils/CodePages.h"
#include "ToolCommand.h"

namespace {

const char kUsage[] = "text to-legacy|from-legacy [--mac] IN OUT  (IN may be -)";

bool ReadAll(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteInPlace(const std::string& path, const std::string& bytes, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = f && (std::fflush(f) == 0) && ok;
  ok = f && (std::fclose(f) == 0) && ok;
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  // A device or pipe cannot be replaced by renaming a file over it (that
  // would swap the device for a plain file): write to it as it is.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return WriteInPlace(path, bytes, error);
  std::string temp = path + ".tmp-" + std::to_string(::getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (::fsync(::fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

int TextCommand(const tool::Args& args) {
  std::string direction;
  bool mac = false;
  std::string files[2];
  int nfiles = 0;
  for (const std::string& a : args) {
    if (a == "--mac") {
      mac = true;
    } else if (direction.empty() && (a == "to-legacy" || a == "from-legacy")) {
      direction = a;
    } else if (nfiles < 2 && (a == "-" || a.empty() || a[0] != '-')) {
      files[nfiles++] = a;
    } else {
      return tool::ToolUsage("unexpected argument: " + a);
    }
  }
  if (direction.empty() || nfiles != 2 || files[0].empty() || files[1].empty())
    return tool::ToolUsage("a direction, IN and OUT are needed");

  std::string input;
  if (!ReadAll(files[0], input))
    return tool::ToolFail("cannot read " + files[0] + ": " + std::strerror(errno));

  const uint32_t legacy = mac ? kTextEncodingMacRoman : kTextEncodingWindowsLatin1;
  size_t invalid = 0, unmapped = 0;
  std::u16string text;
  std::string output;
  if (direction == "to-legacy") {
    text = codepage::Decode(input.data(), input.size(), kTextEncodingUTF8, &invalid);
    output = codepage::Encode(text.data(), text.size(), legacy, '?', &unmapped);
  } else {
    text = codepage::Decode(input.data(), input.size(), legacy, &invalid);
    output = codepage::Encode(text.data(), text.size(), kTextEncodingUTF8, 0, &unmapped);
  }

  std::string error;
  if (!WriteAtomically(files[1], output, error)) return tool::ToolFail(error);

  tool::Json()
      .Bool("ok", true)
      .Str("direction", direction)
      .Str("codePage", mac ? "mac-roman" : "windows-1252")
      .Int("bytesIn", static_cast<long long>(input.size()))
      .Int("bytesOut", static_cast<long long>(output.size()))
      .Int("unmapped", static_cast<long long>(unmapped))
      .Int("invalid", static_cast<long long>(invalid))
      .Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("text", kUsage,
                     "Converts a text file between UTF-8 (to-legacy reads it, from-legacy writes\n"
                     "it) and Windows-1252, or Mac Roman with --mac. Characters the legacy code\n"
                     "page lacks become '?' and are counted as \"unmapped\".",
                     TextCommand);

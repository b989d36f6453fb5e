/*
 * Whole-file reads and writes in which the byte versions go through the text versions, so both
 * share the same handling of failures.
 */
#include "Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const std::string text = ReadFileText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteFileText(const std::string& path, const std::string& text) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "a.txt" has no folder to make; an error here shows up as a failed open
  // below.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Closing flushes the buffer, so a late write error still counts.
  return !out.fail();
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace testsupport

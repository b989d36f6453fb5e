// tallowmere-tool preprocess on a drawn page: a skewed negative 8-bit TIFF.
#include <gtest/gtest.h>

#ifdef TM_TOOL
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PageTools.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace {

// Runs a program without a shell; answers its exit status and output.
int RunProgram(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PreprocessToolTest, WritesTheUprightPositivePageAsTiff) {
  const std::string out = std::string(TM_BINARY_DIR) + "/imageinput-tool-out.tif";
  std::filesystem::remove(out);
  std::string json;
  ASSERT_EQ(RunProgram({TM_TOOL, "preprocess", pagetools::PagePath("tool.tif"), out}, &json), 0) << json;
  EXPECT_NE(json.find("\"ok\":true"), std::string::npos) << json;
  // Drawn at -1 degree; the search finds the angle to within a thousandth.
  const size_t at = json.find("\"skew\":");
  ASSERT_NE(at, std::string::npos) << json;
  EXPECT_NEAR(std::stod(json.substr(at + 7)), -1, 0.01) << json;
  EXPECT_NE(json.find("\"turn\":0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"inverted\":true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"dpi\":300"), std::string::npos) << json;

  char16_t path[300];
  ASSERT_TRUE(File_ProgramPath(out, path, 300));
  int size = 0, w = 0, h = 0, mode = -1, dpi = 0;
  ASSERT_EQ(Sprite_PreLoad(path, &size, &w, &h, &mode, &dpi, false), nullptr);
  EXPECT_EQ(mode, SPRITE_MODE_1BPP);
  EXPECT_EQ(dpi, 300);

  std::string err;
  EXPECT_NE(RunProgram({TM_TOOL, "preprocess", pagetools::PagePath("no-such.tif"), out}, &err), 0);
  EXPECT_NE(err.find("\"ok\":false"), std::string::npos);
}

}  // namespace
#endif

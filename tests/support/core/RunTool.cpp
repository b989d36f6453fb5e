/*
 * Runs a program with its three standard streams tied to files in a fresh temporary folder, waits
 * for it to end, then reads the output back and removes the folder. With files instead of pipes,
 * neither side can block on a full pipe.
 */
#include "RunTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Files.h"

extern char** environ;

namespace testsupport {

ToolResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& stdinText) {
  ToolResult result;
  char dirTemplate[] = "/tmp/tm-run-XXXXXX";
  if (!mkdtemp(dirTemplate)) return result;
  std::string dir = dirTemplate;
  std::string inPath = dir + "/in", outPath = dir + "/out", errPath = dir + "/err";
  {
    // The inner scope closes the stream, so the whole input is in the file before the child opens
    // it.
    std::ofstream in(inPath, std::ios::binary);
    in << stdinText;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null.
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A program ended by a signal has no exit status and keeps the -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFileText(outPath);
  result.err = ReadFileText(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  rmdir(dir.c_str());
  return result;
}

}  // namespace testsupport

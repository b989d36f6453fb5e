/*
 * Checks the file layer: typed reads and writes, path conversion, opening modes, error messages,
 * saving through a temporary file, and file names and kinds. The layer takes paths in the
 * program's form, with ':' between the parts, while the tests prepare and inspect the same files
 * by their Linux paths, so a wrong conversion shows up as a missing file. Calls that can fail
 * return null for success or a pointer to an error record whose message is compared with the
 * program's own text. Most tests work in a temporary folder of their own.
 */
#include "platform/File.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "platform/SafeFile.h"
#include "TempFolder.h"
#include "support/core/Files.h"

namespace {

// Builds the string byte by byte, so zero bytes stay in it; a plain literal would end at the first
// one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(char(v));
  return s;
}

// Replaces any earlier content. The stream closes on return, so the data is in the file before a
// test opens it.
void Spit(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// Expected messages are looked up by number, so a change of wording in the resources does not
// break the tests.
std::u16string Message(unsigned id) {
  std::u16string t;
  ResStrings_Get(id, &t);
  return t;
}

class FileTest : public ::testing::Test {
 protected:
  // Uses the same file name each time, so a test closes one reader before asking for the next. The
  // caller owns the stream.
  FILE* Reader(const std::string& data) {
    Spit(m_Dir.Posix() + "/in", data);
    return File_Open(m_Dir.Program("in").c_str(), FILE_ACCESS_READ, false);
  }
  TempFolder m_Dir;
};

TEST_F(FileTest, ReadersTakeTheirByteOrder) {
  // Names ending in R or r take the high byte first, the others the low byte first: 34 12 reads as
  // 0x1234 or 0x3412. _fgetw takes four bytes and _fgetd two. A byte of 0xFF gives 255, which
  // keeps it apart from the -1 of a failed read.
  struct Case {
    const char* name;
    int (*read)(FILE*);
    std::string bytes;
    int expected;
  } cases[] = {
      {"Read16", File_Read16, Bytes({0x34, 0x12}), 0x1234},
      {"Read16R", File_Read16R, Bytes({0x34, 0x12}), 0x3412},
      {"Read24", File_Read24, Bytes({0x56, 0x34, 0x12}), 0x123456},
      {"Read24R", File_Read24R, Bytes({0x56, 0x34, 0x12}), 0x563412},
      {"Read32", File_Read32, Bytes({0x78, 0x56, 0x34, 0x12}), 0x12345678},
      {"Read32R", File_Read32R, Bytes({0x78, 0x56, 0x34, 0x12}), 0x78563412},
      {"Read32 negative", File_Read32, Bytes({0xFE, 0xFF, 0xFF, 0xFF}), -2},
      {"_fgetw", _fgetw, Bytes({1, 2, 3, 4}), 0x04030201},
      {"_fgetwr", _fgetwr, Bytes({1, 2, 3, 4}), 0x01020304},
      {"_fgetd", _fgetd, Bytes({1, 2}), 0x0201},
      {"_fgetdr", _fgetdr, Bytes({1, 2}), 0x0102},
      {"Read8", File_Read8, Bytes({0xFF}), 255},
  };
  for (const Case& c : cases) {
    FILE* f = Reader(c.bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.read(f), c.expected) << c.name;
    EXPECT_FALSE(File_ReadFailed(f)) << c.name;
    EXPECT_EQ(File_Close(f), nullptr);
  }
}

TEST_F(FileTest, WritersPutTheirByteOrder) {
  struct Case {
    const char* name;
    file_error* (*write)(FILE*, long);
    long value;
    std::string bytes;
  } cases[] = {
      {"Write16", File_Write16, 0x1234, Bytes({0x34, 0x12})},
      {"Write16R", File_Write16R, 0x1234, Bytes({0x12, 0x34})},
      {"Write24", File_Write24, 0x123456, Bytes({0x56, 0x34, 0x12})},
      {"Write24R", File_Write24R, 0x123456, Bytes({0x12, 0x34, 0x56})},
      {"Write32", File_Write32, 0x12345678, Bytes({0x78, 0x56, 0x34, 0x12})},
      {"Write32R", File_Write32R, 0x12345678, Bytes({0x12, 0x34, 0x56, 0x78})},
      {"Write32 of -1", File_Write32, -1, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    std::u16string path = m_Dir.Program("out");
    FILE* f = File_Open(path.c_str(), FILE_ACCESS_WRITE, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.write(f, c.value), nullptr) << c.name;
    // The stream is buffered, so the file is read back only after it is closed.
    EXPECT_EQ(File_Close(f), nullptr);
    EXPECT_EQ(testsupport::ReadFileText(m_Dir.Posix() + "/out"), c.bytes) << c.name;
  }
}

TEST_F(FileTest, ReadingPastTheEndGivesMinusOneAndIsVisible) {
  struct Case {
    const char* name;
    int (*read)(FILE*);
    std::string bytes;
  } cases[] = {
      {"Read8 of nothing", File_Read8, ""},
      {"Read16 of one byte", File_Read16, Bytes({0x12})},
      {"Read24R of two bytes", File_Read24R, Bytes({0x12, 0x34})},
      {"Read32 of three bytes", File_Read32, Bytes({0x12, 0x34, 0x56})},
      {"Read32R of nothing", File_Read32R, ""},
  };
  for (const Case& c : cases) {
    FILE* f = Reader(c.bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.read(f), -1) << c.name;
    // The value alone cannot tell failure from data, since four bytes of 0xFF also read as -1; the
    // state of the stream decides.
    EXPECT_TRUE(File_ReadFailed(f)) << c.name;
    File_Close(f);
  }
  FILE* f = Reader(Bytes({0x41}));
  // This reader answers 0 and not -1 when only half a unit is left, so here too the failure shows
  // only in the stream.
  EXPECT_EQ(File_ReadTChar(f), 0);
  EXPECT_TRUE(File_ReadFailed(f));
  File_Close(f);
}

TEST_F(FileTest, ZeroTerminatedStringsStopAtTheirEndOrTheFilesAndNeverOverrun) {
  // "A", U+00FF, zero, then "BC" cut by the end of the file.
  FILE* f = Reader(Bytes({0x41, 0, 0xFF, 0, 0, 0, 0x42, 0, 0x43}));
  char16_t s[8];
  // The first call takes three units, the last of them the zero. The second gets one whole unit
  // and then the single byte 0x43, which is dropped, and false tells that no terminator was found.
  EXPECT_TRUE(File_ReadZeroUnicodeStr(f, s, 8));
  EXPECT_EQ(std::u16string(s), u"A\u00FF");
  EXPECT_FALSE(File_ReadZeroUnicodeStr(f, s, 8));
  EXPECT_EQ(std::u16string(s), u"B");
  File_Close(f);

  // A string longer than the room is consumed whole, stored cut.
  f = Reader(std::string("abcdef") + '\0' + "gh" + '\0');
  char a[4];
  // The room of 4 counts the terminator, so three letters are stored. The def is still read past,
  // or the next call would start in the middle of this string.
  EXPECT_FALSE(File_ReadZeroStr(f, a, 4));
  EXPECT_STREQ(a, "abc");
  EXPECT_TRUE(File_ReadZeroStr(f, a, 4));
  EXPECT_STREQ(a, "gh");
  File_Close(f);
}

TEST_F(FileTest, ReadBytesAnswersWhatItCouldNotRead) {
  FILE* f = Reader("12345");
  char buf[8];
  EXPECT_EQ(File_ReadBytes(f, buf, 3), 0);
  // The answer is the number of bytes missing: two of the five asked for are left, so 3.
  EXPECT_EQ(File_ReadBytes(f, buf, 5), 3);
  EXPECT_EQ(File_ReadBytes(f, buf, -4), -1);
  EXPECT_EQ(File_ReadExtent(f), 5);
  File_Close(f);
}

TEST_F(FileTest, ProgramPathsBecomePosixPaths) {
  // A leading ':' stands for the root. Without one the first part is a volume, looked for under
  // /volumes. Within a name, '/' and ':' change places, because each system uses the other's sign
  // as its separator.
  struct Case {
    std::u16string program;
    std::u16string posix;
  } cases[] = {
      {u":Users:zoz:a.opt", u"/Users/zoz/a.opt"},
      {u"Disk:a.opt", u"/volumes/Disk/a.opt"},
      {u"", u"/volumes/"},
      {u":tmp:a/b", u"/tmp/a:b"},  // a Linux name holding ':'
  };
  for (const Case& c : cases) {
    char16_t out[300];
    Filename_MacToPosix(c.program.c_str(), out);
    EXPECT_EQ(std::u16string(out), c.posix);
  }
}

TEST_F(FileTest, EveryLinuxNameRoundTrips) {
  // Linux names are bytes and need not be valid UTF-8. FF FE can never be decoded, and C0 AF is an
  // overlong form of '/', which a lenient decoder would turn into a separator; both must come back
  // byte for byte. The clef needs two UTF-16 units.
  const std::string names[] = {
      "/Users/zoz/a.opt", "/tmp/a:b", "/tmp/x:y:z", "/tmp/na\xC3\xAFve", "/tmp/raw\xFF\xFE",
      "/tmp/\xF0\x9D\x84\x9E clef", "/tmp/over\xC0\xAFlong"};
  for (const std::string& n : names) {
    char16_t program[kMaxPathUnits + 1];
    ASSERT_TRUE(File_ProgramPath(n, program, kMaxPathUnits + 1)) << n;
    std::string back;
    EXPECT_TRUE(File_PosixPath(program, &back)) << n;
    EXPECT_EQ(back, n);
  }
  char16_t program[kMaxPathUnits + 1];
  File_ProgramPath("/Users/zoz/a.opt", program, kMaxPathUnits + 1);
  EXPECT_EQ(std::u16string(program), u":Users:zoz:a.opt");
}

TEST_F(FileTest, AFileWhoseNameHoldsAColonIsMadeUnderThatName) {
  std::u16string path = m_Dir.Program("Song: part 1.opt");
  EXPECT_NE(path.find(u"Song/ part 1.opt"), std::u16string::npos);
  FILE* f = File_Open(path.c_str(), FILE_ACCESS_WRITE, false);
  ASSERT_NE(f, nullptr);
  File_Close(f);
  // Asks Linux directly, since a check through the file layer would pass even if both directions
  // of the conversion were wrong in the same way.
  EXPECT_EQ(access((m_Dir.Posix() + "/Song: part 1.opt").c_str(), F_OK), 0);
  EXPECT_TRUE(File_Exists(path.c_str()));
}

TEST_F(FileTest, PathsOverTheLimitAreRefusedNotCut) {
  // Five units of folder and kMaxPathUnits of name. Cutting such a path could open another file
  // than the one named, so both calls refuse it.
  std::u16string longPath = u":tmp:" + std::u16string(kMaxPathUnits, u'x');
  std::string posix;
  EXPECT_FALSE(File_PosixPath(longPath.c_str(), &posix));
  EXPECT_EQ(File_Open(longPath.c_str(), FILE_ACCESS_WRITE, false), nullptr);
  // The plain conversion cuts to 260 units, as its callers expect.
  char16_t out[300];
  Filename_MacToPosix(longPath.c_str(), out);
  EXPECT_EQ(std::u16string(out).size(), size_t(kMaxPathUnits));
}

TEST_F(FileTest, JoiningRefusesNamesThatAddOrClimbComponents) {
  // A ':' in the leaf would add a component, and the dots would name the folder itself or the one
  // above. The last leaf fills the whole limit alone, leaving no room for the folder.
  struct Case {
    std::u16string leaf;
    bool accepted;
  } cases[] = {
      {u"Song.opt", true}, {u"a/b", true},  // '/' is a ':' in the Linux name
      {u"..", false},      {u".", false},   {u"", false},
      {u"a:b", false},     {u"..:..:x.opt", false},
      {std::u16string(kMaxPathUnits, u'y'), false},
  };
  for (const Case& c : cases) {
    char16_t out[kMaxPathUnits + 1];
    EXPECT_EQ(File_JoinLeaf(out, kMaxPathUnits + 1, u":home:u:Music", c.leaf.c_str()), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(std::u16string(out), u":home:u:Music:" + c.leaf);
    } else {
      // A refused name leaves an empty string, not the folder or a half-built path.
      EXPECT_EQ(out[0], 0);
    }
  }
}

TEST_F(FileTest, UnknownOpenModesOpenNothing) {
  for (int code : {0x00, 0x20, 0x41, 0xFF}) {
    EXPECT_EQ(File_Open(m_Dir.Program("m").c_str(), file_access(code), false), nullptr) << code;
  }
  EXPECT_FALSE(File_Exists(m_Dir.Program("m").c_str()));
}

TEST_F(FileTest, UpdateModeCreatesTheFileAndAppendsEveryWrite) {
  std::u16string path = m_Dir.Program("u");
  FILE* f = File_Open(path.c_str(), FILE_ACCESS_UPDATE, false);
  ASSERT_NE(f, nullptr);
  File_WriteBytes(f, "abc", 3);
  EXPECT_EQ(File_Seek(f, 0), nullptr);
  EXPECT_EQ(File_Read8(f), 'a');
  // C requires a seek between a read and a write on the same stream. The position does not matter
  // for the write: z lands after abc and not on the b.
  File_Seek(f, 1);
  File_Write8(f, 'z');
  EXPECT_EQ(File_Close(f), nullptr);
  EXPECT_EQ(testsupport::ReadFileText(m_Dir.Posix() + "/u"), "abcz");
}

TEST_F(FileTest, OpenFailureIsReportedWithThePathWhenAsked) {
  EXPECT_EQ(File_Open(u":no:such:file", FILE_ACCESS_READ, false), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(File_Open(u":no:such:file", FILE_ACCESS_READ, true), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("stop alert 129: "), std::string::npos);
  EXPECT_NE(err.find(":no:such:file"), std::string::npos);
}

TEST_F(FileTest, LoadToReportsEachFailureByItsMessage) {
  char buf[8];
  int length = 77;
  file_error* e = File_LoadTo(u":no:such:file", buf, 8, &length);
  // The error is a shared record and not a new object, so its message has to be read before a
  // later failure overwrites it.
  ASSERT_EQ(e, &fl_error);
  EXPECT_EQ(e->errnum, 0);
  EXPECT_EQ(std::u16string(e->errmess), Message(665));
  EXPECT_FALSE(Message(665).empty());
  // On failure the caller's length is left as it was.
  EXPECT_EQ(length, 77);

  Spit(m_Dir.Posix() + "/nine", "123456789");
  // Nine bytes do not fit into the eight given, so nothing is accepted as a shorter file.
  e = File_LoadTo(m_Dir.Program("nine").c_str(), buf, 8, &length);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->errmess), Message(667));

  Spit(m_Dir.Posix() + "/four", "1234");
  EXPECT_EQ(File_LoadTo(m_Dir.Program("four").c_str(), buf, 8, &length), nullptr);
  EXPECT_EQ(length, 4);
  // The buffer gets no terminator, so the text is taken by its length.
  EXPECT_EQ(std::string(buf, 4), "1234");
}

TEST_F(FileTest, WritesToAFullDiscAreReported) {
  // A large block fails at once; small writes fail when they are flushed.
  FILE* f = File_Open(u":dev:full", FILE_ACCESS_WRITE, false);
  ASSERT_NE(f, nullptr);
  // Larger than the usual stream buffer, so the block reaches the device during the call and the
  // write itself reports the failure.
  std::vector<char> big(1 << 16, 'x');
  file_error* e = File_WriteBytes(f, big.data(), int(big.size()));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->errmess), Message(664));
  EXPECT_NE(File_Write8(f, 1), nullptr) << "a failed stream keeps failing";
  EXPECT_NE(File_Close(f), nullptr);

  f = File_Open(u":dev:full", FILE_ACCESS_WRITE, false);
  ASSERT_NE(f, nullptr);
  // Four bytes only reach the buffer, so this succeeds and the error comes out at the close, with
  // a message of its own. A caller who ignores the result of File_Close would miss it.
  EXPECT_EQ(File_Write32(f, 7), nullptr);
  e = File_Close(f);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->errmess), Message(662));

  f = File_Open(u":dev:full", FILE_ACCESS_WRITE, false);
  File_WriteZeroUnicodeStr(f, u"abc");
  EXPECT_NE(File_Flush(f), nullptr);
  File_Close(f);
}

TEST_F(FileTest, SafeWriterReplacesTheTargetOnlyWhenEverythingWasWritten) {
  std::string target = m_Dir.Posix() + "/doc.opt";
  Spit(target, "old");
  std::u16string path = m_Dir.Program("doc.opt");
  {
    // Without a Commit the destructor throws the new content away.
    CSafeFileWriter out(path.c_str());
    ASSERT_NE(out.Stream(), nullptr);
    File_WriteBytes(out.Stream(), "half", 4);
    // Abandoned: the old file stays, the temporary file goes.
  }
  EXPECT_EQ(testsupport::ReadFileText(target), "old");
  // The callback answers true when all was written. File_WriteBytes returns null for success,
  // hence the negation.
  EXPECT_EQ(File_SaveWhole(path.c_str(), [](FILE* f) { return !File_WriteBytes(f, "new", 3); }),
            nullptr);
  EXPECT_EQ(testsupport::ReadFileText(target), "new");
  EXPECT_NE(File_SaveWhole(path.c_str(), [](FILE*) { return false; }), nullptr);
  EXPECT_EQ(testsupport::ReadFileText(target), "new");

  // The file system refuses bytes beyond a limit, as a full disc does.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again without
  // special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  file_error* e = File_SaveWhole(path.c_str(), [](FILE* f) {
    std::vector<char> big(20000, 'b');
    File_WriteBytes(f, big.data(), int(big.size()));
    return true;  // even a writer that ignores its errors cannot make a bad file
  });
  // Put back before the checks, because a failing ASSERT leaves the function and the limit would
  // then hold for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->errmess), Message(664));
  EXPECT_EQ(testsupport::ReadFileText(target), "new");
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(m_Dir.Posix())) (void)entry, ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";

  // A folder that cannot be written to: nothing can be created.
  std::filesystem::create_directory(m_Dir.Posix() + "/ro");
  std::filesystem::permissions(m_Dir.Posix() + "/ro", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
  // Root may write in spite of the permission bits, so the case means something only for other
  // users.
  if (geteuid() != 0) {
    CSafeFileWriter ro(m_Dir.Program("ro/x").c_str());
    EXPECT_EQ(ro.Stream(), nullptr);
    // A writer that never got a stream has to report that on commit, not succeed with nothing
    // saved.
    EXPECT_NE(ro.Commit(), nullptr);
  }
}

TEST_F(FileTest, SafeWriterWritesThroughLinksAndIntoDevices) {
  // Renaming a temporary file over a link would replace the link itself, so the writer has to act
  // on what it points to. The full device shows that a failure behind a link is still reported.
  struct Case {
    const char* name;
    std::string linkTo;  // relative to the folder unless absolute
    bool saved;
  } cases[] = {
      {"a link to a document", "real.opt", true},
      {"a link to the full device", "/dev/full", false},
      {"the null device", "/dev/null", true},
  };
  Spit(m_Dir.Posix() + "/real.opt", "old");
  for (const Case& c : cases) {
    const std::string link = m_Dir.Posix() + "/link";
    ASSERT_EQ(symlink(c.linkTo.c_str(), link.c_str()), 0) << c.name;
    file_error* e = File_SaveWhole(m_Dir.Program("link").c_str(),
                                   [](FILE* f) { return !File_WriteBytes(f, "new", 3); });
    EXPECT_EQ(e == nullptr, c.saved) << c.name;
    struct stat st;
    // lstat looks at the link itself; stat would follow it and describe the target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link is kept, not replaced";
    // The next case makes its link under the same name, and symlink fails if the name exists.
    unlink(link.c_str());
  }
  EXPECT_EQ(testsupport::ReadFileText(m_Dir.Posix() + "/real.opt"), "new");
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(m_Dir.Posix())) (void)entry, ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST_F(FileTest, CopyDeleteRenameAndFolders) {
  Spit(m_Dir.Posix() + "/a", "data");
  EXPECT_EQ(File_Copy(m_Dir.Program("a").c_str(), m_Dir.Program("b").c_str()), nullptr);
  EXPECT_EQ(testsupport::ReadFileText(m_Dir.Posix() + "/b"), "data");
  // Catches whatever the failed copy prints, so that it does not clutter the test's output.
  testing::internal::CaptureStderr();
  file_error* e = File_Copy(m_Dir.Program("missing").c_str(), m_Dir.Program("c").c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->errmess), Message(668));

  EXPECT_EQ(File_Rename(m_Dir.Program("b").c_str(), m_Dir.Program("c").c_str()), nullptr);
  // The first rename has taken b away, so there is nothing left to move.
  EXPECT_NE(File_Rename(m_Dir.Program("b").c_str(), m_Dir.Program("d").c_str()), nullptr);
  EXPECT_EQ(File_Delete(m_Dir.Program("c").c_str()), nullptr);
  EXPECT_NE(File_Delete(m_Dir.Program("c").c_str()), nullptr);

  EXPECT_EQ(File_NewDir(m_Dir.Program("sub").c_str()), nullptr);
  EXPECT_TRUE(File_Exists(m_Dir.Program("sub").c_str()));
  EXPECT_NE(File_NewDir(m_Dir.Program("sub").c_str()), nullptr);
  // File_Delete removes an empty folder as well as a file.
  EXPECT_EQ(File_Delete(m_Dir.Program("sub").c_str()), nullptr);
}

TEST_F(FileTest, AppendCopiesInChunks) {
  Spit(m_Dir.Posix() + "/src", "0123456789");
  FILE* src = File_Open(m_Dir.Program("src").c_str(), FILE_ACCESS_READ, false);
  FILE* dst = File_Open(m_Dir.Program("dst").c_str(), FILE_ACCESS_WRITE, false);
  // A length of -1 means up to the end of the source. Ten bytes in chunks of three go over as 3,
  // 3, 3 and 1, so the short last chunk is covered too.
  EXPECT_EQ(File_Append(dst, src, -1, 3), 1);
  EXPECT_EQ(File_Append(dst, src, 1, 3), 0) << "the source has nothing left";
  File_Close(src);
  EXPECT_EQ(File_Close(dst), nullptr);
  EXPECT_EQ(testsupport::ReadFileText(m_Dir.Posix() + "/dst"), "0123456789");
}

TEST(FileNames, SplitPath) {
  // The folder keeps its last ':', and the extension starts at the last dot of the name. A dot in
  // a folder, as in :a.b:c, does not count.
  struct Case {
    std::u16string path, dir, name, ext;
  } cases[] = {
      {u":a.b:c", u":a.b:", u"c", u""},
      {u"x.tar.gz", u"", u"x.tar", u".gz"},
      {u":Users:zoz:Song.opt", u":Users:zoz:", u"Song", u".opt"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // The drive starts with a character in it, to show that the call empties it.
    char16_t drive[256] = {u'?'}, dir[256], name[256], ext[256];
    _wsplitpath(c.path.c_str(), drive, dir, name, ext);
    EXPECT_EQ(drive[0], 0);
    EXPECT_EQ(std::u16string(dir), c.dir);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(std::u16string(ext), c.ext);
  }
}

TEST(FileNames, KindsByTypeCodeAndByName) {
  uint32_t type = 0, creator = 0;
  EXPECT_TRUE(File_TypeAndCreator(FILEKIND_PICT, &type, &creator));
  EXPECT_EQ(type, 0x50494354u);
  EXPECT_EQ(creator, 0x74747874u);
  EXPECT_FALSE(File_TypeAndCreator(999, &type, &creator));
  EXPECT_EQ(File_SetType(u":tmp:x", 999), 0);

  // The kind comes from what follows the '/', and a dot does not separate it: a/b.BMP has b.BMP
  // there, which is no known kind, and BMP alone has no '/' at all.
  EXPECT_EQ(File_GetType(u"scan/BMP"), FILEKIND_BMP);
  EXPECT_EQ(File_GetType(u"score/OPM"), FILEKIND_SCORE);
  EXPECT_EQ(File_GetType(u"a/DAT"), FILEKIND_DATA);
  EXPECT_EQ(File_GetType(u"a.b/BMP"), FILEKIND_BMP);
  EXPECT_EQ(File_GetType(u"a/b.BMP"), 0);
  EXPECT_EQ(File_GetType(u"BMP"), 0);
}

TEST(FileNames, FolderServiceGivesProgramPathsWithoutTrailingColon) {
  TempFolder home;
  // Points the user's data folder into the temporary one, so the real one is not touched. The
  // folder data does not exist yet; the call below makes it.
  setenv("XDG_DATA_HOME", (home.Posix() + "/data").c_str(), 1);
  char16_t out[kMaxPathUnits + 1];
  EXPECT_EQ(GetMacintoshPath(out, kUserDomain, kApplicationSupportFolderType), 1);
  EXPECT_EQ(std::u16string(out), home.Program("data"));
  EXPECT_TRUE(File_Exists(out));
  // The environment belongs to the whole process, so the setting is taken back. The calls below
  // need only the path already in out.
  unsetenv("XDG_DATA_HOME");

  FSSpec spec;
  EXPECT_EQ(GetSemiPosixLocation(&spec, out), 0);
  EXPECT_EQ(spec.path, home.Posix() + "/data");
  char16_t back[kMaxPathUnits + 1];
  EXPECT_EQ(GetFullSemiPosixPath(&spec, back, kMaxPathUnits + 1), 0);
  EXPECT_EQ(std::u16string(back), std::u16string(out));
  EXPECT_NE(GetSemiPosixLocation(&spec, u":no:such:thing"), 0);
}

TEST(FileNames, ShorteningAFileInPlace) {
  TempFolder dir;
  Spit(dir.Posix() + "/f", "0123456789");
  // This call takes a Linux path with '/', unlike most of the layer, so the path is widened letter
  // by letter and not converted.
  std::u16string posix(dir.Posix().begin(), dir.Posix().end());
  posix += u"/f";
  EXPECT_TRUE(Mac_ShortenFileSize(posix.c_str(), 4));
  EXPECT_EQ(testsupport::ReadFileText(dir.Posix() + "/f"), "0123");
  EXPECT_FALSE(Mac_ShortenFileSize(u"/no/such/file", 1));
}

}  // namespace

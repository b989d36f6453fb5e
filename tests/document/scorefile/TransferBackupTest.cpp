// Transfer files for the partner programs, and the autosave backup.
#include <cerrno>
#include <cstring>

#include "ScoreDocFixture.h"
#include "document/Backup.h"
#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/Transfer.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/FreeSpace.h"
#include "platform/Time.h"
#include "support/score/StreamBuilder.h"
#include "support/core/Files.h"

namespace scoredoc {
namespace {

// Takes the installed score out of memory by two routes, transfer and backup, and checks the
// files, alerts and globals left behind. The transfer tests set a partner's command and version,
// then call a send, which writes under Transfers in the page store and passes that path to the
// launcher, usually a lambda here. The backup tests drive makeBackup, AskToRestoreBackup and
// loadBackup with a fake clock, fake free space and scripted answers. Score, partner and backup
// state are globals, so set-up has to come before the call it affects.
class TransferTest : public ScoreDocTest {};

TEST_F(TransferTest, VersionForEachPartner) {
  struct Case {
    int scoreVersion;
    unsigned partner;
    double installed;
    int version;
  } cases[] = {
      {5, 1, 4, 4}, {5, 1, 7, 5}, {5, 1, 0, 5}, {5, 1, 3, 3}, {5, 1, 2.5, 5},
      {5, 2, 2, 3}, {5, 2, 4, 4}, {5, 2, 9, 5}, {5, 2, 1, 5},
      {2, 1, 4, 2}, {2, 2, 5, 2}, {1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    CurrentScoreVersion = static_cast<uint8_t>(c.scoreVersion);
    SetPartnerProgram(c.partner, {"partner"}, c.installed);
    // Both the score and the partner limit the version: score 5 for partner 1 at 4 gives 4, but
    // score 2 for the same partner stays 2. Installed values of 0 or 2.5 give the score's own
    // version, and partner 2 at 2 gets 3.
    EXPECT_EQ(CantavelQ4FileFormatVersion(c.partner), c.version)
        << "score " << c.scoreVersion << ", partner " << c.partner << " of " << c.installed;
  }
}

TEST_F(TransferTest, SendWritesTheFileAndStartsThePartnerWithoutAShell) {
  InstallFullScore();
  // The spaces and the semicolon would split or end a shell command, so the name must reach the
  // partner as part of one argument.
  std::u16string name = u"Sonata; rm -rf ~";
  std::copy(name.begin(), name.end(), manscrptPath);
  manscrptPath[name.size()] = 0;
  // Starts false so that the check after both sends can tell whether sending marked the score as
  // saved; the scan status below serves the same purpose.
  outputSaved = false;
  nScans = 1;
  ScanList[0].scanId = 3;
  ScanList[0].status = SCAN_READ;
  std::vector<std::vector<std::string>> launched;
  SetPartnerLauncher([&launched](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return 0;
  });
  SetPartnerProgram(1, {"notation-partner", "--open"}, 4);
  ASSERT_TRUE(PartnerProgramConfigured(1));
  SendToCantavel();
  SendToCantavel();  // a second send replaces the file
  const std::string file = Store() + "/Transfers/Sonata; rm -rf ~";
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"notation-partner", "--open", file}));
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
  // Guards the index below. Byte 35 must be 4, the partner version set above.
  ASSERT_GT(bytes.size(), 36u);
  EXPECT_EQ(bytes[35], 4);
  // A transfer is not a save.
  EXPECT_FALSE(outputSaved);
  EXPECT_EQ(ScanList[0].status, SCAN_READ);
  EXPECT_TRUE(TakeAlerts().empty());
}

TEST_F(TransferTest, FailuresToStartThePartner) {
  struct Case {
    unsigned partner;
    bool configured;
    int spawnError;
    int message;
  } cases[] = {
      {1, false, 0, 573}, {2, false, 0, 734}, {1, true, ENOENT, 573}, {2, true, ENOMEM, 735},
      {1, true, ENOMEM, 574}, {1, true, EPERM, 575}, {2, true, E2BIG, 736},
  };
  InstallFullScore();
  for (const Case& c : cases) {
    // An empty command stands for a partner that is not configured. Those cases carry spawn error
    // 0, so their message cannot come from the launcher.
    SetPartnerProgram(c.partner, c.configured ? std::vector<std::string>{"p"} : std::vector<std::string>{}, 5);
    // The launcher stays installed after this pass, so it captures its own copy of the error by
    // value.
    int error = c.spawnError;
    SetPartnerLauncher([error](const std::vector<std::string>&) { return error; });
    c.partner == 1 ? SendToCantavel() : SendToQ4();
    EXPECT_TRUE(Shown(c.message)) << c.partner << " " << c.spawnError;
  }
}

TEST_F(TransferTest, RealCommandsAreStartedDirectly) {
  InstallFullScore();
  SetPartnerProgram(2, {"/bin/true"}, 3);
  SendToQ4();
  EXPECT_TRUE(TakeAlerts().empty());
  // A missing program must give the same message, 734, as the ENOENT result does for partner 1
  // with 573: the "not found" case of each partner.
  SetPartnerProgram(2, {"/nonexistent/guitar-partner"}, 3);
  SendToQ4();
  EXPECT_TRUE(Shown(734));
}

TEST_F(TransferTest, NoPagesNoTransfer) {
  bool launched = false;
  SetPartnerLauncher([&launched](const std::vector<std::string>&) {
    launched = true;
    return 0;
  });
  // The partner is configured, which leaves the empty score as the reason that nothing is
  // launched, written or reported.
  SetPartnerProgram(1, {"p"}, 5);
  NumPages = 0;
  SendToCantavel();
  EXPECT_FALSE(launched);
  EXPECT_FALSE(Exists(Store() + "/Transfers"));
  EXPECT_TRUE(TakeAlerts().empty());
}

class BackupTest : public ScoreDocTest {
 protected:
  std::string BackupFile() const { return Store() + "/_BackupFile_"; }
  // The tests write this second name by hand; makeBackup's own output is looked for under the
  // first.
  std::string OlderFile() const { return Store() + "/_QZBackupFile_"; }
};

TEST_F(BackupTest, PeriodicBackupWaitsForThePeriod) {
  uint64_t now = 1000000000ull;
  // The lambda reads now by reference, so adding to now moves the clock. It has to be removed
  // before now goes out of scope.
  host::SetClockForTesting([&now] { return now; });
  struct Case {
    int period;
    int minutes;
    bool written;
  } cases[] = {{5, 4, false}, {5, 5, true}, {0, 1, true}, {-3, 1, true}, {1, 0, false}};
  InstallFullScore();
  for (const Case& c : cases) {
    // A file left by the previous case would make this one look written.
    std::remove(BackupFile().c_str());
    g_AutoSavePeriod = c.period;
    // Restarts the wait at the current fake time, so the cases don't add up.
    g_AutoSaveTime = Time_Monotonic();
    // The clock counts microseconds: 4 minutes add 240000000, short of a 5-minute period. The case
    // with 0 minutes adds 30 seconds instead, short of a 1-minute period.
    now += uint64_t(c.minutes) * 60 * 1000000 + (c.minutes ? 0 : 30 * 1000000);
    makeBackup(false, false);
    EXPECT_EQ(Exists(BackupFile()), c.written) << c.period << " " << c.minutes;
  }
  host::SetClockForTesting(nullptr);
}

TEST_F(BackupTest, ForcedBackupAndLowSpace) {
  NumPages = 0;
  makeBackup(true, true);
  EXPECT_FALSE(Exists(BackupFile()));  // an empty score has none
  InstallFullScore();
  // One below 0x400000, the limit tested further down. The warning must appear and the backup must
  // still be written.
  host::SetFreeSpaceForTesting([](const std::string&) { return int64_t(0x3FFFFF); });
  makeBackup(true, true);
  EXPECT_TRUE(Shown(451));
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(BackupFile());
  ASSERT_GT(bytes.size(), 60u);
  // Seven bytes take in the terminator, so a longer name that merely starts with "Backup" fails.
  EXPECT_EQ(std::memcmp(bytes.data(), "Backup\0", 7), 0);
  host::SetFreeSpaceForTesting([](const std::string&) { return int64_t(0x400000); });
  makeBackup(true, true);
  EXPECT_TRUE(TakeAlerts().empty());
}

TEST_F(BackupTest, RestoreNamesTheDocumentBackupAndLeavesItUnsaved) {
  InstallFullScore();
  makeBackup(true, true);
  const ScoreState made = CaptureScore();
  // Replaces the score with a one-page one, so the stream and page checks pass only if loadBackup
  // really brings the three pages back.
  testsupport::ScoreBuilder other(2);
  other.EndSystem().EndPage().EndScore();
  other.Install();
  ASSERT_TRUE(loadBackup());
  EXPECT_EQ(std::u16string(manscrptPath), u"Backup");
  EXPECT_FALSE(outputSaved);
  EXPECT_EQ(std::u16string(ManFileChecked).size() > 0, true);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(testsupport::SlotBytes(k), made.streams[k]) << k;
  EXPECT_EQ(NumPages, 3);
}

TEST_F(BackupTest, EitherBackupNameIsAskedAboutOnceAndCleared) {
  struct Case {
    bool current, older;
    int answer;
    bool restore;
  } cases[] = {
      {false, true, 2, false}, {true, true, 2, false}, {true, false, 2, false},
      {false, true, 1, true},  {true, true, 1, true},
  };
  InstallFullScore();
  makeBackup(true, true);
  // Kept in memory because the cases delete both files and recreate them in different
  // combinations.
  const std::vector<uint8_t> backup = testsupport::ReadFileBytes(BackupFile());
  for (const Case& c : cases) {
    std::remove(BackupFile().c_str());
    std::remove(OlderFile().c_str());
    if (c.current) testsupport::WriteFileBytes(BackupFile(), backup);
    if (c.older) testsupport::WriteFileBytes(OlderFile(), backup);
    // Answer 2 declines and 1 accepts. One answer is scripted even when both files exist, since
    // they share a single question.
    host::SetScriptedAnswers({c.answer});
    outputSaved = true;  // as start-up leaves it
    EXPECT_EQ(AskToRestoreBackup(), c.restore);
    EXPECT_TRUE(Shown(515));
    if (c.restore) {
      EXPECT_TRUE(loadBackup());
    }
    EXPECT_FALSE(Exists(OlderFile())) << c.current << c.older << c.answer;
    // The next start asks only when a current backup is still wanted.
    EXPECT_EQ(BackupExists(), c.restore && c.current);
  }
  EXPECT_FALSE(BackupExists() && !Exists(BackupFile()));
  // The last case accepted with a current backup present, so that file is still there; once it is
  // cleared, nothing may be asked.
  clearUpBackup();
  EXPECT_FALSE(AskToRestoreBackup());
  EXPECT_TRUE(TakeAlerts().empty());
}

}  // namespace
}  // namespace scoredoc

// The autosave backup.
#include "document/Backup.h"

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/RecentFiles.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "platform/WorkFolder.h"

// The "Auto save period" in minutes; the preferences store sets it.
int g_AutoSavePeriod = 5;
uint32_t g_AutoSaveTime = 0;

namespace {

constexpr uint32_t kLowSpace = 0x3FFFFF;

void BackupPath(char16_t* out, bool older) {
  MakeZodedUruraFileName(out, older ? u"_QZBackupFile_" : u"_BackupFile_");
}

void DeleteIfThere(const char16_t* path) {
  if (File_Exists(path)) File_Delete(path);
}

}  // namespace

void makeBackup(bool force, bool pageDataStored) {
  uint32_t now = Time_Monotonic();
  if (!force) {
    int period = g_AutoSavePeriod < 1 ? 1 : g_AutoSavePeriod;
    // The clock counts hundredths of a second, 6000 to the minute: a period of 5 waits for 30000
    // ticks.
    if (Time_Elapsed(g_AutoSaveTime, now) < period * 6000) return;
  }
  if (NumPages <= 0) return;
  // Low space is reported only for a forced backup, and the write is still tried.
  if (force && freeDiscSpace(nullptr) <= kLowSpace) Msgs_Report(0, 451);
  // A score that was never saved has its page data stored first, unless the caller says that this
  // is already done.
  if (NotEverSaved && !pageDataStored) storePageData(false, true, nullptr);
  char16_t path[261];
  BackupPath(path, false);
  SaveManscrptFile(path, true, 0, true, false, 0);
  // The clock is read again, so the next period counts from the end of the write and not from its
  // start.
  g_AutoSaveTime = Time_Monotonic();
}

bool BackupExists() {
  char16_t a[261], b[261];
  BackupPath(a, false);
  BackupPath(b, true);
  return File_Exists(a) || File_Exists(b);
}

bool loadBackup() {
  char16_t path[261], older[261];
  BackupPath(path, false);
  BackupPath(older, true);
  // When both names exist, "_BackupFile_" is the one that is read.
  const char16_t* from = File_Exists(path) ? path : (File_Exists(older) ? older : nullptr);
  if (!from) return false;
  // This return comes before the deletion below, so a failed read leaves both files on disc.
  if (!LoadManscrptFile(from, false, true)) return false;
  const char16_t kName[] = u"Backup";
  // The count takes in the closing zero, so manscrptPath ends after "Backup".
  for (size_t i = 0; i < sizeof kName / sizeof kName[0]; ++i) manscrptPath[i] = kName[i];
  // The older name has done its work: the next backup is "_BackupFile_".
  DeleteIfThere(older);
  if (g_ScoreDocHooks.setSaved) g_ScoreDocHooks.setSaved(false);
  outputSaved = false;
  return true;
}

void clearUpBackup() {
  char16_t path[261];
  BackupPath(path, false);
  DeleteIfThere(path);
  BackupPath(path, true);
  DeleteIfThere(path);
}

bool AskToRestoreBackup() {
  if (!BackupExists()) return false;
  // An answer other than 1 falls through and deletes both files.
  if (Msgs_ReportErrorR(515) == 1) return true;
  clearUpBackup();
  return false;
}

// The autosave backup "_BackupFile_" in the page store: the score in the
// backup form of the score document, page data included, written after
// important changes and periodically, deleted at a clean quit and offered
// for restore at the next start.
//
// An older program wrote "_QZBackupFile_" beside it. Either name brings the
// question at start-up; Cancel deletes both, and a restore deletes
// "_QZBackupFile_" once the score is back, so that neither can bring the
// question again and again. The backup is written through a temporary
// file, so a failed write keeps the previous backup.
#ifndef TALLOWMERE_DOCUMENT_BACKUP_H
#define TALLOWMERE_DOCUMENT_BACKUP_H

#include <cstdint>

// Preference "Auto save period", minutes (below 1 counts as 1).
extern int g_AutoSavePeriod;
// Time_Monotonic of the last backup.
extern uint32_t g_AutoSaveTime;

void makeBackup(bool force, bool pageDataStored);
// Restores the backup (the document named "Backup", marked unsaved); false
// when there is none or it cannot be read.
bool loadBackup();
// Deletes both backup names.
void clearUpBackup();
bool BackupExists();
// Start-up: when a backup exists asks message 515; OK answers true (restore
// with loadBackup once the handlers are installed), Cancel deletes it.
bool AskToRestoreBackup();

#endif

// Transfer files: the score handed to a partner program (the notation
// program, partner 1, or the guitar program, partner 2) as a score document
// in the version that program reads, written to the page store's
// "Transfers" folder.
//
// On Linux a partner program is a configured command (none by default): its
// words, then the transfer file's path as one more argument. It is started
// directly with that argument vector (posix_spawnp), never through a shell,
// so no name can change what is run. With no command configured the partner
// counts as not installed and the send entries stay hidden.
//
// A transfer is not a save of the document: the score's saved state and its
// scans' status are left as they were.
#ifndef TALLOWMERE_DOCUMENT_TRANSFER_H
#define TALLOWMERE_DOCUMENT_TRANSFER_H

#include <functional>
#include <string>
#include <vector>

// Major versions of the installed partner programs; 0 when not installed.
extern double g_CantavelVersionInstalled;
extern double g_Q4VersionInstalled;

// Configures partner 1 or 2: the command's words (empty: none) and the
// document version it reads (its major version, as above).
void SetPartnerProgram(unsigned partner, const std::vector<std::string>& command, double version);
// True when a command is configured for the partner (the menus show its
// send entry only then).
bool PartnerProgramConfigured(unsigned partner);

// The document version to write for the partner.
int CantavelQ4FileFormatVersion(unsigned partner);
// Writes the score to `path` for the partner, after the bar-length check.
// True only when the file was written whole.
bool createTransferFile(const char16_t* path, unsigned partner);
// "Transfers:" + the document name in the page store (the folder created
// when missing); false when no such path can be made.
bool MakeTransferPath(char16_t* out261);
// Sends the open score; nothing when it has no pages.
void SendToCantavel();
void SendToQ4();
// Partner entries of the save dialog's format menu (versions 4 and 3).
int SaveForCantavelOption();

// Starts a program from its argument vector; answers 0 or an errno value.
// Tests replace it; null restores posix_spawnp.
using PartnerLauncher = std::function<int(const std::vector<std::string>& argv)>;
void SetPartnerLauncher(PartnerLauncher launcher);

#endif

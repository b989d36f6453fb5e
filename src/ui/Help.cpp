/*
 * Fills the Help menu, carries out its commands and answers whether two partner programs are
 * installed. A command leads either to a file in the resource folder or to a web address, and both
 * end as a URI given to the desktop. Launch failures are written to stderr, and only some of them
 * also show a message. The partner answers are kept in static records after the first question.
 */
#include "ui/Help.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/ManuscriptStore.h"
#include "document/Transfer.h"
#include "host/Launch.h"
#include "host/ResourceFolder.h"
#include "platform/File.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/TextBytes.h"

const char* const kHelpManualFile = "VKL Help.pdf";
const char* const kHelpScanTipsFile = "ScanTipsL.htm";
const char* const kHelpHandwritingFile = "HandwritingTips.htm";


namespace {

constexpr int kCannotShowMessage = 578;
constexpr int kFileNotFound = -43;

// The result for one program. `checked` guards the lookup, so `installed` means something only
// once it is set.
struct PartnerCheck {
  bool checked = false, tried = false, installed = false;
};
PartnerCheck g_cantavel, g_q4;
// One count for both programs: asking about each of them, however often, gives 2.
int g_lookups = 0;

std::string Utf8(const char16_t* text) {
  std::string out;
  platform::Utf16ToBytes(text, platform::Utf16Length(text), &out);
  return out;
}

// The program path of a help document; empty when the resource folder
// does not hold it.
std::u16string HelpPath(const char* leaf) {
  const std::string folder = host::ResourceFolder(leaf);
  if (folder.empty()) return u"";
  const std::string posix = folder + "/" + leaf;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return u"";
  // A path too long for this buffer gives the same empty result as a missing file.
  char16_t out[kMaxPathUnits];
  return File_ProgramPath(posix, out, kMaxPathUnits) ? std::u16string(out) : std::u16string();
}

void OpenHelpDocument(const char* leaf) {
  const std::u16string path = HelpPath(leaf);
  // The message covers a document that cannot be found or addressed. OpenDocument returns 1 even
  // when the desktop refuses the file, so that case appears only on stderr.
  if (path.empty() || !OpenDocument(path.c_str())) Msgs_Report(0, kCannotShowMessage);
}

bool PartnerInstalled(PartnerCheck* check, uint32_t signature, double* version) {
  if (check->checked) return check->installed;
  // Marked before the lookup, so a failed one is remembered too and not repeated.
  check->checked = check->tried = true;
  ++g_lookups;
  *version = 0;
  FSSpec app;
  check->installed = GetFSSpecFromAppCreator(signature, &app) == 0;
  return check->installed;
}

}  // namespace

void SetHelpMenu() {
  MenuRef help = Menu_Find(kHelpMenuId);
  if (!help) return;
  struct Entry {
    int text;  // string resource; 0 for the separator
    uint32_t command;
  };
  // Table order is menu order. Entries are appended without looking for earlier ones, so a second
  // call would add them again.
  static const Entry kEntries[] = {{421, kHelpManualCommand},
                                   {727, kHelpScanTipsCommand},
                                   {1243, kHelpHandwritingCommand},
                                   {0, 0},
                                   {427, kHelpWebCommand}};
  for (const Entry& e : kEntries) {
    if (!e.text) {
      UniAppendMenu(help, u"", 0);
      continue;
    }
    char16_t text[256];
    UniLoadString(nullptr, unsigned(e.text), text, 256);
    UniAppendMenu(help, text, e.command);
  }
}

// The result says that the command was recognised, not that anything was shown.
bool DoHelpCommand(uint32_t command) {
  switch (command) {
    case kHelpManualCommand:
      OpenHelpDocument(kHelpManualFile);
      return true;
    case kHelpScanTipsCommand:
      OpenHelpDocument(kHelpScanTipsFile);
      return true;
    case kHelpHandwritingCommand:
      OpenHelpDocument(kHelpHandwritingFile);
      return true;
    case kHelpWebCommand: {
      // The project's pages (string 1002); without an address the local
      // manual stands in for them.
      char16_t address[256];
      UniLoadString(nullptr, 1002, address, 256);
      if (address[0]) OpenWebPage(address);
      else OpenHelpDocument(kHelpManualFile);
      return true;
    }
    default:
      return false;
  }
}

int OpenDocument(const char16_t* path) {
  std::string posix;
  struct stat st;
  // The order matters: the conversion fills `posix`, which stat then needs.
  if (!path || !File_PosixPath(path, &posix) || stat(posix.c_str(), &st) != 0) return 0;
  const std::string uri = host::FileUri(posix);
  if (uri.empty()) return 0;
  std::string why;
  if (!host::OpenWithDesktop(uri, &why))
    std::fprintf(stderr, "open document: %s: %s\n", uri.c_str(), why.c_str());
  return 1;
}

void OpenHTML(const char16_t* path) {
  std::string posix;
  if (!path || !File_PosixPath(path, &posix)) return;
  const std::string uri = host::FileUri(posix);
  std::string why;
  // `uri` may be empty here, so the log names the POSIX path. In that case `why` is empty as well,
  // because the launch was never tried.
  if (uri.empty() || !host::OpenWithDesktop(uri, &why))
    std::fprintf(stderr, "open page: %s: %s\n", posix.c_str(), why.c_str());
}

// Tries the desktop first and the chosen browser second. Having no browser chosen counts as 0 and
// is only logged; a browser path that cannot be converted gives -43 without a message; a browser
// that fails to start shows the message and returns its number.
int OpenWebPage(const char16_t* address) {
  if (!address || !address[0]) return 0;
  const std::string uri = Utf8(address);
  std::string why;
  if (host::OpenWithDesktop(uri, &why)) return 0;
  std::fprintf(stderr, "web page: no handler for %s: %s\n", uri.c_str(), why.c_str());
  if (!WebBrowserFile[0]) return 0;
  std::string browser;
  if (!File_PosixPath(WebBrowserFile, &browser)) return kFileNotFound;
  if (host::StartProgram(browser, {uri}, &why)) return 0;
  std::fprintf(stderr, "web page: %s: %s\n", browser.c_str(), why.c_str());
  Msgs_Report(0, kCannotShowMessage);
  return kCannotShowMessage;
}

// Leaves `out` untouched, so callers must not read it. With this fixed failure both partner checks
// come out false.
int GetFSSpecFromAppCreator(uint32_t, FSSpec*) { return kFileNotFound; }

bool CantavelInstalled() {
  // Done only ahead of the first lookup, so an OutputScoreVersion set later survives further
  // calls.
  if (!g_cantavel.checked) {
    OutputScoreVersion = 5;
    g_CantavelVersionInstalled = 0;
  }
  return PartnerInstalled(&g_cantavel, 0x434E5456 /* 'CNTV' */, &g_CantavelVersionInstalled);
}

bool Q4Installed() { return PartnerInstalled(&g_q4, 0x51466F72 /* 'QFor' */, &g_Q4VersionInstalled); }

int PartnerLookups() { return g_lookups; }

// The version globals are not restored here, but the next CantavelInstalled call sets
// OutputScoreVersion to 5 again.
void ResetPartnerLookupsForTesting() {
  g_cantavel = g_q4 = PartnerCheck{};
  g_lookups = 0;
}

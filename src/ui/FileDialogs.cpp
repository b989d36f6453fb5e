/*
 * Runs the open and save dialogs and carries out the choice. Each command fills the shared format
 * tables, hands the chooser a request whose callbacks read and update those tables and
 * gCurrentType, then turns the reply into program paths, a remembered folder and filter, and calls
 * to the open queue or to a saver. The tables and gCurrentType therefore have to be set before the
 * chooser is called. Save without a dialog shows nothing and relies on the filter and version that
 * the last Save As stored.
 */
#include "ui/FileDialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/Transfer.h"
#include "export/MIDIWriter.h"
#include "export/MusicXMLExport.h"
#include "export/NiffExport.h"
#include "host/FileChooser.h"
#include "imageinput/FileTypes.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/SaveImage.h"
#include "platform/File.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/Pointer.h"
#include "platform/TextBytes.h"
#include "ui/Playback.h"

int gNumTypes = 0;
// SetFormats overwrites only the first gNumTypes entries here and in gTypeItemName. Later entries
// can still hold values of a longer list, so readers stop at gNumTypes.
uint32_t gTypesArray[6];
char16_t gTypeItemName[6][256];
int gCurrentType = 0;
int g_SaveForCantavelOption = 2;
int g_SaveForInstalledCantavelVersion = 0;

namespace {

// The label of the save dialog's check box.
constexpr int kOptimiseMIDIString = 1247;

// One popup entry. Its position in the table is the format number used in the rest of the file, so
// reordering a table changes what the numbers mean.
struct Format {
  uint32_t type;
  int name;  // string resource
};
// The order is shared with NavOpenObjectFilterUPP, which tests formats 1, 2 and 3, and with the
// extension hints in FileOpen.
const Format kOpenFormats[] = {{kTypeAll, 360}, {kTypeScore, 362}, {kTypeTIFF, 361}, {kTypePDF, 745}};
const Format kOpenPDFFormats[] = {{kTypePDF, 745}};
const Format kSaveImageFormats[] = {{kTypeTIFF, 361}};
// The first three entries have the same type and are told apart only by index, which picks the
// document version in FileSaveAs. The last three have to stay at 3, 4 and 5 to agree with
// g_SaveForCantavelOption + 1 to + 3 and with the switch in FileSaveAs.
const Format kSaveScoreFormats[] = {
    {kTypeScore, 362}, {kTypeScore, 1246}, {kTypeScore, 1245}, {kTypeMXML, 748}, {kTypeNIFF, 749},
    {kTypeAIFF, 746}};

template <size_t N>
void SetFormats(const Format (&formats)[N]) {
  // N may be at most 6, the size of both arrays; the score save list fills them completely.
  gNumTypes = int(N);
  for (size_t i = 0; i < N; ++i) {
    gTypesArray[i] = formats[i].type;
    UniLoadString(nullptr, unsigned(formats[i].name), gTypeItemName[i], 256);
  }
}

std::string Utf8(const char16_t* text) {
  std::string out;
  platform::Utf16ToBytes(text, platform::Utf16Length(text), &out);
  return out;
}

// Keeps table order, so an index into this list is also an index into gTypesArray.
std::vector<std::string> PopupNames() {
  std::vector<std::string> names;
  for (int i = 0; i < gNumTypes; ++i) names.push_back(Utf8(gTypeItemName[i]));
  return names;
}

size_t Units(const char16_t* s) { return platform::Utf16Length(s); }

// The POSIX form of a remembered folder; "" when it is no longer a folder,
// which leaves the chooser in its own place.
std::string StartFolder(const char16_t* dir) {
  std::string posix;
  if (!dir[0] || !File_PosixPath(dir, &posix)) return "";
  struct stat st;
  return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? posix : "";
}

// The chosen format from the popup entry's name: the first of entries 1 and
// up that matches it exactly, else 0.
int TypeOfName(const char16_t* name) {
  if (!name) return 0;
  // Entry 0 is left out of the search because it is the answer for no match anyway.
  for (int i = 1; i < gNumTypes; ++i)
    if (std::u16string(gTypeItemName[i]) == name) return i;
  return 0;
}

std::u16string LowerAscii(std::u16string s) {
  // Only A to Z change; other letters stay as they are, which is enough for comparing with the
  // plain extensions used here.
  for (char16_t& c : s)
    if (c >= 'A' && c <= 'Z') c = char16_t(c - 'A' + 'a');
  return s;
}

// The leaf of `path` with the extension changed: ".ext" for an empty leaf.
std::u16string ProposedName(const char16_t* path, const char16_t* extension) {
  // 260 units is the size both helpers count on. "Disk:a.tif" with "opt" becomes "a.tif" and then
  // "a.opt".
  char16_t name[260];
  GetNameFromFilename(path, name);
  ChangeExtension(name, extension);
  return name;
}

bool ScoreHasPages() { return NumPages > 0; }

void Announce(const char* what, const char16_t* path) {
  std::fprintf(stderr, "%s: %s\n", what, Utf8(path).c_str());
}

}  // namespace

void GetPathFromFilename(const char16_t* path, char16_t* out) {
  const size_t n = Units(path);
  size_t cut = 0;
  // The last ':' wins: in "Disk:Scores:a.opt" cut ends at 11 and the result is "Disk:Scores". No
  // size is passed, so `out` must have room for the folder and its terminator.
  for (size_t i = 0; i < n; ++i)
    if (path[i] == ':') cut = i;
  // A bare name has no folder part (nor has a name at the root, ":a").
  if (cut == 0) {
    out[0] = 0;
    return;
  }
  std::copy(path, path + cut, out);
  out[cut] = 0;
}

void GetNameFromFilename(const char16_t* path, char16_t* out) {
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == ':') leaf = p + 1;
  // A longer leaf is cut to 259 units, so `out` needs 260 with the terminator.
  const size_t n = std::min<size_t>(Units(leaf), 259);
  std::copy(leaf, leaf + n, out);
  out[n] = 0;
}

void ChangeExtension(char16_t* path, const char16_t* extension) {
  size_t n = Units(path);
  // Searching backwards and stopping at ':' keeps a dot in a folder name from being taken for the
  // extension: "Disk:v1.2:song" with "opt" gives "Disk:v1.2:song.opt". An empty path skips the
  // loop and becomes ".opt".
  for (size_t i = n; i-- > 0;) {
    if (path[i] == ':') break;
    if (path[i] == '.') {
      n = i;
      break;
    }
  }
  const size_t ext = Units(extension);
  if (n + 1 + ext > 259) return;  // would not fit: the name stays
  path[n] = '.';
  std::copy(extension, extension + ext, path + n + 1);
  path[n + 1 + ext] = 0;
}

// Tries the extension first and the leading bytes second, so a TIFF or PDF with a missing or
// different extension is still listed. A score is recognised by its extension alone.
bool NavOpenObjectFilterUPP(const std::string& posixPath, int format) {
  struct stat st;
  if (stat(posixPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // Linux keeps no type codes: the kind is told by the extension and the
  // first bytes.
  unsigned char head[4] = {};
  size_t got = 0;
  if (FILE* f = std::fopen(posixPath.c_str(), "rb")) {
    got = std::fread(head, 1, 4, f);
    std::fclose(f);
  }
  // A file shorter than four bytes, or one that could not be read, is judged by extension only.
  const bool four = got == 4;
  const size_t slash = posixPath.rfind('/');
  const std::string leaf = slash == std::string::npos ? posixPath : posixPath.substr(slash + 1);
  std::u16string ext;
  const size_t dot = leaf.rfind('.');
  // The dot is looked for in the leaf, so dots in folders do not count. More than four characters
  // after it leaves `ext` empty: "a.tiff" passes with exactly four.
  if (dot != std::string::npos && leaf.size() - dot - 1 <= 4)
    ext = LowerAscii(platform::BytesToUtf16(leaf.substr(dot + 1)));
  // In a one-entry dialog format 0 means PDF rather than all kinds, so the score and TIFF tests
  // are skipped and the PDF test runs whatever `format` is.
  const bool several = gNumTypes > 1;
  if (several && (format == 0 || format == 1) && ext == u"opt") return true;
  if (several && (format == 0 || format == 2)) {
    if (ext == u"tif" || ext == u"tiff") return true;
    // The two TIFF byte orders: little-endian files begin 49 49 2A 00, big-endian ones 4D 4D 00
    // 2A.
    if (four && ((head[0] == 0x49 && head[1] == 0x49 && head[2] == 0x2A && head[3] == 0) ||
                 (head[0] == 0x4D && head[1] == 0x4D && head[2] == 0 && head[3] == 0x2A)))
      return true;
  }
  if (!several || format == 0 || format == 3) {
    if (ext == u"pdf") return true;
    if (four && std::memcmp(head, "%PDF", 4) == 0) return true;
  }
  return false;
}

void NavOpenEventProc(int kind, const char16_t* selectedName) {
  if (kind == kNavEventPopupSelect) gCurrentType = TypeOfName(selectedName);
}

// Hands its results back through `data` and gCurrentType; the return value is 0 on every path.
int NavSaveEventProc(int kind, const char16_t* selectedName, NavSaveData* data) {
  if (!data) return 0;
  const bool score = data->mode == kSaveModeScore;
  if (kind == kNavEventStart) {
    if (score) {
      data->checkShown = true;
      data->checkValue = OptimiseMIDIForPlayback;
      data->checkEnabled = false;
      data->proposedName = ProposedName(manscrptPath, u"opt");
    } else {
      data->proposedName = ProposedName(tiffPath, u"tif");
    }
  } else if (kind == kNavEventPopupSelect) {
    gCurrentType = TypeOfName(selectedName);
    if (!score) {
      data->proposedName = ProposedName(tiffPath, u"tif");
    } else if (gCurrentType == g_SaveForCantavelOption + 1) {
      data->proposedName = ProposedName(xmlPath, u"xml");
    } else if (gCurrentType == g_SaveForCantavelOption + 2) {
      data->proposedName = ProposedName(niffPath, u"nif");
    } else if (gCurrentType == g_SaveForCantavelOption + 3) {
      data->proposedName = ProposedName(aiffPath, u"aiff");
    } else {
      data->proposedName = ProposedName(manscrptPath, u"opt");
    }
    data->checkEnabled = false;
  }
  return 0;
}

void FileOpen(bool pdfOnly) {
  if (pdfOnly) SetFormats(kOpenPDFFormats);
  else SetFormats(kOpenFormats);
  host::OpenRequest request;
  request.formats = PopupNames();
  request.startFolder = StartFolder(OpenDir);
  request.several = true;
  request.shows = [](const std::string& path, int format) { return NavOpenObjectFilterUPP(path, format); };
  request.formatChosen = [](const std::string& name) {
    NavOpenEventProc(kNavEventPopupSelect, platform::BytesToUtf16(name).c_str());
  };
  // Reset before the dialog, so a cancelled one leaves the filter at 1. gCurrentType has to start
  // at 0 because a popup event may never come.
  OpenFilter = 1;
  gCurrentType = 0;
  GFX_SetDefaultPtr();
  host::OpenReply reply = host::ChooseFilesToOpen(request);
  if (reply.confirmed) {
    g_NFilesToOpen = 0;
    static const char16_t* const kHints[] = {u"", u".opt", u".tif", u".pdf"};
    // Open PDF has a single entry and gCurrentType stays 0 there, which would select the empty
    // hint; its hint is therefore given directly.
    const char16_t* hint = pdfOnly ? u".pdf" : kHints[std::clamp(gCurrentType, 0, 3)];
    for (const std::string& posix : reply.paths) {
      if (g_NFilesToOpen >= kMaxFilesToOpen) break;
      char16_t path[kMaxPathUnits];
      // A path without a program form is skipped and the remaining ones are still queued.
      if (!File_ProgramPath(posix, path, kMaxPathUnits)) continue;
      // Stored per accepted file, so a confirmed reply with no usable path leaves both the reset
      // filter and the old OpenDir. With several files OpenDir ends as the folder of the last.
      OpenFilter = uint8_t(gCurrentType + 1);
      GetPathFromFilename(path, OpenDir);
      QueueFileToOpen(path, hint[0] ? hint : nullptr);
    }
  }
  OpenNextFile();
}

int FileSave(int command) {
  if (command == 23905) {
    if (!TIFFileChecked[0]) return 0;
    Announce("saving the page image", TIFFileChecked);
    SaveTIFFFile(TIFFileChecked);
    return 1;
  }
  if (command != 23805 || !ScoreHasPages()) return 0;
  // Fetched again before the comparisons below, which all count from it.
  g_SaveForCantavelOption = SaveForCantavelOption();
  // SaveFilter is one more than the format index: with the option at 2, AIFF is entry 5 and is
  // stored as 6, which is 2 + 4. NIFF is 5 and MusicXML 4 in the same way.
  if (SaveFilter == g_SaveForCantavelOption + 4 && AIFFileChecked[0]) {
    SaveAIFFFile(AIFFileChecked);
    return 1;
  }
  if (SaveFilter == g_SaveForCantavelOption + 3 && NIFFileChecked[0]) {
    Hourglass_On();
    SaveNIFFFile(NIFFileChecked);
    Hourglass_Off();
    return 1;
  }
  if (SaveFilter == g_SaveForCantavelOption + 2) {
    if (!XMLFileChecked[0]) return 0;
    Hourglass_On();
    SaveMusicXMLFile(XMLFileChecked);
    Hourglass_Off();
    return 1;
  }
  // Reached for the three document formats, and for AIFF or NIFF when that format has no
  // remembered path.
  if (!ManFileChecked[0]) return 0;
  SaveManscrptFile(ManFileChecked, false, 0, false, false, unsigned(g_SaveForInstalledCantavelVersion));
  return 1;
}

void FileSaveAs(int command) {
  const bool score = command == 23805 || command == 23806;
  const bool image = command == 23905 || command == 23906;
  if (!score && !image) return;
  if (score && !ScoreHasPages()) return;
  NavSaveData data;
  g_SaveForCantavelOption = SaveForCantavelOption();
  if (image) {
    data.mode = kSaveModePageImage;
    SetFormats(kSaveImageFormats);
  } else {
    data.mode = kSaveModeScore;
    SetFormats(kSaveScoreFormats);
  }
  // A cancelled dialog leaves this at 1, so the next Save without a dialog writes the document
  // format.
  SaveFilter = 1;
  gCurrentType = 0;
  GFX_SetDefaultPtr();
  // Has to run before the request is built, since the proposed name and the check box fields are
  // copied out of `data` below.
  NavSaveEventProc(kNavEventStart, nullptr, &data);
  host::SaveRequest request;
  request.formats = PopupNames();
  request.startFolder = StartFolder(SaveDir);
  request.proposedName = Utf8(data.proposedName.c_str());
  if (data.checkShown) {
    char16_t label[256];
    UniLoadString(nullptr, kOptimiseMIDIString, label, 256);
    request.checkLabel = Utf8(label);
    request.checkValue = data.checkValue;
    request.checkEnabled = data.checkEnabled;
  }
  // Holds `data` by reference, so the callback is valid only while this function runs. The string
  // it returns is the new proposed name.
  request.formatChosen = [&data](const std::string& name) {
    NavSaveEventProc(kNavEventPopupSelect, platform::BytesToUtf16(name).c_str(), &data);
    return Utf8(data.proposedName.c_str());
  };
  host::SaveReply reply = host::ChooseFileToSave(request);
  NavSaveEventProc(kNavEventEnd, nullptr, &data);
  if (!reply.confirmed) return;
  // The reply's format replaces whatever the popup events left. The clamp needs at least one
  // format, which both save lists provide.
  gCurrentType = std::clamp(reply.format, 0, gNumTypes - 1);
  char16_t path[kMaxPathUnits];
  if (!File_ProgramPath(reply.path, path, kMaxPathUnits)) {
    // Too long for the program's paths: nothing is written.
    char16_t head[128];
    UniLoadString(nullptr, 661, head, 128);
    Error_Report(0, (std::u16string(head) + platform::BytesToUtf16(reply.path)).c_str());
    return;
  }
  // The chosen file is left alone until its saver has the new one complete
  // under a temporary name (every saver writes through the safe writer), so
  // a failed or stopped save keeps an old file whole.
  SaveFilter = uint8_t(gCurrentType + 1);
  GetPathFromFilename(path, SaveDir);
  Announce("saving", path);
  if (image) {
    SaveTIFFFile(path);
    return;
  }
  switch (gCurrentType) {
    case 0:
    case 1:
    case 2: {
      // Indexed by popup entry: 0 writes version 0, entry 1 version 4 and entry 2 version 3. The
      // global keeps the value for FileSave.
      static const int kVersions[] = {0, 4, 3};
      g_SaveForInstalledCantavelVersion = kVersions[gCurrentType];
      SaveManscrptFile(path, false, 0, false, false, unsigned(g_SaveForInstalledCantavelVersion));
      break;
    }
    case 3:
      Hourglass_On();
      SaveMusicXMLFile(path);
      Hourglass_Off();
      break;
    case 4:
      Hourglass_On();
      SaveNIFFFile(path);
      Hourglass_Off();
      break;
    case 5:
      SaveAIFFFile(path);
      break;
    default:
      break;
  }
}

void FileEventProc(int kind, const char16_t* chosenPath, bool openIt) {
  if (kind != kNavEventUserOpen || !chosenPath || !chosenPath[0]) return;
  message_block block;
  // Cut so that the terminator still fits in block.path.
  const size_t n = std::min<size_t>(Units(chosenPath), kMaxPathUnits - 1);
  std::copy(chosenPath, chosenPath + n, block.path);
  block.path[n] = 0;
  OpenFilter = uint8_t(gCurrentType);
  GetPathFromFilename(block.path, OpenDir);
  // Without openIt the call only remembers the filter and the folder.
  if (!openIt) return;
  std::string posix;
  if (!File_PosixPath(block.path, &posix)) return;
  // A score, a TIFF or a PDF, told by its name as every opened file is;
  // a BMP is not opened from here.
  const int fileKind = FileKindOfExtension(ExtensionOfPath(block.path));
  if (fileKind != FILEKIND_SCORE && fileKind != FILEKIND_TIFF && fileKind != FILEKIND_PDF) return;
  block.fileType = fileKind;
  LoadFile(&block);
}

bool FileFilterProc(const std::string&) { return true; }

void InstallFileDialogHooks() {
  g_ScoreDocHooks.FileSave = FileSave;
  g_ScoreDocHooks.FileSaveAs = FileSaveAs;
}

#include "export/NiffExport.h"

#include "document/InstrumentAbbr.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "export/InstrumentTable.h"
#include "export/NiffApiSink.h"
#include "export/NiffExportStrings.h"
#include "export/NiffWritingReader.h"
#include "export/ScoreIndexer.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"

char16_t NIFFileChecked[260];

namespace {

const int16_t kMsgNiffExportFailed = 761;
const int kFileKindNiff = 2822;

int ScoreStaves() { return openScan.nScoreStaves < kPageSlots ? openScan.nScoreStaves : kPageSlots; }

int NameLength(const char16_t* text, int max) {
  int n = 0;
  while (text && n < max && text[n]) ++n;
  return n;
}

// Whether any stave of any system of `page` has music (`first` is the page's
// first system); only such pages get their page texts written.
bool PageHasMusic(CTMReaderIndexer& indexer, int first, int systems) {
  for (int k = 0; k < systems; ++k)
    if (indexer.GetFirstStaffInSystem(first + k)) return true;
  return false;
}

}  // namespace

void AddToStringTable(CNiffStringTable& table, const char16_t* text) {
  char16_t* copy = TMDocInterface::FilterControlCodes(text ? text : u"",
                                                      NameLength(text, kInstrumentNameUnits));
  table.Add(new CNiffString(copy, 0));
}

void AddInstrumentNamesToStringTable(CNiffStringTable& table) {
  for (int s = 1; s < ScoreStaves(); ++s) {
    AddToStringTable(table, StaveInstrument[s]);
    AddToStringTable(table, instAbbr(StaveInstrument[s]));
  }
}

void PrepareToOutputNiffFile(CTMReaderIndexer& indexer, CNiffStringTable& table) {
  indexer.IndexWholeScore();
  AddInstrumentNamesToStringTable(table);
  int staves = ScoreStaves();
  int system = 0;
  for (int page = 0; page < indexer.GetPageCount(); ++page) {
    int systems = indexer.CountSystemsOnPage(page);
    // The second pass writes a page's texts only into a staff with music:
    // a page without any must not leave its texts in the table.
    if (PageHasMusic(indexer, system, systems)) {
      CTMReaderStrings pageTexts;
      if (PrepareToReadAbsoluteText(pageTexts, indexer, page, std::deque<CBarInfo>()))
        pageTexts.PopulateStringTable(table);
    }
    for (int k = 0; k < systems; ++k, ++system) {
      for (int s = 1; s < staves; ++s) {
        if (indexer.CountBeatsInSystem(s, system) == CBeatCounter()) continue;
        CStaffInfo* entry = indexer.FindEntry(system, s, -1);
        NIFF_ASSERT(entry != nullptr, NiffConsistencyError(), "stave missing from the index");
        // Prepared as the second pass prepares it, so both drop the same items.
        CTMReaderStrings reader;
        reader.PreOutputNewStaff(entry->GetBarList());
        reader.SetTimeSig(entry->GetTimeSig());
        reader.SetPos(entry->GetStartPos());
        reader.SetFirstBlock(entry->GetScorePtr(), s);
        reader.PopulateStringTable(table);
      }
    }
  }
}

void OutputNiffSetupSection(FILE* stream, CNiffStringTable& table) {
  CNiffApiSink& niff = NiffCalls();
  niff.WriteSetupSection(stream);
  table.PrepareToRead();
  for (int part = 0; part + 1 < ScoreStaves(); ++part) {
    const CNiffString* name = table.GetNextString();
    const CNiffString* abbreviation = table.GetNextString();
    NIFF_ASSERT(name && abbreviation, NiffConsistencyError(), "part names missing");
    signed char transpose = 0;
    getMIDIProgram(StaveInstrument[part + 1], &transpose, part + 1, nullptr, nullptr);
    niff.WritePartDescription(static_cast<SHORT>(part), name->GetOffset(),
                              abbreviation->GetOffset(), transpose);
  }
  size_t cursor = table.GetCurrentString();
  niffapiStringTable strings = table.MakeNiffApiTable();
  niff.WriteStringSection(&strings);
  table.SetOffsets(strings);
  DeleteStringTable(strings);
  table.SetCurrentString(cursor);
}

void CloseNiffFile(const char16_t* path) {
  File_SetType(path, kFileKindNiff);
  if (g_ScoreDocHooks.setSaved) g_ScoreDocHooks.setSaved(true);
  // Our paths are UTF-16 already: kept as they are.
  int n = 0;
  for (; path[n] && n < 259; ++n) NIFFileChecked[n] = path[n];
  NIFFileChecked[n] = 0;
  copyFilenameOnlyTo(niffPath, path);
  outputSaved = true;
  if (g_ScoreDocHooks.setOutputWindowTitle) g_ScoreDocHooks.setOutputWindowTitle();
  setScanStatusOutputSaved();
}

bool SaveNIFFFile(const char16_t* path) {
  if (!path) return false;
  // Written beside the target and renamed over it only when complete.
  CSafeFileWriter out(path, true);
  if (!out.Stream()) return false;
  bool written = false;
  try {
    CTMReaderIndexer indexer;
    CNiffStringTable table;
    PrepareToOutputNiffFile(indexer, table);
    OutputNiffSetupSection(out.Stream(), table);
    written = OutputNiffNotation(indexer, table);
  } catch (const CNiffWriterError&) {
    // Frees the call layer's storage; the file is dropped.
    if (pStore) NiffCalls().EndNiffFile();
    out.Abandon();
    Msgs_Report(0, kMsgNiffExportFailed);
    return false;
  } catch (...) {
    if (pStore) NiffCalls().EndNiffFile();
    out.Abandon();
    return false;
  }
  // A failing call has shown its alert already (once per file).
  if (!written) {
    out.Abandon();
    return false;
  }
  if (file_error* e = out.Commit()) {
    Error_Report(0, e->errmess);
    return false;
  }
  CloseNiffFile(path);
  return true;
}

// The program's NIFF calls: a whole small file as the export writes it, and
// what the user sees when the stream fails.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "NiffTestSupport.h"
#include "export/niffio/NiffApi.h"
#include "host/Alert.h"
#include "host/Thread.h"

using namespace nifftest;

namespace {

// Collects the text of each alert, so a test can check what the user would be told as well as what
// a call returns.
class NiffApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    // The lambda holds this, so TearDown has to remove it before the fixture is destroyed; a later
    // alert would otherwise write into a dead object.
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts.push_back(r.text); });
  }
  void TearDown() override { host::SetAlertObserver(nullptr); }

  std::vector<std::string> alerts;
  ErrorLog log;  // keeps the expected reports off standard error
};

// The stream stands at its end after writing, hence the rewind. The character is kept as an int
// because a char could not tell a 0xFF byte from EOF.
std::vector<uint8_t> Slurp(FILE* f) {
  std::vector<uint8_t> bytes;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// The JSON text of the checker's nth item with this id.
std::string Item(const std::string& json, const std::string& id, int nth = 0) {
  size_t at = 0;
  // Each round searches from one past the previous hit, so nth 0 is the first item and 1 the
  // second. Running out gives an empty string, which also serves to show that an item is absent.
  for (int i = 0; i <= nth; ++i) {
    at = json.find("\"id\": \"" + id + "\"", at + 1);
    if (at == std::string::npos) return "";
  }
  // The text is cut where the next item opens, so a tag found in it cannot belong to a later
  // chunk. The last item runs to the end.
  size_t end = json.find("{\"kind\"", at);
  return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The 6 is where the abbreviation starts in the string table: Piano and its terminator take bytes
// 0 to 5.
bool WriteSetupAndStrings(NIFFIOStbl* entries, int count) {
  bool ok = NiffApi_WritePartDescription(0, 0, 6, -2);
  niffapiStringTable table = {entries, count};
  // The string section stands left of && so that it is written even when the part description
  // failed.
  return NiffApi_WriteStringSection(&table) && ok;
}

// Tags belong to the chunk written just before them, so the order of calls matters: the size tags
// have to follow BeginNewStaff to land on the staff header, and voice 1 lands on the notehead, not
// on the stem.
TEST_F(NiffApiTest, SmallScoreIsWalkedToTheEndInOrder) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  char piano[] = "Piano", pno[] = "Pno.", allegro[] = "Allegro";
  NIFFIOStbl entries[] = {{0, piano}, {0, pno}, {0, allegro}};
  ASSERT_TRUE(NiffApi_WriteSetupSection(f));
  EXPECT_TRUE(WriteSetupAndStrings(entries, 3));
  // Writing the string section fills in the offsets. Piano takes 6 bytes and Pno. 5, so Allegro
  // starts at 11, the offset passed to WriteText below.
  EXPECT_EQ(entries[1].offset, 6);
  EXPECT_EQ(entries[2].offset, 11);
  EXPECT_TRUE(NiffApi_BeginNewPage());
  EXPECT_TRUE(NiffApi_BeginNewSystem());
  EXPECT_TRUE(NiffApi_BeginNewStaff(0, 5, true));
  EXPECT_TRUE(NiffApi_WriteTagsSize(400, 40));
  EXPECT_TRUE(NiffApi_WriteClef(1, 2, 0));
  EXPECT_TRUE(NiffApi_WriteKeySig(-2));
  EXPECT_TRUE(NiffApi_WriteTimeSig(NIFFIOMakeRATIONAL(3, 4)));
  EXPECT_TRUE(NiffApi_WriteEventTimeSlice(NIFFIOMakeRATIONAL(0, 1)));
  EXPECT_TRUE(NiffApi_WriteNoteStem());
  EXPECT_TRUE(NiffApi_WriteTagVoiceID(-1));
  EXPECT_TRUE(NiffApi_WriteTagStemDirection(true));
  EXPECT_TRUE(NiffApi_WriteNotehead(1, NIFFIOMakeRATIONAL(1, 4), 3));
  EXPECT_TRUE(NiffApi_WriteTagVoiceID(1));
  EXPECT_TRUE(NiffApi_WriteTagGraceNote());
  EXPECT_TRUE(NiffApi_WriteTabFretNumber(3, 2));
  EXPECT_TRUE(NiffApi_WriteText(11));
  EXPECT_TRUE(NiffApi_WriteTuplet());
  EXPECT_TRUE(NiffApi_WriteTagMultiNodeSymbolTags(7, 0));
  EXPECT_TRUE(NiffApi_WriteTagTupletDescription(NIFFIOMakeRATIONAL(3, 8), NIFFIOMakeRATIONAL(2, 8), 1));
  // This one call becomes four chunks: the repeat sign, a thin line, a thick line, and a time
  // slice of type 1 at 3/4, where an event's slice has type 2.
  EXPECT_TRUE(NiffApi_WriteBarline(NIFFIOMakeRATIONAL(3, 4), true, false, false, true, 2));
  EXPECT_TRUE(NiffApi_EndStaff());
  EXPECT_TRUE(NiffApi_EndSystem());
  EXPECT_TRUE(NiffApi_EndPage());
  EXPECT_TRUE(NiffApi_EndNiffFile());
  EXPECT_EQ(pStore, nullptr);
  EXPECT_EQ(NIFFIOStorageGetCurrent(), nullptr);
  EXPECT_TRUE(alerts.empty());

  // Ending the NIFF file leaves the stream open. The bytes are read before fclose, because closing
  // a tmpfile deletes it.
  std::vector<uint8_t> bytes = Slurp(f);
  fclose(f);
  testsupport::ToolResult r = CheckNiff(
      bytes, {"--expect-order",
              "form,setp,clt,nnfo,prts,part,stbl,data,page,pghd,syst,syhd,staf,sthd,clef,keys,time,tmsl,stem,note,"
              "gttb,text,tupl,rept,barl,barl,tmsl"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string& out = r.out;
  EXPECT_NE(Item(out, "nnfo").find("\"fields\": [\"6b\", 2, 1, 100, -1]"), std::string::npos) << Item(out, "nnfo");
  EXPECT_NE(Item(out, "part").find("\"fields\": [0, 0, 6, 1, -1, -1, -2]"), std::string::npos);
  EXPECT_NE(Item(out, "part").find("\"texts\": [\"Piano\", \"Pno.\"]"), std::string::npos) << Item(out, "part");
  EXPECT_NE(Item(out, "text").find("\"texts\": [\"Allegro\"]"), std::string::npos);
  // Part, line count and tab flag come from BeginNewStaff(0, 5, true), width and height from
  // WriteTagsSize(400, 40); all five have to sit on the one header.
  const std::string staff = Item(out, "sthd");
  for (const char* tag : {"\"PartID\", \"data\": [0]", "\"NumStaffLines\", \"data\": [5]", "\"GuitarTabTag\"",
                          "\"Width\", \"data\": [400]", "\"Height\", \"data\": [40]"}) {
    EXPECT_NE(staff.find(tag), std::string::npos) << tag << " in " << staff;
  }
  EXPECT_EQ(Item(out, "stem").find("VoiceID"), std::string::npos) << "voice -1 has no tag";
  EXPECT_NE(Item(out, "stem").find("\"LogicalPlacement\", \"data\": [0, 2, 0]"), std::string::npos);
  EXPECT_NE(Item(out, "note").find("\"VoiceID\", \"data\": [1]"), std::string::npos);
  EXPECT_NE(Item(out, "note").find("\"GraceNote\", \"data\": [[0, 1]]"), std::string::npos);
  EXPECT_NE(Item(out, "gttb").find("\"fields\": [3, 4]"), std::string::npos) << "staff step = string x 2";
  EXPECT_NE(Item(out, "time").find("\"fields\": [3, 4]"), std::string::npos);
  EXPECT_NE(Item(out, "tmsl", 0).find("\"fields\": [2, [0, 1]]"), std::string::npos);
  EXPECT_NE(Item(out, "tupl").find("\"ID\", \"data\": [7]"), std::string::npos);
  EXPECT_EQ(Item(out, "tupl").find("NumberOfNodes"), std::string::npos) << "no node count for 0";
  EXPECT_NE(Item(out, "rept").find("\"fields\": [10, 0]"), std::string::npos);
  EXPECT_NE(Item(out, "barl", 0).find("\"fields\": [1, 1, 1]"), std::string::npos) << "first thin";
  EXPECT_NE(Item(out, "barl", 1).find("\"fields\": [2, 1, 1]"), std::string::npos) << "later thick";
  EXPECT_NE(Item(out, "tmsl", 1).find("\"fields\": [1, [3, 4]]"), std::string::npos);
  EXPECT_EQ(Item(out, "rept", 1), "") << "no repeat after";
}

TEST_F(NiffApiTest, FailingStreamRaisesOneAlertAndTheFileCountsAsFailed) {
  MemStream ms;
  // With a limit of 0 the very first write fails. The calls after it have to run through without a
  // second alert, and the result of NiffApi_EndNiffFile then stands for the whole file.
  ms.writeLimit = 0;
  NIFFIOFile* file = NewMemFile(&ms);
  EXPECT_FALSE(NiffApi_WriteSetupSection(file));
  EXPECT_FALSE(WriteSetupAndStrings(nullptr, 0));
  NiffApi_BeginNewPage();
  NiffApi_BeginNewSystem();
  NiffApi_BeginNewStaff(0, 5, false);
  NiffApi_WriteNotehead(1, NIFFIOMakeRATIONAL(1, 4), 0);
  NiffApi_EndStaff();
  NiffApi_EndSystem();
  NiffApi_EndPage();
  EXPECT_FALSE(NiffApi_EndNiffFile());
  EXPECT_EQ(alerts, std::vector<std::string>{"NIFFIOStoreFormNiff failed"});
  EXPECT_FALSE(log.Messages().empty()) << "the library's own reports still go to its hook";
  NIFFIOFileDelete(file);

  // The next file starts with a clean slate.
  alerts.clear();
  FILE* f = tmpfile();
  ASSERT_TRUE(NiffApi_WriteSetupSection(f));
  EXPECT_TRUE(WriteSetupAndStrings(nullptr, 0));
  EXPECT_TRUE(NiffApi_EndNiffFile());
  EXPECT_TRUE(alerts.empty());
  fclose(f);
}

TEST_F(NiffApiTest, FailingStaffStartIsShownAndTheStaffIsStillAttempted) {
  MemStream ms;
  NIFFIOFile* file = NewMemFile(&ms);
  ASSERT_TRUE(NiffApi_WriteSetupSection(file));
  ASSERT_TRUE(WriteSetupAndStrings(nullptr, 0));
  ASSERT_TRUE(NiffApi_BeginNewPage());
  ASSERT_TRUE(NiffApi_BeginNewSystem());
  // The limit equals what is already written, so everything up to the system is good and the next
  // byte fails.
  ms.writeLimit = ms.written;
  int callsBefore = ms.writeCalls;
  EXPECT_FALSE(NiffApi_BeginNewStaff(0, 5, false));
  EXPECT_EQ(alerts, std::vector<std::string>{"NIFFIOStartStaff() failed"});
  EXPECT_GE(ms.writeCalls - callsBefore, 3) << "list, then the staff header and its tags";
  EXPECT_FALSE(NiffApi_EndStaff());
  EXPECT_FALSE(NiffApi_EndNiffFile());
  // The failing end calls add no alert of their own; only the first failure is shown.
  EXPECT_EQ(alerts.size(), 1u);
  NIFFIOFileDelete(file);
}

// An export that threw half-way leaves the layer's storage behind; the next
// file must not write into it.
TEST_F(NiffApiTest, AbandonedFileDoesNotLeakIntoTheNext) {
  MemStream first;
  NIFFIOFile* file = NewMemFile(&first);
  ASSERT_TRUE(NiffApi_WriteSetupSection(file));
  // The layer still holds storage for this file, whose object is now gone, so the next
  // NiffApi_WriteSetupSection has to start from fresh storage.
  NIFFIOFileDelete(file);  // abandoned without NiffApi_EndNiffFile
  FILE* f = tmpfile();
  char piano[] = "Piano", pno[] = "Pno.";
  NIFFIOStbl entries[] = {{0, piano}, {0, pno}};
  ASSERT_TRUE(NiffApi_WriteSetupSection(f));
  ASSERT_TRUE(WriteSetupAndStrings(entries, 2));
  ASSERT_TRUE(NiffApi_EndNiffFile());
  testsupport::ToolResult r = CheckNiff(Slurp(f), {"--expect-order", "form,setp,clt,nnfo,prts,part,stbl,data"});
  EXPECT_EQ(r.status, 0) << r.out;
  fclose(f);
}

// A caller that forgets a list end gets a closed, well-formed file, but not
// a success.
TEST_F(NiffApiTest, ListsLeftOpenAreClosedAndTheFileCountsAsFailed) {
  FILE* f = tmpfile();
  ASSERT_TRUE(NiffApi_WriteSetupSection(f));
  ASSERT_TRUE(NiffApi_WriteStringSection(nullptr));
  ASSERT_TRUE(NiffApi_BeginNewPage());
  ASSERT_TRUE(NiffApi_BeginNewSystem());
  // The page and the system are still open. Closing them here lets the checker accept the file,
  // while the false result keeps the forgotten end calls from passing unnoticed.
  EXPECT_FALSE(NiffApi_EndNiffFile());
  EXPECT_EQ(NIFFIOStorageGetCurrent(), nullptr);
  testsupport::ToolResult r = CheckNiff(Slurp(f), {"--expect-order", "form,setp,data,page,syst"});
  EXPECT_EQ(r.status, 0) << r.out;
  fclose(f);
}

}  // namespace

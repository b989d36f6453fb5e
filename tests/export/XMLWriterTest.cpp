// The XML writer: a whole document against its reference bytes and xmllint,
// escaping, optional sections, and files that are replaced only when whole.
#include <gtest/gtest.h>

#include "support/score/SharedDtds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/NiffWriterError.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "export/XMLWriter.h"
#include "platform/File.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Writes documents through CXMLWriter into a temporary folder and checks the bytes that reach the
// disk. A long document is compared with a reference file and run through xmllint, while short
// ones pin down escaping, optional sections and errors. The target file changes only when
// CloseFile succeeds, so tests read it after closing for the new content, or earlier to see that
// the old content is still there.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string ProgramPath(const std::string& posix) {
  const std::u16string p = testsupport::ProgramPath(posix);
  // Only EXPECT is possible in a function that returns a value, so a failed conversion is recorded
  // and the empty path is still returned.
  EXPECT_FALSE(p.empty()) << posix;
  return p;
}

// Googletest builds a new fixture for each test, so each one gets its own folder and files cannot
// meet between tests.
class XMLWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_TRUE(m_Folder.Made());
    m_Dir = m_Folder.Path();
  }
  testsupport::TempFolder m_Folder{"tm-xmlwriter"};
  std::string m_Dir;
};

// One part of one measure pair, touching every writing operation: sections
// with and without attributes, optional sections nested two deep (one pair
// written, one left empty), escaped texts and a position string.
void WriteReferenceDocument(CXMLWriter& w) {
  // Write puts its text out as it stands; escaping here would spoil the markup of the two header
  // lines.
  w.Write(MXMLSTR_XMLVERSION, MXMLSTR_NEWLINE);
  w.Write(MXMLSTR_DOCTYPESCOREPARTWISE, MXMLSTR_NEWLINE);
  w.StartXMLSection(MXMLSTR_SCOREPARTWISE);
  w.StartXMLSection(MXMLSTR_WORK);
  w.WriteXMLTagString(MXMLSTR_WORKTITLE, u"Caf\u00e9 & <Friends>, 'live'");
  w.EndXMLSection(MXMLSTR_WORK);
  w.StartXMLSection(MXMLSTR_IDENTIFICATION);
  // The start tag's text carries an attribute, so the bare element name is passed separately for
  // the end tag.
  w.WriteXMLTagString(MXMLSTR_CREATORTYPECOMPOSER, u"A. \"Tab\"\tWriter", MXMLSTR_CREATOR);
  w.StartXMLSection(MXMLSTR_ENCODING);
  w.WriteXMLTagString(MXMLSTR_SOFTWARE, MXMLSTR_MORVANTICTALLOWMERE);
  w.WriteXMLTagString(MXMLSTR_ENCODINGDESCRIPTION, MXMLSTR_EMPTY);
  w.EndXMLSection(MXMLSTR_ENCODING);
  w.EndXMLSection(MXMLSTR_IDENTIFICATION);
  w.StartXMLSection(MXMLSTR_PARTLIST);
  // The section is opened with the string that holds the id attribute but closed with the plain
  // element name, for the same reason.
  w.StartXMLSectionWithParam(MXMLSTR_SCOREPARTID, 1, MXMLSTR_P, nullptr);
  w.WriteXMLTagString(MXMLSTR_PARTNAME, u"Snare \\ Drum | \U0001D11E");
  w.EndXMLSection(MXMLSTR_SCOREPART);
  w.EndXMLSection(MXMLSTR_PARTLIST);
  w.StartXMLSectionWithParam(MXMLSTR_PARTID, 1, MXMLSTR_P, nullptr);

  w.StartXMLSectionWithParam(MXMLSTR_MEASURENUMBER, 1, nullptr, nullptr);
  w.StartXMLSection(MXMLSTR_ATTRIBUTES);
  w.WriteXMLTagInt(MXMLSTR_DIVISIONS, 1);
  w.StartXMLSection(MXMLSTR_KEY);
  w.WriteXMLTagInt(MXMLSTR_FIFTHS, -2);
  w.EndXMLSection(MXMLSTR_KEY);
  // StartXMLTag leaves the depth alone, unlike StartXMLSection, so the content is indented by
  // hand. Indent and UnIndent must pair, or the lines after them shift and the final depth is not
  // 0.
  w.StartXMLTag(MXMLSTR_TIMESYMBOLCOMMON, MXMLSTR_NEWLINE);
  w.Indent();
  w.WriteXMLTagInt(MXMLSTR_BEATS, 4);
  w.WriteXMLTagInt(MXMLSTR_BEATTYPE, 4);
  w.UnIndent();
  w.EndXMLTag(MXMLSTR_TIME, false);
  w.StartXMLSection(MXMLSTR_CLEF);
  w.WriteXMLTagString(MXMLSTR_SIGN, MXMLSTR_SIGN_G);
  w.WriteXMLTagInt(MXMLSTR_LINE, 2);
  w.EndXMLSection(MXMLSTR_CLEF);
  w.EndXMLSection(MXMLSTR_ATTRIBUTES);

  // Set here because the unit is shared and another test may have changed it. At 0.5, the point
  // 10, 40 gives relative-x 5 and relative-y 0.
  CMusicXMLWriter::SetMXMLUnits(GetMXMLUnits(100));
  char16_t position[kMXMLPositionStringUnits];
  CMusicXMLWriter::CompilePositionString(position, 10, 40);
  // The position string holds whole attributes, so it joins the element name inside the start tag,
  // and the bare name closes the element.
  std::u16string words = std::u16string(MXMLSTR_WORDS) + u" " + position;
  w.StartXMLSectionWithParam(MXMLSTR_DIRECTIONPLACEMENT, MXMLSTR_ABOVE, nullptr, nullptr);
  w.StartXMLSection(MXMLSTR_DIRECTIONTYPE);
  w.WriteXMLTagString(words.c_str(), u"dolce", MXMLSTR_WORDS);
  w.EndXMLSection(MXMLSTR_DIRECTIONTYPE);
  w.EndXMLSection(MXMLSTR_DIRECTION);

  // Both objects outlive the loop and serve each note again, so ending a section must leave it
  // ready for another start.
  CXMLOptionalSection notations(MXMLSTR_NOTATIONS), articulations(MXMLSTR_ARTICULATIONS);
  for (int note = 0; note < 2; ++note) {
    w.StartXMLSection(MXMLSTR_NOTE);
    w.StartXMLSection(MXMLSTR_PITCH);
    w.WriteXMLTagChar(MXMLSTR_STEP, u'B');
    w.WriteXMLTagInt(MXMLSTR_ALTER, -2);
    w.WriteXMLTagInt(MXMLSTR_OCTAVE, 4);
    w.EndXMLSection(MXMLSTR_PITCH);
    // With one division per quarter a half note lasts 2, so the two notes fill the 4/4 bar; the
    // rest in measure 2 fills its bar with 4.
    w.WriteXMLTagInt(MXMLSTR_DURATION, 2);
    w.WriteXMLTagString(MXMLSTR_TYPE, MXMLSTR_HALF);
    w.WriteXMLTagString(MXMLSTR_ACCIDENTAL, MXMLSTR_DOUBLEFLAT);
    // Starting an optional section writes nothing yet; it only makes the section current, with the
    // previous one as its parent.
    w.StartOptionalSection(&notations);
    w.StartOptionalSection(&articulations);
    if (note == 0) {  // only the first note has an articulation
      // Must come before the first content: it writes the pending start tags, outer first. The
      // second note skips it and so gets neither tag.
      w.OnWriteInOptionalSection();
      // No end call follows, so the table's string has to close the element itself.
      w.StartXMLTag(MXMLSTR_STACCATO);
      w.Write(MXMLSTR_NEWLINE);
    }
    // Ends the inner section and then the outer one. Both calls are needed even when nothing was
    // written, or the sections would stay current for the next note.
    w.EndOptionalSection();
    w.EndOptionalSection();
    w.EndXMLSection(MXMLSTR_NOTE);
  }
  w.EndXMLSection(MXMLSTR_MEASURE);

  w.StartXMLSectionWithParam(MXMLSTR_MEASURENUMBER, 2, nullptr, MXMLSTR_IMPLICIT);
  w.StartXMLSection(MXMLSTR_NOTE);
  w.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
  w.WriteXMLTagInt(MXMLSTR_DURATION, 4);
  w.EndXMLSection(MXMLSTR_NOTE);
  w.EndXMLSection(MXMLSTR_MEASURE);
  w.EndXMLSection(MXMLSTR_PART);
  w.EndXMLSection(MXMLSTR_SCOREPARTWISE);
}

TEST_F(XMLWriterTest, DocumentMatchesReferenceAndValidates) {
  std::string out = m_Dir + "/score.xml";
  CXMLWriter w;
  ASSERT_TRUE(w.OpenFile(ProgramPath(out).c_str()));
  WriteReferenceDocument(w);
  // Zero depth shows that the indenting and unindenting calls balanced.
  EXPECT_EQ(w.GetDepth(), 0);
  ASSERT_TRUE(w.CloseFile());

  std::string bytes = testsupport::ReadFileText(out);
  EXPECT_EQ(bytes, testsupport::ReadFileText(TM_TEST_DATA "/export/xmlwriter-reference.xml"));
  // Characters outside ASCII are written as numeric references, so the bytes read the same under
  // any ASCII-based encoding.
  for (unsigned char c : bytes) ASSERT_LT(c, 0x80) << "the file must be ASCII";

  // Checks only that the XML is well formed, which needs no DTD; the second run adds validity.
  EXPECT_EQ(testsupport::RunProgram("/usr/bin/xmllint", {"--noout", "--nonet", out}).status, 0);
  TM_REQUIRE_MUSICXML_DTDS("1.0");
  std::string catalog = std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml";
  // The catalog leads xmllint to the local DTD, since --nonet forbids fetching it. The check after
  // it is an EXPECT so that the variable is removed even on failure and does not reach later
  // programs.
  setenv("XML_CATALOG_FILES", catalog.c_str(), 1);
  EXPECT_EQ(testsupport::RunProgram("/usr/bin/xmllint", {"--noout", "--nonet", "--valid", out}).status,
            0);
  unsetenv("XML_CATALOG_FILES");
}

TEST(XMLWriterEscape, Characters) {
  // Plain characters pass through, four have named entities, and the rest become hexadecimal
  // references of at least four digits. The pair D834 DD1E combines to 1D11E, while a lone half or
  // a forbidden control character becomes fffd. A tab is allowed in XML, so it keeps its own
  // number.
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"a&b", u"a&amp;b"},
      {u"it's", u"it's"},  // the apostrophe is in the plain set
      {u"a<b>c", u"a&lt;b&gt;c"},
      {u"\"q\"", u"&quot;q&quot;"},
      {u"Caf\u00e9", u"Caf&#x00e9;"},
      {u"a\tb", u"a&#x0009;b"},
      {u"\\`|\x7f", u"&#x005c;&#x0060;&#x007c;&#x007f;"},
      {u" !$%^*()-=_+[]{};'#:@~,./?", u" !$%^*()-=_+[]{};'#:@~,./?"},
      {u"\u4e2d", u"&#x4e2d;"},
      // A pair is one character; a reference to half of one, or to a
      // control character, would not be XML.
      {u"\U0001D11E", u"&#x1d11e;"},
      {u"\xd834x", u"&#xfffd;x"},
      {u"\x01", u"&#xfffd;"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    // The returned array belongs to the caller and needs delete[], which the array form of
    // unique_ptr gives.
    std::unique_ptr<char16_t[]> e(CXMLWriter::EscapeXMLString(c.in));
    EXPECT_EQ(std::u16string(e.get()), std::u16string(c.out));
  }
}

TEST_F(XMLWriterTest, OptionalSections) {
  std::string out = m_Dir + "/o.xml";
  CXMLWriter w;
  ASSERT_TRUE(w.OpenFile(ProgramPath(out).c_str()));
  CXMLOptionalSection outer(u"outer"), inner(u"inner"), unused(u"unused");
  w.StartOptionalSection(&unused);
  w.EndOptionalSection();  // nothing written inside: no trace
  EXPECT_EQ(w.GetCurrentOptionalSection(), nullptr);
  w.StartOptionalSection(&outer);
  w.StartOptionalSection(&inner);
  // Taking itself as parent would make the chain endless. The repeated start also needs no end of
  // its own: three starts are matched by two ends below.
  w.StartOptionalSection(&inner);  // already current: its parent stays
  EXPECT_EQ(inner.GetParent(), &outer);
  // One call opens both sections, although only the inner one is current.
  w.OnWriteInOptionalSection();
  w.WriteXMLTagInt(u"n", 1);
  w.OnWriteInOptionalSection();  // open already: nothing more
  w.WriteXMLTagInt(u"n", 2);
  w.EndOptionalSection();
  w.EndOptionalSection();
  // The refused null leaves the writer usable: the file still closes and holds the complete text.
  EXPECT_THROW(w.StartOptionalSection(nullptr), CNiffWriterError);
  ASSERT_TRUE(w.CloseFile());
  EXPECT_EQ(testsupport::ReadFileText(out),
            "<outer>\r\n\t<inner>\r\n\t\t<n>1</n>\r\n\t\t<n>2</n>\r\n\t</inner>\r\n</outer>\r\n");
}

TEST(XMLWriterErrors, NoCurrentOptionalSection) {
  // No file is opened, as both calls must fail on the absent section before any output matters.
  CXMLWriter w;
  for (int op = 0; op < 2; ++op) {
    try {
      if (op == 0) w.EndOptionalSection();
      else w.OnWriteInOptionalSection();
      // Reached only when the call did not throw.
      ADD_FAILURE() << "no error for operation " << op;
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), ErrorNiffWriter_Class_Consistency);
      EXPECT_EQ(e.GetReason(), ErrorNiffWriter_Reason_None);
    }
  }
}

TEST_F(XMLWriterTest, UnwritablePathIsReported) {
  // A folder that does not exist cannot take the file, whoever runs the test.
  std::u16string path = ProgramPath(m_Dir + "/missing/locked.xml");
  CXMLWriter w;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w.OpenFile(path.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not be opened"), std::string::npos) << err;
  // The message names the file in the program's own path form, with colons between folders.
  EXPECT_NE(err.find("missing:locked.xml"), std::string::npos) << err;
  EXPECT_FALSE(w.IsOpen());
  // After a failed open there is nothing to complete, so closing reports failure too.
  EXPECT_FALSE(w.CloseFile());
}

// The user's old file changes only when a new one is complete.
TEST_F(XMLWriterTest, OldFileKeptUntilComplete) {
  std::string out = m_Dir + "/keep.xml";
  WriteFile(out, "old");
  std::u16string path = ProgramPath(out);
  {
    CXMLWriter w;  // an export that throws half-way
    ASSERT_TRUE(w.OpenFile(path.c_str()));
    w.StartXMLSection(u"a");
    // The exception is caught here, so the writer leaves the scope with its file still open; its
    // destructor must drop the unfinished text.
    EXPECT_THROW(w.EndOptionalSection(), CNiffWriterError);
  }
  EXPECT_EQ(testsupport::ReadFileText(out), "old");
  {
    CXMLWriter w;
    ASSERT_TRUE(w.OpenFile(path.c_str()));
    w.WriteXMLTagInt(u"b", 1);
    // Abandoning drops the text but not the writer, which opens the same path again below.
    w.AbandonFile();
    EXPECT_EQ(testsupport::ReadFileText(out), "old");
    ASSERT_TRUE(w.OpenFile(path.c_str()));
    w.WriteXMLTagInt(u"b", 2);
    // Written text is not in the target yet; only CloseFile puts it there.
    EXPECT_EQ(testsupport::ReadFileText(out), "old");
    ASSERT_TRUE(w.CloseFile());
  }
  EXPECT_EQ(testsupport::ReadFileText(out), "<b>2</b>\r\n");
  // Only the target is left: no temporary file remains.
  int leaves = 0;
  // Every entry has a path, so this adds one for each. Three opens were made above, one unwound,
  // one abandoned and one closed, and a leftover from any of them in this folder would raise the
  // count above 1.
  for (const auto& e : std::filesystem::directory_iterator(m_Dir)) leaves += !e.path().empty();
  EXPECT_EQ(leaves, 1);
}

}  // namespace

// tallowmere-tool edit driving the score window's keys and the keypad on
// "two-voices": the cursor moves, notes by interval, frets, deletion, and
// the keypad's edits; every edit is one undo step that gives back every
// stream, page start and rectangle, and the saved score exports valid
// MusicXML.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "editor/EditScript.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

using editscript::Export;
using editscript::Field;
using editscript::Lines;
using editscript::Tables;

const std::string kTwoVoices = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";
const std::string kFull = std::string(TM_TEST_DATA) + "/edit/full.opt";

// The dump after the script, and the script's other output.
std::vector<std::string> RunScript(const std::string& doc, const std::string& script,
                             testsupport::TempFolder& dir) {
  // The "-" after --script makes the tool read the script from its standard input, where the added
  // dump line ends it. The edited score goes to out.opt and not back to doc, so runs that share a
  // folder overwrite each other's result yet still begin from the same score.
  const testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"edit", doc, dir.Path("out.opt"), "--script", "-"}, script + "dump\n");
  // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and do not
  // compile in a function that returns a vector. After a failed run the caller still gets whatever
  // lines there are, so it has to check their number before it counts back from the end.
  EXPECT_EQ(0, r.status) << r.out << r.err;
  return Lines(r.out);
}

// One case is one run of the tool. The value is compared as the text printed in the dump, so a
// string keeps its quotes, as in "\"0c1400000012\"", while numbers, booleans and arrays are
// written bare.
struct Expect {
  const char* name;
  std::string script;
  std::string field, value;  // the dump's field after the script
};

void RunTable(const std::string& doc, const std::vector<Expect>& cases) {
  testsupport::TempFolder dir;
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = RunScript(doc, c.script, dir);
    // The tool prints a closing line after its dumps, so the dump is the last line but one. With
    // fewer than two lines size() - 2 would wrap round to a huge index. The ASSERT leaves the
    // function, so the cases after a failing one are not run.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(c.value, Field(lines[lines.size() - 2], c.field)) << lines[lines.size() - 2];
  }
}

// The codes are built by adding to a plain key: Shift adds 16 and Control 32, so Right is 397,
// Shift-Right 413, Control-Right 429 and both together 445. The score has 109 drawn objects, 0 to
// 108, which is why Left with nothing selected lands on 108. Control-Right from 5 passes the
// barline at 19 and stops on 20.
TEST(KeyTool, CursorMoves) {
  // Index 0 is the first stave's position item, which the cursor passes;
  // 48-54 are the invisible stave's; 19 ends the first bar.
  RunTable(kTwoVoices, {
      {"Right with nothing selected", "key 397\n", "editrectn", "1"},
      {"Left with nothing selected", "key 396\n", "editrectn", "108"},
      {"Right on the last item keeps it", "select 108\nkey 397\n", "editrectn", "108"},
      {"Shift-Right on the last item keeps the range", "select 107\nkey 413\nkey 413\n", "multi",
       "[107,108]"},
      {"Tab", "select 5\nkey 394\n", "editrectn", "6"},
      {"Shift-Tab", "select 6\nkey 410\n", "editrectn", "5"},
      {"Left", "select 6\nkey 396\n", "editrectn", "5"},
      {"Control-Right jumps past the next barline", "select 5\nkey 429\n", "editrectn", "20"},
      {"Command-Right is Control-Right", "select 5\nhold command\nkey 397\n", "editrectn", "20"},
      {"Control-Left goes to the bar's first item", "select 22\nkey 428\n", "editrectn", "20"},
      {"Control-Shift-Right selects up to the barline", "select 13\nkey 445\n", "multi",
       "[13,14,15,16,17,18]"},
      {"Command-Shift-Right is Control-Shift-Right", "select 13\nhold command\nkey 413\n", "multi",
       "[13,14,15,16,17,18]"},
      {"Shift-Right passes barlines", "select 18\nkey 413\n", "multi", "[18,20]"},
      {"Shift-Right passes time signatures", "select 3\nkey 413\n", "multi", "[3,5]"},
      {"Right passes the invisible stave and a stave position", "select 47\nkey 397\n", "editrectn",
       "56"},
      {"the stave passed becomes the caret's", "select 47\nkey 397\n", "currStave", "3"},
      {"the chord's highest note is chosen", "select 8\nkey 410\n",
       "notes", "[1]"},
      {"a key the table does not know", "key 397\nkey 999\n", "editrectn", "1"},
  });
}

TEST(KeyTool, SelectAll) {
  // On two-voices every item that may join: no barline, time signature
  // or stave position.
  testsupport::TempFolder dir;
  const std::vector<std::string> small = RunScript(kTwoVoices, "key 1\n", dir);
  const std::string multi = Field(small[0], "multi");
  // A result of 0 means the list begins with this text, so items 0, 1 and 4 are left out at its
  // start.
  EXPECT_EQ(0u, multi.find("[2,3,5,6,7,8,9,"));
  // The commas on both sides keep the number whole: ",19," cannot match inside 119, nor ",4,"
  // below inside 14 or 41.
  EXPECT_EQ(std::string::npos, multi.find(",19,"));
  EXPECT_EQ(std::string::npos, multi.find(",4,"));
  // A multi-selection and a single selected item exclude each other, so selecting all leaves no
  // single item.
  EXPECT_EQ("-1", Field(small[0], "editrectn"));
  // A page without its page data cannot be edited: no key acts on it.
  const std::vector<std::string> full =
      RunScript(kFull, "key 1\nselect 5 notes 0\nkey 88\nkey 51\nkey 397\n", dir);
  // The script still selects item 5 itself, since select is not a key. The stem key, the digit and
  // Right that follow must leave no undo step and keep the cursor on 5.
  EXPECT_EQ("[]", Field(full[0], "multi"));
  EXPECT_EQ("false", Field(full[0], "can_undo"));
  EXPECT_EQ("5", Field(full[0], "editrectn"));
}

// A chord's block is five bytes and then one byte for each note. The first byte holds the kind, 4,
// in its low three bits and the number of notes above them: 0x0c is one note, 0x14 two, 0x1c
// three. So a third above 16 turns one note into two, 0x10 and 0x12, and an octave up takes 0x12
// to 0x19, seven steps. On tablature the fret is added to the string's part of the byte: on one
// string fret 2 is 0x22, 5 is 0x25 and 12 is 0x2c.
TEST(KeyTool, NotesFretsAndChoice) {
  // Two digits typed close together make one fret when that fret is possible: 1, 60 cs, 2 gives
  // 12, but 4 then 5 gives 5 and not 45. After 150 cs the second digit starts afresh.
  RunTable(kTwoVoices, {
      {"digit 1 adds nothing", "select 5 notes 0\nkey 49\n", "block", "\"0c1400000012\""},
      {"digit 0 adds nothing", "select 5 notes 0\nkey 48\n", "block", "\"0c1400000012\""},
      {"3 above 16 adds 18", "select 33 notes 0\nkey 51\n", "block", "\"140c0000001012\""},
      {"the new note alone is chosen", "select 33 notes 0\nkey 51\n", "notes", "[1]"},
      {"Shift-3 below 12 adds 10", "select 6 notes 0\nkey 183\n", "block", "\"14150000280a0c\""},
      {"a note already there adds nothing", "select 7 notes 0\nkey 51\n", "block",
       "\"14140000001153\""},
      {"Down with the lowest at 1 does nothing", "select 7 notes 1\nblock 14140000000153\nkey 398\n",
       "can_undo", "false"},
      {"Down moves the chosen note", "select 7 notes 1\nkey 398\n", "block", "\"14140000001152\""},
      {"Control-Up moves an octave", "select 5 notes 0\nkey 431\n", "block", "\"0c1400000019\""},
      {"the choice moves down and wraps", "select 7 notes 0\nhold option\nkey 398\n", "notes", "[1]"},
      {"the choice moves up and wraps", "select 7 notes 1\nhold option\nkey 399\n", "notes", "[0]"},
      {"with all chosen Down chooses the highest", "select 7 notes 0,1\nhold option\nkey 398\n",
       "notes", "[1]"},
      {"Up on tablature moves the choice", "select 42 notes 0\nkey 399\n", "notes", "[1]"},
      {"Control-Down moves the string", "select 43 notes 0\nkey 430\n", "block", "\"0c1400000002\""},
      {"Control-Up moves every string", "select 42 notes 0,1,2\nkey 431\n", "block",
       "\"1c140000002063a5\""},
      {"X flips the stem", "select 5 notes 0\nkey 88\n", "block", "\"0c1400002012\""},
      {"fret 1 then 2 within 100 cs", "select 43 notes 0\nkey 49\nwait 60\nkey 50\n", "block",
       "\"0c140000002c\""},
      {"fret 4 then 5", "select 43 notes 0\nkey 52\nkey 53\n", "block", "\"0c1400000025\""},
      {"fret 1 then 2 after 150 cs", "select 43 notes 0\nkey 49\nwait 150\nkey 50\n", "block",
       "\"0c1400000022\""},
      {"digits on a rest", "select 14\nkey 51\n", "can_undo", "false"},
      {"digits on a text", "select 9\nkey 51\n", "can_undo", "false"},
      {"digits with nothing selected", "key 51\n", "can_undo", "false"},
  });
}

// The count tells what went: from 109 objects, deleting items 5, 6 and 13 leaves 106, and a chord
// with all its notes chosen leaves 108. When only some notes are chosen the chord stays with the
// rest: 0c 0e 10 12 without notes 1 and 3 is 0c 10, and its first byte drops from 0x24 to 0x14.
TEST(KeyTool, DeleteCutAndCopy) {
  RunTable(kTwoVoices, {
      {"two of four notes deleted", "select 5 notes 0\nblock 24140000000c0e1012\nstore amend\n"
                                    "select 5 notes 1,3\nkey 127\n",
       "block", "\"14140000000c10\""},
      {"the first note is chosen after", "select 5 notes 0\nblock 24140000000c0e1012\nstore amend\n"
                                         "select 5 notes 1,3\nkey 127\n",
       "notes", "[0]"},
      {"all notes chosen: the chord goes", "select 7 notes 0,1\nkey 127\n", "ndrawn", "108"},
      {"a multi-selection deleted", "multi 5,6,13\nkey 8\n", "ndrawn", "106"},
      {"the multi-selection is empty after", "multi 5,6,13\nkey 8\n", "multi", "[]"},
      {"cut of a multi-selection", "multi 5,6\nkey 24\n", "ndrawn", "109"},
      {"Escape drops the selection", "select 5\nkey 27\n", "editrectn", "-1"},
      {"Escape in placing mode is the palette's", "keypad 0\nkey 27\n", "placing", "true"},
  });
  testsupport::TempFolder dir;
  // 24 is cut and 3 is copy. Both are refused for two items, and the message appears in the dump
  // line itself, so lines[0] holds it together with can_undo.
  for (const char* key : {"24", "3"}) {
    const std::vector<std::string> lines = RunScript(kTwoVoices, std::string("multi 5,6\nkey ") + key + "\n", dir);
    EXPECT_NE(std::string::npos, lines[0].find("Cut and copy work on one item at a time")) << lines[0];
    EXPECT_EQ("false", Field(lines[0], "can_undo"));
  }
}

// The setup stands outside the undo check: whatever it changes is already in the first dump, and
// the single undo must come back to that state, not to the score as loaded.
struct Step {
  const char* name;
  std::string setup;  // before the first dump
  std::string edit;   // one undo step
  std::string field, value;
};

// Each edit: one undo gives back the tables, one redo the edit, and the
// saved score exports valid MusicXML.
void RunUndoTable(const std::vector<Step>& cases) {
  testsupport::TempFolder dir;
  for (const Step& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path("out.opt");
    // Four dumps are taken: lines[0] before the edit, lines[1] after it, lines[2] after the undo
    // and lines[3] after the redo. The tool's closing line makes the fifth.
    const testsupport::ToolResult r =
        testsupport::RunProgram(TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"},
                                c.setup + "dump\n" + c.edit + "dump\nundo\ndump\nredo\ndump\n");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(5u, lines.size()) << r.out;
    EXPECT_EQ(c.value, Field(lines[1], c.field)) << lines[1];
    // Without this an edit that did nothing would pass the two comparisons below, since all the
    // tables would be equal.
    EXPECT_NE(Tables(lines[0]), Tables(lines[1]));
    EXPECT_EQ(Tables(lines[0]), Tables(lines[2])) << lines[2];
    EXPECT_EQ(Tables(lines[1]), Tables(lines[3])) << lines[3];
    // The script ends on the redo, so the file exported here holds the edited score and not the
    // restored one.
    EXPECT_EQ("", Export(out, dir.Path("out.xml")));
  }
}

// Keys acting on several items must still make a single step: one undo has to bring back all three
// deleted items, or the stems of all four.
TEST(KeyTool, KeysAreOneUndoStepEach) {
  RunUndoTable({
      {"a note by interval", "select 33 notes 0\n", "key 51\n", "ndrawn", "109"},
      {"a note moved", "select 5 notes 0\n", "key 431\n", "block", "\"0c1400000019\""},
      {"a fret", "select 43 notes 0\n", "key 50\n", "block", "\"0c1400000022\""},
      {"the stem", "select 5 notes 0\n", "key 88\n", "block", "\"0c1400002012\""},
      {"notes deleted", "select 7 notes 1\n", "key 127\n", "block", "\"0c1400000011\""},
      {"a chord deleted", "select 7 notes 0,1\n", "key 127\n", "ndrawn", "108"},
      {"a multi-selection deleted", "multi 5,6,13\n", "key 127\n", "ndrawn", "106"},
      {"a multi-selection's stems", "multi 5,6,13,14\n", "key 88\n", "ndrawn", "109"},
  });
}

// The setups write a block with store amend and select the item again, and lit gives the buttons
// that are lit when the keypad line acts. In the first case the value and its dot bit 0x40 stay,
// and the stem bit 0x20 is what makes the tables differ. Removing the tie before chord 17 moves
// the chord to 16, and putting it back moves the chord to 17 again, with the tie at 16. An accent
// reorders the bar, and the selection follows the chord from 7 to 9.
TEST(KeyTool, KeypadEdits) {
  RunUndoTable({
      {"the chord's own value keeps its dots",
       "select 5 notes 0\nblock 0c5400000012\nstore amend\nselect 5 notes 0\nlit 0,5\n",
       "keypad 0\nkeypad 69\n", "block", "\"0c5400002012\""},
      {"another value clears them",
       "select 5 notes 0\nblock 0c5400000012\nstore amend\nselect 5 notes 0\nlit 1\n", "keypad 1\n",
       "block", "\"0c1000000012\""},
      {"staccato with toggle removes staccato",
       "select 5 notes 0\nblock 0c14a0000012\nstore amend\nselect 5 notes 0\n", "keypad 8 toggle\n",
       "block", "\"0c1400000012\""},
      {"staccato with toggle replaces a fermata",
       "select 5 notes 0\nblock 0c1420000012\nstore amend\nselect 5 notes 0\n", "keypad 8 toggle\n",
       "block", "\"0c14a0000012\""},
      {"a double-whole chord becomes two whole rests",
       "select 5 notes 0\nblock 0c2000000012\nstore amend\nselect 5 notes 0\nlit 128\n",
       "keypad 128\n", "ndrawn", "110"},
      {"a rest becomes a chord on the middle line, stem down", "voice 2\nselect 31\nlit none\n",
       "keypad 128\n", "block", "\"0c1400003010\""},
      {"the tie before the chord is removed", "select 17 notes 0\n", "keypad 29\n", "ndrawn", "108"},
      {"a tie is inserted before the chord", "select 17 notes 0\nkeypad 29\n", "keypad 29\n",
       "editrectn", "17"},
      {"accent on chords and a rest", "multi 5,7,14\n", "keypad 6\n", "multi", "[5,9,14]"},
      {"a voice button on two of three notes",
       "select 5 notes 0\nblock 1c14000000101214\nstore amend\nselect 5 notes 0,1\n", "voice 1\n",
       "keypadVoice", "1"},
  });
  // What the edits leave, item by item.
  RunTable(kTwoVoices, {
      {"the second whole rest", "select 5 notes 0\nblock 0c2000000012\nstore amend\nselect 5 notes 0\n"
                                "lit 128\nkeypad 128\nselect 7\n",
       "block", "\"7500\""},
      {"the new tie", "select 17 notes 0\nkeypad 29\nkeypad 29\nselect 16\n", "block",
       "\"960100400a\""},
      {"accidentals leave tablature alone", "select 43 notes 0\nlit 13\nkeypad 13\n", "block",
       "\"0c1400000022\""},
      {"a sharp on a normal stave", "select 5 notes 0\nlit 13\nkeypad 13\n", "block",
       "\"0c1400000052\""},
      {"the accent of a chord (the bar's order puts it after its texts)",
       "multi 5,7,14\nkeypad 6\nselect 9\n", "block", "\"14140001001153\""},
      {"no rest changes", "multi 5,7,14\nkeypad 6\nselect 14\n", "block", "\"c540\""},
      {"with nothing selected the keypad places", "keypad 0\n", "placing", "true"},
  });
}

TEST(KeyTool, BadKeypadLines) {
  testsupport::TempFolder dir;
  // These lines are well formed but name unusable buttons, so the tool reports them and carries
  // on: the exit status is still 0 and the messages gather in the one dump. 146 lies within 0 to
  // 255 and is refused for another reason than 256.
  const std::vector<std::string> lines =
      RunScript(kTwoVoices, "keypad 256\nkeypad 146\nlit 300\nselect 9\nkeypad 0\n", dir);
  EXPECT_NE(std::string::npos, lines[0].find("keypad 256: button codes are 0 to 255")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("keypad 146: no keypad page has that button"));
  EXPECT_NE(std::string::npos, lines[0].find("lit 300: button codes are 0 to 255"));
  // A text takes no keypad edit.
  EXPECT_EQ("false", Field(lines[0], "can_undo"));
  // Lines that cannot be parsed, or whose number is out of range for the command, end the run with
  // status 1 instead. Each gets its own run so that the status belongs to that line alone.
  for (const char* bad : {"key\n", "wait -1\n", "voice 4\n", "keypad 8 twice\n", "lit 1,\n"}) {
    const testsupport::ToolResult r = testsupport::RunProgram(
        TM_TOOL, {"edit", kTwoVoices, dir.Path("bad.opt"), "--script", "-"}, bad);
    EXPECT_EQ(1, r.status) << bad;
  }
}

}  // namespace

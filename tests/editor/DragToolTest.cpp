// tallowmere-tool edit's drag on "two-voices": which drag a press starts by
// the drag mode and Command, the limits and grips of an object drag, what a
// drag does to chords, slurs, texts and hairpins, the rubber band's
// selection, and that a whole drag is one undo step (Escape undoes it).
//
// Points are document points (x, depth: the `doc` word) taken from the
// fixture's drawn-object table: chord 7 (notes on lines 17 and 19, voice
// 0) at 206..225 x 60..72 on the treble stave (lines 12..20 at depths
// 84..60, 3 units a line), slur 12 at 240..245, hairpin 11 at 240..300
// (stored length 20), staff text 9 (offsets 2, 6), page text 108, the
// stave-position text 0 and barline 1 at 85..89. Stored offsets move by the
// pointer's travel in page-image pixels (over the strip's zoom for the
// page's 300 dpi) times 25.4 / 300: about one unit for 3.4 document units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kTwoVoices = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";

std::vector<std::string> RunScript(const std::string& script, const std::string& out = "/dev/null") {
  const testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"}, script);
  EXPECT_EQ(0, r.status) << script << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of a field of a line, as printed.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "<none>";
  const size_t from = at + key.size();
  size_t to = from;
  int depth = 0;
  for (; to < line.size(); ++to) {
    const char c = line[to];
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && (c == ',' || c == '}')) break;
  }
  return line.substr(from, to - from);
}

std::string Tables(const std::string& line) {
  return Field(line, "lengths") + Field(line, "crc") + Field(line, "pagestarts") + Field(line, "rects");
}

TEST(DragTool, TheDragModeAndCommandChooseTheDrag) {
  const struct {
    const char* name;
    std::string drag;
    const char* kind;
  } cases[] = {
      {"mode 0 from paper", "drag 150 118 170 118 doc", "\"page\""},
      {"mode 0 Command from paper", "drag 150 118 170 118 doc command", "\"band\""},
      {"mode 0 from the edit item", "drag 215 66 235 66 doc", "\"object\""},
      {"mode 0 Command from the edit item", "drag 215 66 235 66 doc command", "\"object\""},
      {"mode 1 from paper", "drag 150 118 170 118 doc mode 1", "\"band\""},
      {"mode 1 Command from paper", "drag 150 118 170 118 doc mode 1 command", "\"page\""},
      {"mode 1 from the edit item", "drag 215 66 235 66 doc mode 1", "\"object\""},
      {"a press that ends before the drag starts", "drag 215 66 217 66 doc steps 1", "\"none\""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = RunScript("select 7\n" + c.drag + "\ndump\n");
    ASSERT_EQ(3u, lines.size()) << c.name;
    EXPECT_EQ(c.kind, Field(lines[0], "drag")) << c.name;
  }
  // No edit item: a plain drag over an item scrolls the page.
  EXPECT_EQ("\"page\"", Field(RunScript("drag 215 66 235 66 doc\n")[0], "drag"));
}

TEST(DragTool, ADragFromAChordNoteRecordsItsLine) {
  // At rest for 20 cs the press itself becomes the drag, at the head of
  // line 17; a sideways move under 17 units leaves the chord alone.
  for (const auto& [depth, line] : {std::pair{69, "17"}, {63, "19"}, {72, "16"}}) {
    const std::vector<std::string> lines =
        RunScript("select 7 notes 0\ndrag 215 " + std::to_string(depth) + " 220 " + std::to_string(depth) +
            " doc hold 4 steps 2\ndump\n");
    EXPECT_EQ(line, Field(lines[0], "line")) << depth;
    EXPECT_EQ("\"14140000001153\"", Field(lines[1], "block")) << depth;
  }
}

TEST(DragTool, LimitsAndGrips) {
  // Chord 15 (voice 0) after rest 14 (voice 1) and before chord 17 (voice
  // 0, past tie 16): the rest's far edge, the chord's near edge less the
  // width of 15's page-image rectangle (20).
  EXPECT_EQ("[0,946,16384,1126]", Field(RunScript("select 15\ndrag 274 75 280 75 doc hold 4 steps 1\n")[0], "boundary"));
  // Chord 17 between chords 15 and 18 of its voice: their near edges.
  EXPECT_EQ("[0,1066,16384,1226]", Field(RunScript("select 17\ndrag 300 78 306 78 doc hold 4 steps 1\n")[0], "boundary"));
  // Groups and texts have no limits.
  EXPECT_EQ("[0,0,16384,16384]", Field(RunScript("select 12\ndrag 242 65 243 65 doc hold 4 steps 0\n")[0], "boundary"));
  // Slur 12 (240..245): its first quarter grips the start, its last the
  // end, the rest the whole slur.
  const struct {
    int x;
    const char *start, *end;
  } grips[] = {{240, "true", "false"}, {242, "true", "true"}, {245, "false", "true"}};
  for (const auto& g : grips) {
    const std::string line =
        RunScript("select 12\ndrag " + std::to_string(g.x) + " 65 " + std::to_string(g.x) + " 65 doc hold 5 steps 0\n")[0];
    EXPECT_EQ(g.start, Field(line, "start")) << g.x;
    EXPECT_EQ(g.end, Field(line, "end")) << g.x;
  }
}

TEST(DragTool, WhatADragDoesToEachItem) {
  const struct {
    const char* name;
    std::string script;
    const char* block;
  } cases[] = {
      {"a chord dragged far above the stave stops at line 31",
       "select 7 notes 0,1\ndrag 215 66 215 -40 doc hold 4 steps 40\n", "\"14140000001d5f\""},
      {"a chord whose top chosen note is at 30 rises one line at most",
       "select 7 notes 0,1\ndrag 215 69 215 36 doc hold 4 steps 11\ndrag 215 33 215 -60 doc hold 4 steps 30\n",
       "\"14140000001d5f\""},
      // (The three-note chord stored over chord 7 is drawn object 9, at
      // 174..209.)
      {"a note dragged onto a line holding two notes stays",
       "select 7\nblock 1c14000000111353\nstore amend\nselect 9 notes 0\n"
       "drag 190 69 190 63 doc hold 4 steps 1\n",
       "\"1c14000000111353\""},
      {"past that line the note moves and stays chosen",
       "select 7\nblock 1c14000000111353\nstore amend\nselect 9 notes 0\n"
       "drag 190 69 190 60 doc hold 4 steps 1\n",
       "\"1c14000000135314\""},
      {"a text dragged by less than 17 units stays",
       "select 9\ndrag 232 49 232 33 doc hold 4 steps 16\n", "\"070c00020664006f006c0063006500\""},
      {"a text dragged up 18 units rises 5 offset units",
       "select 9\ndrag 232 49 232 31 doc hold 4 steps 18\n", "\"070c00020b64006f006c0063006500\""},
      {"a text offset stops at 127", "select 9\ndrag 232 49 232 -2000 doc hold 4 steps 10\n",
       "\"070c00027f64006f006c0063006500\""},
      {"a slur dragged by its middle to the right: byte 3 stops at 120",
       "select 12\ndrag 242 65 842 65 doc hold 4 steps 20\n", "\"8e0200788a\""},
      {"and to the left: at 8", "select 12\ndrag 242 65 -358 65 doc hold 4 steps 20\n", "\"8e0200088a\""},
      {"a hairpin dragged by its start to the right shortens",
       "select 11\ndrag 245 96 275 96 doc hold 4 steps 10\n", "\"9707000000080a000802\""},
      {"and to the left lengthens", "select 11\ndrag 245 96 215 96 doc hold 4 steps 10\n",
       "\"9707000000081d000802\""},
      {"never below 1", "select 11\ndrag 245 96 2245 96 doc hold 4 steps 10\n", "\"97070000000801000802\""},
      {"its end dragged right lengthens it", "select 11\ndrag 295 96 2295 96 doc hold 4 steps 10\n",
       "\"970700000008ae020802\""},
      {"a page text dragged past the page's top left stays at 0",
       "select 108\ndrag 340 44 -2000 -2000 doc hold 4 steps 10\n", "\"370e000000000041006e006f006e002e00\""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = RunScript(c.script + "dump\n");
    ASSERT_FALSE(lines.empty()) << c.name;
    for (const std::string& line : lines)
      if (Field(line, "drag") != "<none>") {
        EXPECT_EQ("\"object\"", Field(line, "drag")) << c.name;
      }
    const std::string& dump = lines[lines.size() - 2];
    EXPECT_EQ(c.block, Field(dump, "block")) << c.name << "\n" << dump;
    EXPECT_EQ("[]", Field(dump, "messages")) << c.name;
  }
}

// The box of drawn object `index` in a `drawn` line (x1, x2, y1, y2), and
// the depth of the first drawn stave.
std::vector<int> BoxOf(const std::string& drawn, int index) {
  const size_t at = drawn.find("{\"index\":" + std::to_string(index) + ",");
  if (at == std::string::npos) return {};
  std::vector<int> box(4);
  std::istringstream in(Field(drawn.substr(at), "box").substr(1));
  char comma = 0;
  in >> box[0] >> comma >> box[1] >> comma >> box[2] >> comma >> box[3];
  return box;
}
int StaveDepth(const std::string& drawn) {
  const size_t at = drawn.find("\"staves\":[[");
  return at == std::string::npos ? -1 : std::atoi(drawn.c_str() + at + 11);
}

TEST(DragTool, ADraggedItemIsDrawnWhereThePointerTookItAtEveryZoomAndResolution) {
  // The page as scanned at 150, 300 and 600 dpi, shown at zooms 1 and 2,
  // its first stave anchored: staff text 10 dragged up, the end of
  // hairpin 8 and page text 108 dragged right, each by 40 window pixels.
  // At the next redraw the sides that follow the pointer have moved 40
  // pixels (depths from the stave, which the page's new height may move),
  // within one stored unit (0.5 mm of offset, 0.2 mm of page position:
  // about 3 and 0.6 document units at the fixture's stave size); the other
  // sides stay within one.
  const struct {
    const char* name;
    int index, dx, dy, sides;  // the box's sides that follow: bits 0..3
    double unit;
  } items[] = {
      {"staff text", 10, 0, -40, 4 | 8, 3.1},
      {"hairpin end", 8, 40, 0, 2, 3.1},
      {"page text", 108, 40, 0, 1 | 2, 0.7},
  };
  for (const double zoom : {1.0, 2.0}) {
    for (const int dpi : {150, 300, 600}) {
      std::ostringstream scale;
      scale << "scale " << zoom << " " << dpi << "\nanchors 0\n";
      for (const auto& item : items) {
        const std::string where = std::string(item.name) + " at zoom " + std::to_string(zoom) + ", " +
                                  std::to_string(dpi) + " dpi";
        const std::string first = RunScript(scale.str() + "drawn\n").at(0);
        const std::vector<int> before = BoxOf(first, item.index);
        ASSERT_EQ(4u, before.size()) << where;
        // Pressed inside the box (the hairpin near its end), moved in
        // document points that make 40 window pixels at this zoom.
        const int x = item.index == 8 ? before[1] - 5 : (before[0] + before[1]) / 2;
        const int y = (before[2] + before[3]) / 2;
        const int dx = int(item.dx / zoom), dy = int(item.dy / zoom);
        std::ostringstream script;
        script << scale.str() << "select " << item.index << "\ndrag " << x << " " << y << " " << x + dx << " "
               << y + dy << " doc hold 4 steps 10\ndump\ndrawn\n";
        const std::vector<std::string> lines = RunScript(script.str());
        ASSERT_EQ(4u, lines.size()) << where;
        EXPECT_EQ("\"object\"", Field(lines[0], "drag")) << where;
        // The anchoring may renumber the item: it stays the edit item.
        const std::vector<int> after = BoxOf(lines[2], std::atoi(Field(lines[1], "editrectn").c_str()));
        ASSERT_EQ(4u, after.size()) << where;
        const int shift = StaveDepth(lines[2]) - StaveDepth(first);
        for (int side = 0; side < 4; ++side) {
          const double moved = (after[side] - before[side] - (side >= 2 ? shift : 0)) * zoom;
          const bool follows = (item.sides >> side) & 1;
          const double wanted = !follows ? 0 : side >= 2 ? item.dy : item.dx;
          const double unit = !follows ? 3.1 : item.unit;
          EXPECT_NEAR(wanted, moved, unit * zoom + 1) << where << ", side " << side << "\n" << lines[2];
        }
      }
    }
  }
}

TEST(DragTool, ItemsThatCannotMove) {
  // A tuplet moves only up and down, a barline only sideways (a chord's
  // notes follow the pointer's lines), a stave-position text not at all:
  // the moves they may not make store nothing.
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"tuplet sideways", "select 32\ndrag 250 149 350 149 doc hold 4 steps 10\n"},
      {"stave position", "select 0\ndrag -49 64 60 0 doc hold 4 steps 10\n"},
      {"barline up", "select 1\ndrag 87 70 87 20 doc hold 4 steps 10\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = RunScript("dump\n" + c.script + "dump\n");
    ASSERT_EQ(4u, lines.size()) << c.name;
    EXPECT_EQ("\"object\"", Field(lines[1], "drag")) << c.name;
    EXPECT_EQ(Tables(lines[0]), Tables(lines[2])) << c.name;
  }
  // The tuplet does move up.
  const std::vector<std::string> up = RunScript("dump\nselect 32\ndrag 250 149 250 100 doc hold 4 steps 10\ndump\n");
  EXPECT_NE(Field(up[0], "rects"), Field(up[2], "rects"));
}

TEST(DragTool, TheRubberBandSelects) {
  const std::vector<std::string> lines =
      RunScript("drag 385 50 405 62 doc command\ndump\ndrag 80 50 92 90 doc command\ndump\n"
          "drag 230 50 310 110 doc command\ndump\n");
  ASSERT_EQ(7u, lines.size());
  // One chord caught: the single selection, all its notes chosen.
  EXPECT_EQ("22", Field(lines[1], "editrectn"));
  EXPECT_EQ("[]", Field(lines[1], "multi"));
  EXPECT_EQ("\"0c1800002015\"", Field(lines[1], "block"));
  // A barline only: nothing.
  EXPECT_EQ("-1", Field(lines[3], "editrectn"));
  EXPECT_EQ("[]", Field(lines[3], "multi"));
  // Several: the items wholly inside (not the tie reaching past the band).
  EXPECT_EQ("-1", Field(lines[5], "editrectn"));
  EXPECT_EQ("[10,11,12,13,14,15,17]", Field(lines[5], "multi"));
}

TEST(DragTool, AWholeDragIsOneUndoStepAndEscapeUndoesIt) {
  testsupport::TempFolder dir;
  // 30 ticks: one undo gives back every stream and table, one redo the drag.
  const std::vector<std::string> lines =
      RunScript("dump\nselect 7 notes 0\ndrag 215 69 215 20 doc hold 4 steps 30\ndump\nundo\ndump\nredo\ndump\n",
          dir.Path("out.opt"));
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("\"1414000000531f\"", Field(lines[2], "block"));
  EXPECT_NE(Tables(lines[0]), Tables(lines[2]));
  EXPECT_EQ(Tables(lines[0]), Tables(lines[3]));
  EXPECT_EQ("false", Field(lines[3], "can_undo"));
  EXPECT_EQ(Tables(lines[2]), Tables(lines[4]));
  const testsupport::ToolResult x =
      testsupport::RunProgram(TM_TOOL, {"export", "musicxml", dir.Path("out.opt"), dir.Path("out.xml")});
  EXPECT_EQ(0, x.status) << x.out << x.err;
  // Escape in mid-drag: the chord is back and there is nothing to redo.
  const std::vector<std::string> escaped =
      RunScript("dump\nselect 7 notes 0\ndrag 215 69 215 20 doc hold 4 steps 30 escape\ndump\nredo\ndump\n",
          dir.Path("escaped.opt"));
  ASSERT_EQ(5u, escaped.size());
  EXPECT_EQ("true", Field(escaped[1], "escaped"));
  EXPECT_EQ(Tables(escaped[0]), Tables(escaped[2]));
  EXPECT_EQ("\"14140000001153\"", Field(escaped[2], "block"));
  EXPECT_EQ(Tables(escaped[0]), Tables(escaped[3]));
}

TEST(DragTool, BadDragLines) {
  for (const char* line : {"drag 1 2 3\n", "drag 1 2 3 4 steps\n", "drag 1 2 3 4 steps -1\n",
                                  "drag 1 2 3 4 sideways\n"}) {
    const testsupport::ToolResult r =
        testsupport::RunProgram(TM_TOOL, {"edit", kTwoVoices, "/dev/null", "--script", "-"}, line);
    EXPECT_EQ(1, r.status) << line;
    EXPECT_NE(std::string::npos, r.out.find("drag")) << r.out;
  }
}

}  // namespace

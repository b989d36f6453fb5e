// The engine's MIDI writer: header and tempo bytes, the initial silence,
// ties and unisons, channels, lyrics, repeats, grace chords and rests, the
// bar queries, the failures; and the file as python3-mido and midicsv read
// it. Models are prepared as the engine's output step prepares them.
#include "Code/Varden/Exptmidi.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Outstage.h"
#include "support/core/RunTool.h"
#include "ScoreBuilder.h"
#include "support/core/TempFolder.h"
#include "VardenFixture.h"

namespace {

// Positions p count stave steps downwards from the middle line: in the treble clef 0 is B (71), 2
// is G (67) and -2 is D (74). The default chord is filled in first, since the assignments after it
// overwrite parts of it.
MScriptBarItem Note(int column, int p, int shape = Solid, bool up = true) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_CHORD;
  MScriptChord& c = it.chord;
  mscrptio_filldefaultchord(&c);
  c.notes[0].p = p;
  c.notes[0].shape = (unsigned char)shape;
  c.stemup = up ? 1 : 0;
  // The stem end lies seven steps from the head. As p grows downwards, an upward stem subtracts
  // and a downward one adds.
  c.flagposn = {mscrptio_noteposntostaver(up ? p - 7 : p + 7), column};
  // Using the column as beam id gives chords at different columns different ids.
  c.beam.id = column;
  return it;
}
// The default column of 20 puts the signature left of the notes in these tests, whose columns
// start at 80.
MScriptBarItem TSig(int top, int bottom, int column = 20) {
  MScriptBarItem it{};
  it.kind = MSCRIPT_TIMESIG;
  it.timesig.top = top;
  it.timesig.bottom = bottom;
  it.timesig.centre = {32, column};
  return it;
}

// A file that can't be opened reads as an empty string, the same as an empty file. The tests for
// refused or failed output rely on this.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Hex(const std::string& bytes) {
  std::string out;
  // Room for two hex digits, the blank and the closing zero that snprintf writes.
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// A track's channel events and meta events at their absolute ticks.
struct Event {
  int tick;
  int status;  // 0x80..0xEF, or 0xFF with `meta`
  int meta;
  // A meta event's payload is stored twice, as numbers here and as a string in text. Channel
  // events fill data alone.
  std::vector<int> data;
  std::string text;
};
struct Midi {
  // The values stay at -1 when the header can't be read, so a broken file doesn't pass for one
  // with zero tracks.
  int format = -1, tracks = -1, division = -1;
  std::vector<std::vector<Event>> track;
};

// Reads the 14-byte header at fixed offsets, then walks the track chunks by their stated lengths.
// It handles a subset of MIDI: events need their own status byte (no running status), and a meta
// event's length must fit in one byte.
Midi Parse(const std::string& s) {
  Midi m;
  // The casts matter where char is signed: a byte such as 0xA1 would otherwise widen to a negative
  // number and spoil the bits above it.
  auto u16 = [&](size_t at) { return (unsigned char)s[at] << 8 | (unsigned char)s[at + 1]; };
  auto u32 = [&](size_t at) { return int(u16(at) << 16 | u16(at + 2)); };
  if (s.size() < 14 || s.compare(0, 4, "MThd") != 0) return m;
  m.format = u16(8);
  m.tracks = u16(10);
  m.division = u16(12);
  size_t at = 14;
  while (at + 8 <= s.size() && s.compare(at, 4, "MTrk") == 0) {
    const size_t end = at + 8 + size_t(u32(at + 4));
    at += 8;
    std::vector<Event> events;
    int tick = 0;
    // A track whose stated length runs past the end of the file yields no events, rather than
    // being read beyond the string.
    while (at < end && end <= s.size()) {
      int delta = 0;
      unsigned char c;
      do {
        c = (unsigned char)s[at++];
        // Deltas come in groups of seven bits, highest first, with the top bit set while more
        // follow. The bytes 83 00 give 3, then 3 << 7 = 384, one bar of 4/4.
        delta = delta << 7 | (c & 0x7F);
      } while (c & 0x80);
      tick += delta;
      Event e{tick, (unsigned char)s[at++], 0, {}, {}};
      if (e.status == 0xFF) {
        e.meta = (unsigned char)s[at++];
        const int n = (unsigned char)s[at++];
        e.text = s.substr(at, size_t(n));
        for (int k = 0; k < n; ++k) e.data.push_back((unsigned char)s[at + size_t(k)]);
        at += size_t(n);
      } else {
        // A program change carries one data byte; the other channel events are read with two.
        const int n = (e.status & 0xF0) == 0xC0 ? 1 : 2;
        for (int k = 0; k < n; ++k) e.data.push_back((unsigned char)s[at++]);
      }
      events.push_back(e);
    }
    m.track.push_back(events);
    at = end;
  }
  return m;
}

// Notes of a track: key, on tick, length, channel.
struct Sounding {
  // Length is -1 while no note-off has been found, and channels count from 1, as musicians number
  // them, not from 0 as in the status byte.
  int key, on, length, channel;
  bool operator==(const Sounding& o) const {
    return key == o.key && on == o.on && length == o.length && channel == o.channel;
  }
};
std::ostream& operator<<(std::ostream& os, const Sounding& n) {
  return os << "{" << n.key << " at " << n.on << " for " << n.length << " ch " << n.channel << "}";
}
// Pairs ons with offs by channel and key. An on appends the note and remembers its index; an off
// closes the oldest one still open. The result is therefore in order of note starts, whatever
// order the notes end in.
std::vector<Sounding> Notes(const std::vector<Event>& events) {
  std::vector<Sounding> out;
  std::map<std::pair<int, int>, std::vector<size_t>> open;
  for (const Event& e : events) {
    const int kind = e.status & 0xF0, ch = (e.status & 0x0F) + 1;
    // By the MIDI standard a note-on with velocity 0 is a note-off, so it falls through to the
    // branch below.
    if (kind == 0x90 && e.data[1] > 0) {
      open[{ch, e.data[0]}].push_back(out.size());
      out.push_back({e.data[0], e.tick, -1, ch});
    } else if (kind == 0x80 || kind == 0x90) {
      auto& v = open[{ch, e.data[0]}];
      // An off with nothing open is skipped, as there is no note whose length it could set.
      if (v.empty()) continue;
      out[v.front()].length = e.tick - out[v.front()].on;
      v.erase(v.begin());
    }
  }
  return out;
}

class Exptmidi : public VardenTest {
 protected:
  // The repeat override outlives the test that sets it, so it goes back to -1 here for the tests
  // that follow. The base class is torn down last.
  void TearDown() override {
    exptMIDI_overriderepeats(-1);
    exptMIDI_tidyup();
    exptutil_tidyup();
    b_.Free();
    VardenTest::TearDown();
  }
  // One page, one system of `staves` staves of `bars` bars.
  void Make(int staves, int bars) { b_.Make({{staves}}, bars); }
  int Put(int k, int b, const MScriptBarItem& it) {
    mscrutil_insertsymbol(&b_.Bar(0, 0, k, b), &it);
    return 0;
  }
  // Prepared as the output step does, then written; the file's bytes.
  std::string Write(int mci = 0, const exptmidi_barplace* from = nullptr) {
    // Preparation must come before writing: among other things it decides which slurs are ties, as
    // the tie test shows.
    const char* tag = preparescoreforsdkoutput(&b_.score);
    EXPECT_EQ(tag, nullptr);
    tag = exptMIDI_mscripttofile(&b_.score, dir_.Path("out.mid").c_str(), mci, from);
    EXPECT_EQ(tag, nullptr) << tag;
    return Read(dir_.Path("out.mid"));
  }
  ScoreBuilder b_;
  testsupport::TempFolder dir_{"tm-exptmidi"};
};

TEST_F(Exptmidi, HeaderAndTempoTrackOfTwoStavesIn44) {
  Make(2, 1);
  Put(0, 0, TSig(4, 4));
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) Put(k, 0, Note(100 + 200 * i, 0));
  const std::string s = Write();
  // After the chunk name and its length of 6 come format 1, three tracks (tempo plus two staves)
  // and 0x60 = 96 ticks per crotchet.
  EXPECT_EQ(Hex(s.substr(0, 14)), "4D 54 68 64 00 00 00 06 00 01 00 03 00 60");
  const Midi m = Parse(s);
  ASSERT_EQ(m.track.size(), 3u);
  // The producer text first, then the system's key of C, then 4/4 at 120.
  ASSERT_GE(m.track[0].size(), 5u);
  EXPECT_EQ(m.track[0][0].meta, 0x01);
  EXPECT_EQ(m.track[0][0].text, exptMIDI_producedbymessage());
  // 07 A1 20 is 500000 microseconds per crotchet, or 120 a minute. The length 14 is passed because
  // the pattern holds a zero byte, where a plain C string would end.
  EXPECT_NE(s.find("\xFF\x51\x03\x07\xA1\x20\x00\xFF\x58\x04\x04\x02\x18\x08", 0, 14), std::string::npos);
  EXPECT_EQ(m.track[0].back().meta, 0x2F);
  EXPECT_EQ(m.track[0].back().tick, 384);
  // Treble clef: the middle line is B (71); four crotchets of 96 ticks.
  const std::vector<Sounding> want = {{71, 0, 96, 1}, {71, 96, 96, 1}, {71, 192, 96, 1}, {71, 288, 96, 1}};
  EXPECT_EQ(Notes(m.track[1]), want);
  // Each stave its own channel: program 0 and volume 80 first.
  EXPECT_EQ(m.track[2][0].status, 0xC1);
  EXPECT_EQ(m.track[2][1].status, 0xB1);
  EXPECT_EQ(m.track[2][1].data, (std::vector<int>{7, 80}));
  // Four crotchets of 500 ms make 2000.
  EXPECT_EQ(exptMIDI_millisecsinbar(&b_.score, 0, 0, 0, 0), 2000);
  EXPECT_EQ(exptMIDI_millisecsinbar(&b_.score, -1, 0, 0, 0), 2000);
  EXPECT_EQ(exptMIDI_millisecsuntil(&b_.score, -1, 0, 0, 0), 0);
}

TEST_F(Exptmidi, AOneBeatUpbeatStartsAfterThreeBeatsOfSilence) {
  Make(1, 2);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(300, 0));
  for (int i = 0; i < 4; ++i) Put(0, 1, Note(100 + 200 * i, 0));
  const Midi m = Parse(Write());
  ASSERT_EQ(m.track.size(), 2u);
  const std::vector<Sounding> notes = Notes(m.track[1]);
  ASSERT_EQ(notes.size(), 5u);
  // The lone crotchet is moved to the end of a full bar: 384 - 96 = 288.
  EXPECT_EQ(notes[0].on, 288);
  EXPECT_EQ(notes[1].on, 384);
  // The silence counts as time before the second bar: 288 + 96 = 384 ticks, or four beats of 500
  // ms.
  EXPECT_EQ(exptMIDI_millisecsuntil(&b_.score, 0, 0, 0, 1), 2000);
}

TEST_F(Exptmidi, TiedCrotchetsSoundAsOneNote) {
  Make(1, 1);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(100, 0));
  Put(0, 0, Note(300, 0));
  Put(0, 0, Note(500, 2));
  Put(0, 0, Note(700, 2));
  // A tie from the first note to the second (system frame: stave 0 at the
  // system's top).
  MScriptSlurEtc& tie = b_.AddSlur(0, 0, {48, 112}, {48, 298}, 10);
  (void)tie;
  // The two steps of Write() are done by hand here, so that the tie flag can be checked between
  // preparing and writing.
  const char* tag = preparescoreforsdkoutput(&b_.score);
  ASSERT_EQ(tag, nullptr);
  const MScriptSlurEtc& s = b_.Sys(0, 0).slurs[0];
  ASSERT_TRUE(s.tie) << "the attach step takes the slur for a tie";
  ASSERT_EQ(exptMIDI_mscripttofile(&b_.score, dir_.Path("t.mid").c_str(), 0, nullptr), nullptr);
  const std::vector<Sounding> notes = Notes(Parse(Read(dir_.Path("t.mid"))).track[1]);
  // Four chords give three notes, as the tied pair merges into one of 96 + 96 = 192 ticks.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], (Sounding{71, 0, 192, 1}));
}

TEST_F(Exptmidi, TwoVoicesOnOneKeyAtOnceGiveOneNoteOfTheLongerLength) {
  Make(1, 1);
  Put(0, 0, TSig(4, 4));
  // Voice one: a minim and a crotchet rest's worth of crotchets; voice two
  // a crotchet on the same key at the same time.
  Put(0, 0, Note(100, 0, Minim, true));
  Put(0, 0, Note(500, 0, Minim, true));
  // This head is one column off the minim at 100, yet both must start at tick 0. The lengths there
  // are 192 and 96, and the longer one wins.
  Put(0, 0, Note(101, 0, Solid, false));
  Put(0, 0, Note(300, 0, Solid, false));
  // A different position from the upper voice's second minim, so the clash of keys stays confined
  // to the first half of the bar.
  Put(0, 0, Note(500, 3, Minim, false));
  const Midi m = Parse(Write());
  const std::vector<Sounding> notes = Notes(m.track[1]);
  int at0 = 0;
  for (const Sounding& n : notes)
    if (n.on == 0 && n.key == 71) {
      ++at0;
      EXPECT_EQ(n.length, 192);
    }
  EXPECT_EQ(at0, 1);
}

TEST_F(Exptmidi, ChannelsSkipTenAndStopAtSixteen) {
  // A piano pair over staves of one channel each: the upper stave of the
  // pair shares the lower one's channel; after nine channels comes 11; after
  // fourteen, 16.
  Make(17, 1);
  b_.Stave(0, 0, 0).joinedtobelow = 1;
  for (int k = 0; k < 17; ++k) Put(k, 0, Note(100, 0, SBreve));
  Put(0, 0, TSig(4, 4));
  const Midi m = Parse(Write());
  ASSERT_EQ(m.track.size(), 18u);
  // Track 0 holds the tempo, so stave k is in track k + 1. The channel is the low half of the
  // first event's status, counted from 1.
  auto channel = [&](int k) { return (m.track[size_t(k) + 1][0].status & 0x0F) + 1; };
  EXPECT_EQ(channel(0), 1);
  EXPECT_EQ(channel(1), 1);
  EXPECT_EQ(channel(2), 2);
  // Staves 0 and 1 share channel 1, so eight channels are used before stave 9 and it gets 9. Stave
  // 10 would get 10, the General MIDI percussion channel, and is moved on to 11.
  EXPECT_EQ(channel(9), 9);
  EXPECT_EQ(channel(10), 11);  // nine used before it
  EXPECT_EQ(channel(14), 15);
  EXPECT_EQ(channel(15), 16);  // fourteen used before it
  EXPECT_EQ(channel(16), 16);
}

TEST_F(Exptmidi, SyllablesLoseTheirHyphenOrGainABlank) {
  Make(1, 1);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(100, 0, Minim));
  Put(0, 0, Note(500, 0, Minim));
  MScriptLyricLine& line = b_.AddLyricLine(0, 0, 0);
  line.abot = 120;
  line.height = 40;
  ScoreBuilder::AddSyllable(line, "Ky-", 110);
  ScoreBuilder::AddSyllable(line, "rie", 510);
  const Midi m = Parse(Write());
  std::vector<std::string> lyrics;
  for (const Event& e : m.track[1])
    if (e.status == 0xFF && e.meta == 0x05) lyrics.push_back(e.text + "@" + std::to_string(e.tick));
  // A syllable with a hyphen loses it and joins the next one; one without gets a blank to end the
  // word. Columns 110 and 510 lie near the minims at 100 and 500, hence ticks 0 and 192.
  EXPECT_EQ(lyrics, (std::vector<std::string>{"Ky@0", "rie @192"}));
}

TEST_F(Exptmidi, RepeatsPlayASectionTwiceExceptForMci) {
  Make(1, 2);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(100, 0, SBreve));
  Put(0, 1, Note(100, 2, SBreve));
  // The barline is the bar's last item, behind the symbols put in, so its index has to be taken
  // after the insertions.
  b_.Bar(0, 0, 0, 0).items[b_.Bar(0, 0, 0, 0).nofitems - 1].barline.type = Leftrepeat;
  exptMIDI_overriderepeats(1);
  const Midi twice = Parse(Write());
  // The first bar sounds at 0 and again at 384, which pushes the second bar to 768 and the end to
  // 768 + 384 = 1152.
  const std::vector<Sounding> want = {{71, 0, 384, 1}, {71, 384, 384, 1}, {67, 768, 384, 1}};
  EXPECT_EQ(Notes(twice.track[1]), want);
  EXPECT_EQ(twice.track[1].back().tick, 1152);
  EXPECT_EQ(twice.track[0].back().tick, 1152);
  // The override is still 1 here, so it is the mci argument that drops the repeat and leaves two
  // notes.
  ASSERT_EQ(exptMIDI_mscripttofile(&b_.score, dir_.Path("mci.mid").c_str(), 1, nullptr), nullptr);
  EXPECT_EQ(Notes(Parse(Read(dir_.Path("mci.mid"))).track[1]).size(), 2u);
}

TEST_F(Exptmidi, GraceChordsAndRestsGiveNothing) {
  Make(1, 1);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(80, 2, Grace));
  Put(0, 0, Note(100, 0));
  Put(0, 0, Note(300, 4, CrotchetRest));
  Put(0, 0, Note(500, 4, MinimRest));
  const std::vector<Sounding> notes = Notes(Parse(Write()).track[1]);
  // The grace chord would show as key 67, so one note with key 71 means that the crotchet alone
  // was written.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].key, 71);
}

TEST_F(Exptmidi, AStartBarTimesTheFileFromThatBar) {
  Make(1, 3);
  Put(0, 0, TSig(4, 4));
  // The position changes with the bar, so the three semibreves have different keys.
  for (int b = 0; b < 3; ++b) Put(0, b, Note(100, b, SBreve));
  const exptmidi_barplace from{0, 0, 0, 2};
  const Midi m = Parse(Write(0, &from));
  const std::vector<Sounding> notes = Notes(m.track[1]);
  ASSERT_EQ(notes.size(), 1u);
  // Times are counted from the start bar: in the whole file this note would come at 2 * 384 = 768.
  // Both tracks then end after one bar.
  EXPECT_EQ(notes[0].on, 0);
  EXPECT_EQ(m.track[1].back().tick, 384);
  EXPECT_EQ(m.track[0].back().tick, 384);
  // A start bar past the end is refused, nothing written.
  const exptmidi_barplace past{0, 0, 0, 3};
  EXPECT_STREQ(exptMIDI_mscripttofile(&b_.score, dir_.Path("past.mid").c_str(), 0, &past), "Xmidibar");
  EXPECT_TRUE(Read(dir_.Path("past.mid")).empty());
}

TEST_F(Exptmidi, AKeyOutOfRangeIsLeftOutAndCounted) {
  Make(1, 1);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(100, 0, SBreve));
  // Far below the treble stave and flat: C0 flat, key -1.
  MScriptBarItem low = Note(101, 60, SBreve);
  low.chord.notes[0].accid = Flat;
  Put(0, 0, low);
  const std::vector<Sounding> notes = Notes(Parse(Write()).track[1]);
  // A key that can't be written is no failure: Write() still expects a null tag, and the other
  // semibreve comes out as usual.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(exptMIDI_nofkeysleftout(), 1);
}

TEST_F(Exptmidi, FailuresAnswerTheirTagsAndKeepTheOldFile) {
  Make(1, 1);
  Put(0, 0, TSig(4, 4));
  Put(0, 0, Note(100, 0, SBreve));
  ASSERT_EQ(preparescoreforsdkoutput(&b_.score), nullptr);
  EXPECT_STREQ(exptMIDI_mscripttofile(&b_.score, "/nonexistent/x.mid", 0, nullptr), "Xopenmidi");
  const std::string path = dir_.Path("keep.mid");
  { std::ofstream(path) << "old"; }
  // Under a file-size limit: 0 bytes stop "MThd", 6 its length, more the
  // track bytes or the close.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the file-size limit raises SIGXFSZ, which by default ends the process. When it is
  // ignored the write fails with an error instead, and that is the path under test.
  void (*oldhandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  const struct {
    rlim_t limit;
    const char* tag;
  } cases[] = {{0, "Xwritmidi"}, {6, "Xputcmidi"}, {40, "Xwritmidi"}};
  for (const auto& c : cases) {
    struct rlimit lim = saved;
    // Lowering the soft limit alone lets it be raised again afterwards, as the hard limit stays
    // where it was.
    lim.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &lim);
    const char* tag = exptMIDI_mscripttofile(&b_.score, path.c_str(), 0, nullptr);
    // The limit is lifted before the checks, since it holds for the whole process and could also
    // cut off test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_STREQ(tag, c.tag) << c.limit;
    // A failed run must leave the target's old bytes in place and no partial content in the .part
    // file beside it.
    EXPECT_EQ(Read(path), "old");
    EXPECT_TRUE(Read(path + ".part").empty());
  }
  std::signal(SIGXFSZ, oldhandler);
}

TEST_F(Exptmidi, MidoAndMidicsvReadTheFile) {
  Make(2, 2);
  Put(0, 0, TSig(3, 4));
  // Stave 0 runs through positions 0, 1, 2 and stave 1 through -2, -1, 0, so the staves can be
  // told apart by key. A bar of 3/4 takes 3 * 96 = 288 ticks.
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 2; ++b)
      for (int i = 0; i < 3; ++i) Put(k, b, Note(100 + 200 * i, i - 2 * k));
  const std::string s = Write();
  (void)s;
  const testsupport::ToolResult mido = testsupport::RunProgram(
      "/usr/bin/python3", {TM_SOURCE_DIR "/tests/export/midi/midi_notes.py", dir_.Path("out.mid")});
  ASSERT_EQ(mido.status, 0) << mido.out;
  EXPECT_NE(mido.out.find("tracks 3\ndivision 96"), std::string::npos) << mido.out;
  // Stave 1, second bar's first crotchet: p -2 is D5 (74), at 288.
  EXPECT_NE(mido.out.find("74 288 96 2 64\n"), std::string::npos) << mido.out;
  const testsupport::ToolResult csv = testsupport::RunProgram("/usr/bin/midicsv", {dir_.Path("out.mid")});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("0, 0, Header, 1, 3, 96"), std::string::npos) << csv.out;
  // The 2 is the power of two of the lower figure, 2^2 = 4. The 72 is MIDI clocks per metronome
  // click at 24 to the crotchet, so one click covers the bar of three.
  EXPECT_NE(csv.out.find("1, 0, Time_signature, 3, 2, 72, 8"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("1, 0, Tempo, 500000"), std::string::npos) << csv.out;
}

}  // namespace

// The object and instrument dialogs on dialog records: clicks and keys go
// to their handlers as the display sends them, and the editor behind them
// is a recorder, so each case checks the editor calls a dialog makes.
#include "ui/ObjectDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentFiles.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "document/transpose/Transpose.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/Feedback.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "support/score/StreamBuilder.h"
#include "document/pagebuild/ChordDiagramItem.h"
#include "ui/Choices.h"
#include "ui/DialogBoxes.h"
#include "ui/Dialogs.h"

namespace {

// Stands for the item being edited. The dialogs get a pointer to these bytes and change them in
// place, so a test fills them before opening a dialog and reads the result here after OK.
std::vector<uint8_t> g_block;

void Send(DialogRef d, host::Event& e) { host::SendEvent(HostWindow(d), e); }

void ClickAt(DialogRef d, int x, int y) {
  host::Event e(host::kMouseClass, host::kMouseDown);
  e.Set(host::kParamLocal, host::PortPoint{x, y});
  Send(d, e);
}

void Click(DialogRef d, int item) {
  host::DialogItem* it = DialogRecord(d)->Item(item);
  ASSERT_NE(it, nullptr) << item;
  ClickAt(d, (it->rect.left + it->rect.right) / 2, (it->rect.top + it->rect.bottom) / 2);
}

void Key(DialogRef d, uint32_t ch, int code = 0) {
  host::Event e(host::kKeyboardClass, host::kKeyDown);
  e.Set(host::kParamChar, ch);
  e.Set(host::kParamModifiers, uint32_t(0));
  e.Set(host::kParamKeyCode, code);
  Send(d, e);
  host::Event up(host::kKeyboardClass, host::kKeyUp);
  up.Set(host::kParamChar, ch);
  Send(d, up);
}

// The text as typing leaves it, then a key event (which the dialogs read
// their fields on).
void Type(DialogRef d, int item, const std::u16string& text) {
  UniSetDlgItemText(d, item, text.c_str());
  host::Event down(host::kKeyboardClass, host::kKeyDown);
  down.Set(host::kParamChar, uint32_t(0));
  Send(d, down);
  host::Event up(host::kKeyboardClass, host::kKeyUp);
  Send(d, up);
}

// Sets the pop-up as the display would and then clicks it, so that its handler sees the new
// choice. Entries count from 1.
void Pick(DialogRef d, int item, int entry) {
  host::Control* c = GetDlgItem(d, item);
  ASSERT_NE(c, nullptr);
  c->value = entry;
  Click(d, item);
}

std::u16string Field(DialogRef d, int item) {
  char16_t text[256] = {};
  UniGetDlgItemText(d, item, text, 256);
  return text;
}

// Expected messages are loaded from the string resources by number, so the tests do not depend on
// their wording.
std::u16string Message(int n) {
  char16_t text[257] = {};
  UniLoadString(nullptr, unsigned(n), text, 257);
  return text;
}

// Selects row `row` of a list and clicks it (a double click with `twice`).
void Row(DialogRef d, host::Control* list, int row, bool twice = false) {
  // Row -1 means that no row is chosen: the flags stay clear. The click goes to the middle of the
  // list whatever the row, since the choice is read from the fields set here.
  ASSERT_NE(list, nullptr);
  list->selRow = row;
  list->selectedRows.assign(size_t(list->rows), 0);
  if (row >= 0) list->selectedRows[size_t(row)] = 1;
  if (twice) ++list->activations;
  ClickAt(d, (list->bounds.left + list->bounds.right) / 2, (list->bounds.top + list->bounds.bottom) / 2);
}

host::Control* ListIn(DialogRef d, int item) { return GetDlgItem(d, item); }

class ObjectDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    InstallDialogBoxes();
    SetFlashWait([](int) {});
    host::SetAlertObserver([](const host::AlertRequest&, int) {});
    ObjectDialogCalls().clear();
    // Only editBlock is filled in. The other calls are still noted in ObjectDialogCalls, as texts
    // such as "CreateClef(0)".
    g_ObjectDialogEditor = ObjectDialogEditor();
    g_ObjectDialogEditor.editBlock = [] { return g_block.empty() ? nullptr : g_block.data(); };
    // The version decides how an item's bytes are laid out. Tests may lower it, so it is set for
    // each one.
    CurrentScoreVersion = 5;
    // The beep count runs on through the program; Beeps() reports only those since this point.
    beeps_ = host::BeepsSoFar();
  }
  // The dialogs are closed first, while the editor and the item bytes they use are still there.
  void TearDown() override {
    CloseObjectDialogs();
    host::SetAlertObserver(nullptr);
    SetFlashWait(nullptr);
    g_ObjectDialogEditor = ObjectDialogEditor();
    g_block.clear();
  }
  unsigned Beeps() const { return host::BeepsSoFar() - beeps_; }
  std::vector<std::string> Calls() const { return ObjectDialogCalls(); }
  // The item as the codec writes it, in a buffer with room for the longest
  // text.
  static void Block(const testsupport::StreamBuilder& s) {
    g_block = s.Bytes();
    g_block.resize(1024, 0);
  }
  unsigned beeps_ = 0;
};

TEST_F(ObjectDialogs, PickersCreateTheRowChosen) {
  OpenClefDlg();
  ASSERT_NE(clefDlg, 0);
  host::Control* list = ListIn(clefDlg, 4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows, 15);
  EXPECT_EQ(list->selRow, 0) << "row 0 is chosen on opening";
  Key(clefDlg, 13);
  EXPECT_EQ(clefDlg, 0);
  OpenSymbolDlg();
  ASSERT_NE(symbolDlg, 0);
  EXPECT_EQ(ListIn(symbolDlg, 4)->rows, 9);
  // The clef call gets the row itself, but the symbol call gets a code looked up from the row: row
  // 7 gives 208.
  Row(symbolDlg, ListIn(symbolDlg, 4), 7, true);
  EXPECT_EQ(symbolDlg, 0) << "a double click creates and closes";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateClef(0)", "CreateSymbol(208)"}));
  // No row chosen: OK does nothing and the dialog stays.
  OpenSymbolDlg();
  ListIn(symbolDlg, 4)->selRow = -1;
  Key(symbolDlg, 13);
  EXPECT_NE(symbolDlg, 0);
  EXPECT_EQ(Calls().size(), 2u);
}

// The code is 7 plus the sharps or 7 minus the flats: 3 sharps give 10 and 2 flats give 5. With a
// count of 0, radio 3 for flats and radio 4 for sharps must both give 7.
TEST_F(ObjectDialogs, KeySignatureCodesAndTheCountOutOfRange) {
  for (int radio : {3, 4}) {
    OpenKeysigDlg();
    Click(keysigDlg, radio);
    Type(keysigDlg, 9, u"0");
    EXPECT_EQ(GetDlgItem(keysigDlg, 8)->value, 1);
    Key(keysigDlg, 13);
    EXPECT_EQ(keysigDlg, 0);
  }
  OpenKeysigDlg();
  // The radio is not clicked in this opening, so the sharps have to come from the previous one. An
  // invalid count moves the pop-up to 0, which is no entry.
  Type(keysigDlg, 9, u"8");
  EXPECT_EQ(GetDlgItem(keysigDlg, 8)->value, 0) << "no valid count";
  Key(keysigDlg, 13);
  EXPECT_NE(keysigDlg, 0) << "8 is refused with a beep";
  EXPECT_EQ(Beeps(), 1u);
  Type(keysigDlg, 9, u"3");
  Key(keysigDlg, 13);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateKeysig(7)", "CreateKeysig(7)", "CreateKeysig(10)"}))
      << "the sharps were kept from the last opening";
  // The kept choice: sharps and 3.
  OpenKeysigDlg();
  EXPECT_EQ(IsDlgButtonChecked(keysigDlg, 4), 1);
  EXPECT_EQ(Field(keysigDlg, 9), u"3");
  EXPECT_EQ(KeysigCode(2, false), 5);
  // The score window closing closes it unapplied.
  Type(keysigDlg, 9, u"5");
  CloseObjectDialogs();
  EXPECT_EQ(keysigDlg, 0);
  EXPECT_EQ(Calls().size(), 3u);
}

// The bottom number is passed as a code, 7 less its power of two: 8 is the third power, so 5/8
// becomes (5, 4), and 4/4 becomes (4, 5). Items 6 and 8 both give 4/4 and differ in the third
// argument.
TEST_F(ObjectDialogs, TimeSignaturesCustomAndTheForms) {
  OpenTimesigDlg();
  Click(timesigDlg, 10);
  Type(timesigDlg, 20, u"5");
  Type(timesigDlg, 21, u"8");
  Key(timesigDlg, 13);
  ASSERT_EQ(timesigDlg, 0);
  OpenTimesigDlg();
  EXPECT_EQ(IsDlgButtonChecked(timesigDlg, 10), 1);
  EXPECT_EQ(Field(timesigDlg, 20), u"5");
  EXPECT_EQ(Field(timesigDlg, 21), u"8");
  struct Bad {
    const char16_t *top, *bottom;
  } bad[] = {{u"4", u"3"}, {u"4", u"256"}, {u"0", u"4"}, {u"32", u"4"}};
  // Each pair breaks one rule: 3 is no power of two, 256 is above the largest denominator of 128,
  // and the top number may be neither 0 nor as large as 32. The dialog stays open with one beep
  // for each.
  for (const Bad& b : bad) {
    Type(timesigDlg, 20, b.top);
    Type(timesigDlg, 21, b.bottom);
    Key(timesigDlg, 13);
    EXPECT_NE(timesigDlg, 0);
  }
  EXPECT_EQ(Beeps(), 4u);
  Click(timesigDlg, 6);
  Key(timesigDlg, 13);
  OpenTimesigDlg();
  Click(timesigDlg, 8);
  Key(timesigDlg, 13);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateTimesig(5, 4, 0, 0)", "CreateTimesig(4, 5, 0, 0)",
                                               "CreateTimesig(4, 5, 1, 0)"}));
  // For a power of two the count of trailing zero bits is its exponent, so the codes run from 7
  // for 1 down to 0 for 128.
  for (int d : {1, 2, 4, 8, 16, 32, 64, 128}) EXPECT_EQ(TimesigDenominatorCode(d), 7 - __builtin_ctz(unsigned(d)));
  EXPECT_EQ(TimesigDenominatorCode(3), -1);
}

TEST_F(ObjectDialogs, TupletTextsAndMultiBarRests) {
  struct Case {
    const char16_t* text;
    const char* call;
  } cases[] = {{u"3", "CreateTuplet(3, 0, 1)"}, {u"5:4", "CreateTuplet(5, 4, 1)"}, {u"many", "CreateTuplet(0, 0, 1)"}};
  BracketTuplet = true;
  // A second number that is missing becomes 0 in the call, and a text without any number gives two
  // zeros. Nothing is refused, unlike in the other dialogs with a number field.
  for (const Case& c : cases) {
    OpenTupletDlg();
    Type(tupletDlg, 3, c.text);
    Key(tupletDlg, 13);
    EXPECT_EQ(tupletDlg, 0) << "closed in every case";
    EXPECT_EQ(Calls().back(), c.call);
  }
  OpenMultirestDlg();
  EXPECT_EQ(Field(mrestDlg, 4), u"2");
  // The values just outside the range of 1 to 1023 are refused with a beep each, and the dialog
  // stays open.
  for (const char16_t* t : {u"0", u"1024"}) {
    Type(mrestDlg, 4, t);
    Key(mrestDlg, 13);
    EXPECT_NE(mrestDlg, 0);
  }
  EXPECT_EQ(Beeps(), 2u);
  Type(mrestDlg, 4, u"1");
  Key(mrestDlg, 31);
  EXPECT_EQ(Field(mrestDlg, 4), u"1") << "the down arrow stops at 1";
  // Character 30 raises the 1 that the lower limit left, so the rest is made with 2 bars.
  Key(mrestDlg, 30);
  Key(mrestDlg, 13);
  EXPECT_EQ(Calls().back(), "CreateRest(2)");
  OpenMultirestDlg();
  EXPECT_EQ(Field(mrestDlg, 4), u"2");
}

TEST_F(ObjectDialogs, FingersOpenAtTheirEntriesAndTheBlankStoresNone) {
  testsupport::StreamBuilder s(5);
  s.Fingering({1, 3, 2});
  Block(s);
  EXPECT_EQ(getFingerForNote(g_block.data(), 1, 5), 3);
  ShowFingeringDlg();
  ASSERT_NE(fingeringDlg, 0);
  EXPECT_EQ(GetDlgItem(fingeringDlg, 3)->value, 1);
  EXPECT_EQ(GetDlgItem(fingeringDlg, 4)->value, 4) << "the second finger 3 is entry \"3\"";
  // The pop-up's value counts from 1 and the menu vector from 0, so value 4 is menu[3]. The blank
  // comes first, which puts each finger one entry after its own number.
  EXPECT_EQ(GetDlgItem(fingeringDlg, 4)->menu[3], "3");
  Pick(fingeringDlg, 4, 1);  // the blank entry
  Key(fingeringDlg, 13);
  EXPECT_EQ(fingeringDlg, 0);
  EXPECT_EQ(getFingerForNote(g_block.data(), 1, 5), 0);
  EXPECT_EQ(getFingerForNote(g_block.data(), 0, 5), 1) << "the other half of the byte is kept";
  EXPECT_EQ(getFingerForNote(g_block.data(), 2, 5), 2);
  EXPECT_EQ(Calls().back(), "updateEditor(amend)");
  // Before version 3 the fingers follow a two-byte header.
  uint8_t old[8] = {7, 5, 0x21, 0x03};
  // Two fingers share a byte, the lower half first. After the header, 0x21 holds finger 1 for note
  // 0 and 2 for note 1; note 2 is the lower half of the next byte, so storing 9 there turns 0x03
  // into 0x09.
  EXPECT_EQ(getFingerForNote(old, 1, 2), 2);
  setFingerForNote(old, 2, 9, 2);
  EXPECT_EQ(old[3], 0x09);
}

TEST_F(ObjectDialogs, TextStylesKindsAndVersions) {
  testsupport::StreamBuilder s(5);
  // The units 0x0D and 0x0F before the words mark bold and italic. The dialog shows the words
  // without them and has to write them back on OK.
  s.RelativeText(23, 1, 2, u"\x0D\x0F" u"Allegro");
  Block(s);
  ShowTextEditDlg();
  ASSERT_NE(texteditDlg, 0);
  EXPECT_EQ(Field(texteditDlg, 4), u"Allegro");
  Key(texteditDlg, 13);
  bool b = false, i = false, u = false;
  EXPECT_EQ(TextItemWords(g_block.data(), 5, &b, &i, &u), u"Allegro");
  EXPECT_TRUE(b && i && !u);
  // The text starts at byte 5 in units of two bytes, low byte first, so the marks 13 and 15 are
  // read from bytes 5 to 8.
  EXPECT_EQ(g_block[5] | g_block[6] << 8, 13);
  EXPECT_EQ(g_block[7] | g_block[8] << 8, 15);
  // The last entry stores kind 0, the first kind 21.
  for (const auto& [entry, kind] : {std::pair(6, 0), std::pair(1, 21)}) {
    ShowTextEditDlg();
    Pick(texteditDlg, 3, entry);
    Key(texteditDlg, 13);
    // The kind is held in the upper five bits of the first byte.
    EXPECT_EQ(g_block[0] >> 3, kind);
  }
  // Version 2: 8-bit text and an 8-bit length.
  testsupport::StreamBuilder old(2);
  old.RelativeText(21, 1, 2, u"pp");
  Block(old);
  CurrentScoreVersion = 2;
  ShowTextEditDlg();
  Type(texteditDlg, 4, u"sfz");
  Key(texteditDlg, 13);
  // Four bytes come before the text and three letters follow, seven in all. Byte 1 holds 5, two
  // less than the whole, so both must follow when the text grows from two letters to three.
  EXPECT_EQ(getnumbytes(g_block.data()), 7);
  EXPECT_EQ(g_block[1], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g_block[4]), 3), "sfz");
  // Over 160 units, prefix included, the text is cut.
  CurrentScoreVersion = 5;
  Block(s);
  ShowTextEditDlg();
  Type(texteditDlg, 4, std::u16string(200, u'a'));
  Key(texteditDlg, 13);
  EXPECT_EQ(TextItemWords(g_block.data(), 5, &b, &i, &u).size(), 158u) << "160 with the bold and italic marks";
}

TEST_F(ObjectDialogs, OkKeepsAKindThePopUpHasNoEntryFor) {
  // Kinds without an entry are shown as the last entry, which stores kind 0 when picked. As the
  // pop-up is not touched here, OK must keep the old kind and change the words only.
  for (int kind : {9, 10}) {
    testsupport::StreamBuilder s(5);
    s.RelativeText(kind, 1, 2, u"D.C. al fine");
    Block(s);
    ShowTextEditDlg();
    EXPECT_EQ(GetDlgItem(texteditDlg, 3)->value, 6) << "the last entry is shown";
    Type(texteditDlg, 4, u"D.S. al fine");
    Key(texteditDlg, 13);
    EXPECT_EQ(g_block[0] >> 3, kind) << "the kind is kept";
    bool b, i, u;
    EXPECT_EQ(TextItemWords(g_block.data(), 5, &b, &i, &u), u"D.S. al fine");
  }
}

TEST_F(ObjectDialogs, PlaybackMeanings) {
  std::u16string m;
  // The same string is passed each time, so each call must replace its contents and not add to
  // them. The match does not depend on the place of the words alone: "FINE" in capitals is found
  // as well.
  getMIDIEffect(true, 10, u"To Coda", &m);
  EXPECT_EQ(m, Message(1222));
  getMIDIEffect(true, 10, u"D.C. al FINE", &m);
  EXPECT_EQ(m, Message(1223));
  getMIDIEffect(true, 10, u"", &m);
  EXPECT_EQ(m, Message(1221));
  getMIDIEffect(true, 12, u"1, 2 and 4", &m);
  // The numbers are taken out of the text and joined with message 624, whatever stood between
  // them: "1, 2 and 4" gives 1, 2 and 4 with that message twice.
  EXPECT_EQ(m, Message(1294) + u"1" + Message(624) + u"2" + Message(624) + u"4");
  getMIDIEffect(false, 5, u"Sonata", &m);
  EXPECT_EQ(m, Message(599));
  EXPECT_FALSE(m.empty());
  EXPECT_TRUE(RelativeText(12) && RelativeText(22) && !RelativeText(17));
  EXPECT_EQ(TextStyleItem(12), 9);
  EXPECT_EQ(TextComboItem(false, 1), 25);
  EXPECT_EQ(TextComboItem(true, 6), 0);
}

TEST_F(ObjectDialogs, ChordDiagramClicksAndTheShowBoxes) {
  EXPECT_DOUBLE_EQ(ChordFretHeight(150), 15.0);
  guitarframe g{};
  // The band above the nut: open to not played and back.
  ASSERT_TRUE(ChordDiagramClick(&g, 150, 17, 14));
  // A string value of 0 is open and 7 is not played; a click above the nut switches between the
  // two.
  EXPECT_EQ(g.strings[0], 7);
  ChordDiagramClick(&g, 150, 17, 14);
  EXPECT_EQ(g.strings[0], 0);
  // Row 3 of string 6.
  ASSERT_TRUE(ChordDiagramClick(&g, 150, 92, 60));
  // The strings lie 15 apart at this size: 92 is 75 to the right of 17, five strings on, which is
  // index 5. The height of 60 falls in the third row.
  EXPECT_EQ(g.strings[5], 3);
  EXPECT_FALSE(ChordDiagramClick(&g, 150, 140, 60)) << "past the last string";

  testsupport::StreamBuilder s(5);
  itemcodec::ChordDiagramFields f;
  f.name = true;
  f.grid = true;
  f.root = 2;
  f.type = 5;
  f.baseFret = 15;
  s.ChordDiagram(f);
  Block(s);
  ShowChordDiagramDlg();
  ASSERT_NE(chorddiagramDlg, 0);
  // The root counts from 0 and the pop-up from 1, so root 2 is entry 3.
  EXPECT_EQ(GetDlgItem(chorddiagramDlg, 3)->value, 3);
  EXPECT_EQ(GetDlgItem(chorddiagramDlg, 4)->menu.size(), 49u);
  host::DialogItem* arrows = DialogRecord(chorddiagramDlg)->Item(9);
  ClickAt(chorddiagramDlg, arrows->rect.left + 2, arrows->rect.top + 2);
  EXPECT_EQ(ChordDialogFrame().firstFret, 15) << "the label stops at 15";
  // Clearing both show boxes is not possible.
  Click(chorddiagramDlg, 6);
  EXPECT_EQ(IsDlgButtonChecked(chorddiagramDlg, 6), 0);
  // The name box has just been cleared, so the click on the last box left must not clear it. With
  // the name off, the root pop-up is inactive as well.
  Click(chorddiagramDlg, 7);
  EXPECT_EQ(IsDlgButtonChecked(chorddiagramDlg, 7), 1);
  EXPECT_FALSE(GetDlgItem(chorddiagramDlg, 3)->active);
  // A click in the grid at row 3 of string 6.
  host::DialogItem* grid = DialogRecord(chorddiagramDlg)->Item(8);
  ClickAt(chorddiagramDlg, grid->rect.left + 92, grid->rect.top + 60);
  EXPECT_EQ(ChordDialogFrame().strings[5], 3);
  Key(chorddiagramDlg, 13);
  guitarframe back{};
  // Reads the item back through the page builder's own functions, so what the dialog wrote is
  // checked against the code that draws it. The display text is 0 because the name box was
  // cleared.
  ASSERT_TRUE(pagebuild::GuitarChordBlockSymbol(g_block.data(), getnumbytes(g_block.data()), 5, &back));
  EXPECT_EQ(back.strings[5], 3);
  EXPECT_EQ(pagebuild::GuitarChordBlockDisplayText(g_block.data(), getnumbytes(g_block.data()), 5), 0);
}

// A score of `staves` music staves, one system on one page; stave 3 holds
// nothing, the others a chord each; stave `tab` is tablature.
void InstallScore(int staves, int tab = 0) {
  // Slot 0 comes before the music staves, so three staves make four slots. ScoreSlotCount in the
  // tests below counts it too.
  testsupport::ScoreBuilder score(staves + 1);
  for (int s = 1; s <= staves; ++s) {
    if (s == 3) continue;
    itemcodec::ChordFields c;
    c.notes = {testsupport::NoteByte(14)};
    c.duration = 5;
    score.Slot(s).Clef(1).Chord(c);
  }
  score.EndSystem().EndPage().EndScore();
  score.Install();
  // Names and tablature flags are globals that outlive a test, so every slot is cleared and not
  // just those of this score.
  for (int s = 0; s < kPageSlots; ++s) {
    std::memset(StaveInstrument[s], 0, sizeof StaveInstrument[s]);
    TabStave[s] = 0;
  }
  // With tab 0 there is no tablature stave, and slot 0 simply keeps its 0.
  TabStave[tab] = tab ? 1 : 0;
}

TEST_F(ObjectDialogs, TransposeIntervalsAndTablature) {
  InstallScore(2, 2);
  OpenTransposeDlg();
  ASSERT_NE(transposeDlg, 0);
  EXPECT_EQ(GetDlgItem(transposeDlg, 3)->menu.size(), 2u);
  EXPECT_EQ(GetDlgItem(transposeDlg, 3)->value, 1) << "nothing selected: stave 1";
  EXPECT_EQ(GetDlgItem(transposeDlg, 5)->value, 8) << "an octave";
  Pick(transposeDlg, 5, 3);  // a third
  Pick(transposeDlg, 4, 2);  // major
  Key(transposeDlg, 13);
  ASSERT_EQ(transposeDlg, 0);
  // Pop-up entries count from 1 and the call's numbers from 0: entry 3, the third, becomes 2, and
  // entry 2, major, becomes 1.
  EXPECT_EQ(Calls().back(), "DoTMTranspose(0, 1, 0, 2, 1)");
  // A major third up is 4 semitones and a minor third down is -3. The last case, interval 7 with
  // quality 0, is one semitone more than the octave's 12.
  EXPECT_EQ(calcSemitoneShiftForTransposition(false, 2, 1), 4);
  EXPECT_EQ(calcSemitoneShiftForTransposition(true, 2, 2), -3);
  EXPECT_EQ(calcSemitoneShiftForTransposition(false, 7, 0), 13);
  // The choices are kept; a tablature stave is refused with a beep.
  OpenTransposeDlg();
  EXPECT_EQ(GetDlgItem(transposeDlg, 5)->value, 3);
  Pick(transposeDlg, 3, 2);
  Key(transposeDlg, 13);
  EXPECT_NE(transposeDlg, 0);
  EXPECT_EQ(Beeps(), 1u);
  EXPECT_EQ(Calls().size(), 1u);
}

// Adds the instrument lists to the fixture. They are loaded after the basic set-up and freed
// before its TearDown closes the dialogs.
class InstrumentDialogs : public ObjectDialogs {
 protected:
  void SetUp() override {
    ObjectDialogs::SetUp();
    char16_t resources[kMaxPathUnits + 1];
    ASSERT_TRUE(File_ProgramPath(ResStrings_Folder(), resources, kMaxPathUnits + 1));
    ASSERT_TRUE(LoadInstrumentFiles(resources));
    instLang = 0;
  }
  void TearDown() override {
    FreeInstrumentFiles();
    ObjectDialogs::TearDown();
  }
};

TEST_F(InstrumentDialogs, TheGermanListsAndATypedName) {
  InstallScore(3);
  // currInst counts from 0, so this is stave 1, where the name is expected at the end.
  currInst = 0;
  OpenInstDlg();
  ASSERT_NE(instDlg, 0);
  // Item 8 switches to the German lists, so the groups and names shown are compared with the
  // German tables.
  Click(instDlg, 8);
  host::Control* groups = ListIn(instDlg, 5);
  ASSERT_EQ(groups->rows, 9);
  EXPECT_EQ(groups->selRow, 0);
  const char* first = InstrumentGroupName(insttypetextD, insttypetextDSize, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(groups->cells[0], UnicodeToUTF8(InstrumentTextToUnicode(first).c_str()));
  const auto names = InstrumentGroupEntries(instrtextD, instrtextDSize, 0);
  EXPECT_EQ(ListIn(instDlg, 6)->rows, int(names.size()));
  // A click on an instrument fills the field; the typed text is applied
  // without its tab.
  Row(instDlg, ListIn(instDlg, 6), 0);
  EXPECT_EQ(Field(instDlg, 11), InstrumentTextToUnicode(names[0]));
  Click(instDlg, 11);
  Type(instDlg, 11, u"Vio\tla");
  Key(instDlg, 13);
  EXPECT_EQ(instDlg, 0);
  EXPECT_EQ(StaveListName(1), u"Viola");
}

TEST_F(InstrumentDialogs, AddingNamesTheNextStaveUpToTwelve) {
  InstallScore(3);
  // One past the last of the three staves, counted from 0. OK must therefore add stave 4 with five
  // lines and no music, where a lower number would only name an existing stave.
  currInst = 3;
  OpenInstDlg();
  Type(instDlg, 11, u"Flute");
  Key(instDlg, 13);
  EXPECT_EQ(ScoreSlotCount(), 5);
  EXPECT_EQ(StaveListName(4), u"Flute");
  EXPECT_TRUE(emptyStave(4));
  EXPECT_EQ(StaveNumLines[4], 5);
  InstallScore(12);
  currInst = 12;
  // Twelve is the limit, so the call fails and the slots stay at thirteen, the twelve staves and
  // slot 0.
  EXPECT_FALSE(processInstDlgAction(u"Thirteenth"));
  EXPECT_EQ(ScoreSlotCount(), 13);
  OpenInstSetupDlg();
  EXPECT_FALSE(GetDlgItem(instsetupDlg, 3)->active) << "no Add with twelve music staves";
}

TEST_F(InstrumentDialogs, SetUpMovesNamesAndDeletesTheEmptyStave) {
  InstallScore(4);
  for (int s = 1; s <= 4; ++s) {
    const std::u16string n = u"Part " + std::u16string(1, char16_t(u'0' + s));
    // Copies the units without a closing zero; the name ends because InstallScore has just cleared
    // the whole field.
    std::memcpy(StaveInstrument[s], n.c_str(), n.size() * 2);
  }
  // Copies of the music on both staves, taken before the move to show that only the names change
  // places.
  const std::vector<uint8_t> two = testsupport::SlotBytes(2), three = testsupport::SlotBytes(3);
  instSetupOpenedFromStave = 3;
  OpenInstSetupDlg();
  ASSERT_NE(instsetupDlg, 0);
  host::Control* list = ListIn(instsetupDlg, 11);
  EXPECT_EQ(list->selRow, 2) << "opened from stave 3's button";
  EXPECT_TRUE(GetDlgItem(instsetupDlg, 4)->active) << "stave 3 is empty";
  Click(instsetupDlg, 7);  // up one
  EXPECT_EQ(StaveListName(2), u"Part 3");
  EXPECT_EQ(StaveListName(3), u"Part 2");
  EXPECT_EQ(testsupport::SlotBytes(2), two) << "the music stays";
  EXPECT_EQ(list->selRow, 1);
  Row(instsetupDlg, list, 0);
  EXPECT_FALSE(GetDlgItem(instsetupDlg, 7)->active) << "no move up from the first row";
  Row(instsetupDlg, list, 3);
  EXPECT_FALSE(GetDlgItem(instsetupDlg, 8)->active) << "no move down from the last";
  // Two rows are flagged directly and a click makes the dialog look again. Each of these buttons
  // works on a single stave, so all must go inactive.
  list->selectedRows = {1, 1, 0, 0};
  list->selRow = 0;
  ClickAt(instsetupDlg, list->bounds.left + 5, list->bounds.top + 5);
  for (int item : {1, 4, 5, 6, 7, 8, 9, 10}) EXPECT_FALSE(GetDlgItem(instsetupDlg, item)->active) << item;
  // Deleting the empty third stave.
  Row(instsetupDlg, list, 2);
  // The move left the names as Part 1, Part 3, Part 2 and Part 4, while the music stayed, so the
  // third stave is still the empty one. Deleting it takes Part 2 away and moves Part 4 up to stave
  // 3.
  Click(instsetupDlg, 4);
  EXPECT_EQ(ScoreSlotCount(), 4);
  EXPECT_EQ(list->rows, 3);
  EXPECT_EQ(StaveListName(3), u"Part 4");
  EXPECT_EQ(deleteStave(1), false) << "a stave with music stays";
}

}  // namespace

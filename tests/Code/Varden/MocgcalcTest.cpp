// Music object indices, type codes and the fixed-size symbol store.
#include <cstdlib>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Fssatoms.h"

#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Geometry.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// Checks the integer codes that tell kinds of music symbols apart, the store that keeps symbols by
// index, and the queries that combine both with the candidate graph. Storing a symbol returns its
// index, which the other calls take; removing one leaves its index in place. The clef tests need a
// page bitmap and a level stave set up before they ask for positions. The graph tests add vertices
// first and then the edges between them, since an edge names its two ends by type and index.
class SymbolStore : public VardenTest {};

TEST(Mocgcalc, IndicesOrderByTypeThenIndex) {
  // The index is compared as a signed number and only within a type: {2, -1} comes before {2, 7},
  // but after {1, 9}.
  MusicObjectIndex v[] = {{90, 3}, {2, 7}, {90, 1}, {1, 9}, {2, -1}};
  std::qsort(v, 5, sizeof v[0], mocgcalc_qsortcompare);
  const MusicObjectIndex want[] = {{1, 9}, {2, -1}, {2, 7}, {90, 1}, {90, 3}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v[i].type, want[i].type);
    EXPECT_EQ(v[i].index, want[i].index);
  }
  EXPECT_EQ(mocgcalc_compare(&v[0], &v[0]), 0);
}

// The boundaries of every range, each test against its neighbours.
TEST(Mocgcalc, TypeTestsAtTheirEdges) {
  using Test = int (*)(int);
  // The ranges overlap, so one code can pass several tests: 40 is in fss, arest and dotowner. 47
  // can own a dot but is no rest, and 1000 is in fss range but no time signature.
  struct {
    const char* name;
    Test test;
    std::initializer_list<int> yes, no;
  } rows[] = {
      {"fss", mocgcalc_typeisfss, {32, 40, 1001, 1999}, {31, 30, 2000}},
      {"timesig", mocgcalc_typeistimesig, {490, 491, 1001, 1063, 1999}, {489, 492, 1000, 2000}},
      {"arest", mocgcalc_typeisarest, {40, 46, 700, 706, 710, 716, 720, 726}, {39, 47, 707, 717, 727}},
      {"dotowner", mocgcalc_typeisaugdotownerrest, {40, 47}, {48, 700}},
      {"flag", mocgcalc_typeisflag, {61, 64, 71, 74}, {60, 65, 70, 75}},
      {"downflag", mocgcalc_typeisdownflag, {61, 64}, {71, 65}},
      {"upflag", mocgcalc_typeisupflag, {71, 74}, {64, 75}},
      {"expression", mocgcalc_typeisexpression, {100, 110, 120, 122}, {99, 111, 115, 119, 123}},
      {"keysig", mocgcalc_typeiskeysig, {500, 507, 510, 517}, {508, 509, 518}},
      {"sharpkeysig", mocgcalc_typeissharpkeysig, {500, 507}, {510}},
      {"flatkeysig", mocgcalc_typeisflatkeysig, {510, 517}, {507}},
      {"accidental", mocgcalc_typeisaccidental, {90, 96}, {89, 97}},
      {"clef", mocgcalc_typeisclef, {80, 82}, {79, 83}},
      {"repeatdot", mocgcalc_typeisrepeatdot, {140}, {150}},
  };
  for (const auto& r : rows) {
    for (int c : r.yes) EXPECT_TRUE(r.test(c)) << r.name << " " << c;
    for (int c : r.no) EXPECT_FALSE(r.test(c)) << r.name << " " << c;
  }
}

TEST_F(SymbolStore, FlagCountsAndStemmedHeads) {
  struct {
    // The last digit is the number of flags, whatever the direction: 61 and 71 give 1, 64 and 74
    // give 4. Codes just outside the two ranges are a failed check, not a count of 0.
    int code, flags;
  } rows[] = {{61, 1}, {62, 2}, {63, 3}, {64, 4}, {71, 1}, {74, 4}};
  for (auto r : rows) EXPECT_EQ(mocgcalc_nflagsinsymbol(r.code), r.flags);
  EXPECT_TRUE(FailsCheck([] { mocgcalc_nflagsinsymbol(65); }));
  EXPECT_TRUE(FailsCheck([] { mocgcalc_nflagsinsymbol(70); }));
  for (int head : {0, 1, 4}) EXPECT_TRUE(mocgcalc_headisofstemmedtype(head));
  for (int head : {2, 3}) EXPECT_FALSE(mocgcalc_headisofstemmedtype(head));
}

TEST_F(SymbolStore, GrowsByAThousandKeepingEveryRecord) {
  // Every field is derived from i, so a record that was lost or shifted when the store grew would
  // show. Indices are handed out in order from 0.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(fxdszsym_storeclassification(i, i + 1, i + 2, i + 3, 90, i, i * 2), i);
  EXPECT_EQ(fxdszsym_room(), 1000);
  // The first 1,000 records fill the room exactly; this one, at index 1000, makes it grow to
  // 2,000.
  EXPECT_EQ(fxdszsym_storeclassification(7, 8, 9, 10, 150, 11, 12), 1000);
  EXPECT_EQ(fxdszsym_room(), 2000);
  EXPECT_EQ(fxdszsym_nofsymbols(), 1001);
  // The first, a middle and the last record from before the growth.
  for (int i : {0, 499, 999}) {
    int l, t, r, b;
    fxdszsym_getboxofsymbol(i, &l, &t, &r, &b);
    EXPECT_EQ(l, i);
    EXPECT_EQ(b, i + 3);
    EXPECT_EQ(fxdszsym_getcomparablecost(i), i);
    EXPECT_EQ(fxdszsym_getfocusposnofaccidental(i), 2 * i);
  }
  EXPECT_EQ(fxdszsym_gettypeofsymbol(1000), 150);
  fxdszsym_tidyup();
  EXPECT_EQ(fxdszsym_nofsymbols(), 0);
  EXPECT_EQ(fxdszsym_room(), 0);
}

TEST_F(SymbolStore, RemovedRecordsCountButAreSkipped) {
  const int a = fxdszsym_storeclassification(0, 0, 5, 5, 91, 100, 3);
  const int b = fxdszsym_storeclassification(0, 0, 5, 5, 90, 100, 3);
  const int c = fxdszsym_storeclassification(0, 0, 5, 5, 92, 100, 3);
  fxdszsym_storeclassification(0, 0, 5, 5, 300, 100, 3);
  fxdszsym_remove(b);
  EXPECT_EQ(fxdszsym_nofsymbols(), 4);
  EXPECT_TRUE(fxdszsym_shapesisdeleted(b));
  // Type 90 passes both of these tests while its record is present, so the 0 here comes from the
  // removal alone.
  EXPECT_FALSE(fxdszsym_isaccidental(b));
  EXPECT_FALSE(fxdszsym_isconfusablewithtext(b));
  int32_t* list = nullptr;
  // Of the four records, b is removed and 300 is no accidental, which leaves a and c in index
  // order.
  ASSERT_EQ(fxdszsym_makelist(fxdszsym_isaccidental, &list), 2);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], c);
  // The list belongs to the caller, who frees it through its address.
  heapmem_free(&list);
  // A removed record answers 0 before its type is looked at; a present record that is no rest
  // fails the check instead, as the clef in DotsOnRests does.
  EXPECT_EQ(fxdszsym_nofdotsonrest(b), 0);
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_gettypeofsymbol(b); }));
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_adddottorest(b); }));
  // Indices 0 to 3 are in use, so 4 is the first one out of range.
  EXPECT_TRUE(FailsCheck([] { fxdszsym_gettypeofsymbol(4); }));
  EXPECT_TRUE(FailsCheck([] { fxdszsym_remove(-1); }));
  EXPECT_TRUE(FailsCheck([] { fxdszsym_isakeytimeclef(4); }));
}

TEST_F(SymbolStore, RecordTypeTests) {
  using Test = int (*)(int);
  struct {
    const char* name;
    Test test;
    std::initializer_list<int> yes, no;
  } rows[] = {
      {"noteflag", fxdszsym_isanoteflag, {61, 63, 71, 73}, {64, 74, 60}},
      {"longrest", fxdszsym_isalongrest, {40, 42}, {43, 700}},
      {"rest", fxdszsym_isarest, {40, 726}, {47}},
      {"dynamic", fxdszsym_isdynamic, {300, 316}, {317}},
      {"flow", fxdszsym_isflowcontrol, {130, 135}, {136}},
      {"floating", fxdszsym_isfloatingsymbol, {160, 162, 170, 174}, {163, 175}},
      {"tuplet", fxdszsym_istupletnumber, {352, 356}, {351, 357}},
      {"keytimeclef", fxdszsym_isakeytimeclef, {80, 490, 1043, 503, 517}, {90, 1000}},
      {"confusable", fxdszsym_isconfusablewithtext, {50, 51, 300, 40, 90, 100, 352}, {80, 140, 150, 500}},
      {"augdot", fxdszsym_isaugdot, {150}, {140}},
      {"repeatdot", fxdszsym_isrepeatdot, {140}, {150}},
  };
  for (const auto& r : rows) {
    // These tests take an index, not a type code, so each code is first stored as a symbol of its
    // own.
    for (int c : r.yes) EXPECT_TRUE(r.test(fxdszsym_storeclassification(0, 0, 1, 1, c, 0, 0))) << r.name << " " << c;
    for (int c : r.no) EXPECT_FALSE(r.test(fxdszsym_storeclassification(0, 0, 1, 1, c, 0, 0))) << r.name << " " << c;
  }
}

TEST_F(SymbolStore, DotsOnRests) {
  const int i = fxdszsym_storeclassification(0, 0, 1, 1, 43, 0, 0);
  // The first dot turns 43 into 703 and the second turns that into 713; a third call is accepted
  // but changes nothing. The last digit, 3, is kept throughout.
  const int want[] = {703, 713, 713};
  for (int w : want) {
    fxdszsym_adddottorest(i);
    EXPECT_EQ(fxdszsym_gettypeofsymbol(i), w);
  }
  EXPECT_EQ(fxdszsym_nofdotsonrest(i), 2);
  // Three dots exist only as a stored code here, since adding stops at two; such a rest takes no
  // further dot.
  const int three = fxdszsym_storeclassification(0, 0, 1, 1, 722, 0, 0);
  EXPECT_EQ(fxdszsym_nofdotsonrest(three), 3);
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_adddottorest(three); }));
  const int clef = fxdszsym_storeclassification(0, 0, 1, 1, 80, 0, 0);
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_adddottorest(clef); }));
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_nofdotsonrest(clef); }));
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_numberoftuplet(clef); }));
  const int tuplet = fxdszsym_storeclassification(0, 0, 1, 1, 353, 0, 0);
  // The number is the last digit of the code, 353 giving 3. Once the symbol is removed the answer
  // is -1, while a symbol of another type is a failed check.
  EXPECT_EQ(fxdszsym_numberoftuplet(tuplet), 3);
  fxdszsym_remove(tuplet);
  EXPECT_EQ(fxdszsym_numberoftuplet(tuplet), -1);
}

TEST_F(SymbolStore, KeyAndTimeSignatureValues) {
  struct {
    // Codes from 500 count sharps upwards and codes from 510 count flats downwards: 507 gives 7
    // and 512 gives -2. 508 falls in the gap between them and is refused.
    int code, key;
  } keys[] = {{500, 0}, {507, 7}, {510, 0}, {512, -2}, {517, -7}};
  for (auto k : keys) EXPECT_EQ(fxdszsym_keysigcode(k.code), k.key);
  EXPECT_TRUE(FailsCheck([] { fxdszsym_keysigcode(508); }));
  struct {
    // Above 1000 the last digit is a power of two for the value and the digits before it are the
    // beats: 1063 is 63, so 6 beats and 2^3 = 8; 1120 is 12 beats and 2^0 = 1. 490 and 491 are
    // written as signs, which sets symbol to 1.
    int code, beats, value, symbol;
  } times[] = {{1063, 6, 8, 0}, {1032, 3, 4, 0}, {1001, 0, 2, 0}, {490, 4, 4, 1}, {491, 2, 2, 1}, {1120, 12, 1, 0}};
  for (auto t : times) {
    // Starting from -1 makes an output that was never written show up as a mismatch.
    int beats = -1, value = -1, symbol = -1;
    fxdszsym_timesigvalues(t.code, &beats, &value, &symbol);
    EXPECT_EQ(beats, t.beats) << t.code;
    EXPECT_EQ(value, t.value) << t.code;
    EXPECT_EQ(symbol, t.symbol) << t.code;
  }
  int a, b, c;
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_timesigvalues(1000, &a, &b, &c); }));
  EXPECT_TRUE(FailsCheck([&] { fxdszsym_timesigvalues(2000, &a, &b, &c); }));
  EXPECT_FALSE(fxdszsym_typeisfss(2000));
  EXPECT_TRUE(fxdszsym_typeisfss(1999));
}

// A clef's reference line on a level stave, lines 10 px apart from row 100
// (the middle line at 120): an F clef by where its top lies, a C clef by its
// centre, a treble clef always on the second line from the bottom.
TEST_F(SymbolStore, ClefReferenceLines) {
  PageBits bits{600, 300};
  bits.set(0, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  KeepLevelStave(20, 580, 100, 10, 1, 0, bits.w);
  struct {
    // Positions count half spaces of 5 px from the middle line, negative upwards. The C clef from
    // 90 to 130 has its centre at 110, and (110 - 120) / 5 = -2. The treble clef's 2 is the line
    // at 130.
    int type, top, bottom, position;
  } rows[] = {
      {81, 98, 132, -2},   // a bass clef from the top line down
      {81, 108, 142, 0},   // a space lower: a baritone clef
      {81, 96, 131, -2},   // a little high stays a bass clef
      {80, 80, 150, 2},    {82, 100, 140, 0}, {82, 90, 130, -2},
  };
  for (const auto& r : rows) {
    const int i = fxdszsym_storeclassification(30, r.top, 60, r.bottom, r.type, 100, 0);
    // The starting values differ from all expected ones, so a call that leaves stave or position
    // alone is caught.
    int stave = -1, position = 99, remainder = 7;
    mocgcalc_noteposnofclef(i, &stave, &position, &remainder);
    EXPECT_EQ(stave, 0) << r.type << " from " << r.top;
    EXPECT_EQ(position, r.position) << r.type << " from " << r.top;
  }
}

// The octave mark of a treble clef on the same stave (spacing 10, lines
// at rows 100 to 140): an 8 joined to the clef's ink makes the clef reach
// far past the outer line; an 8 of its own stands just past the clef's end,
// in its columns. A letter beside the ink, ink too far off or too big, and
// an F clef are no octave mark.
TEST_F(SymbolStore, OctaveMarksOfATrebleClef) {
  PageBits bits{600, 300};
  bits.set(0, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  KeepLevelStave(20, 580, 100, 10, 1, 0, bits.w);
  struct Ink {
    // Ink is given as a box with height and width, unlike the clefs, which have a top and a bottom
    // row.
    int top, left, h, w;
  };
  struct {
    const char* what;
    int type, top, bottom;
    std::vector<Ink> ink;
    // -1 is a mark below the clef, 1 one above it and 0 none. A plain clef from 84 to 156 passes
    // the outer lines by 16 px on each side; 166 or 74 makes that 26 px, enough to count as a
    // joined 8.
    int mark;
  } cases[] = {
      {"a plain clef", 80, 84, 156, {}, 0},
      {"an 8 in the clef's ink below", 80, 84, 166, {}, -1},
      {"an 8 in the clef's ink above", 80, 74, 156, {}, 1},
      {"an 8 apart below", 80, 84, 156, {{158, 40, 10, 8}}, -1},
      {"an 8 broken in two", 80, 84, 156, {{158, 40, 5, 8}, {163, 41, 5, 7}}, -1},
      {"an 8 apart above", 80, 84, 156, {{72, 44, 10, 8}}, 1},
      {"a letter beside it", 80, 84, 156, {{158, 40, 10, 8}, {159, 52, 9, 7}}, 0},
      {"a long stroke beside it", 80, 84, 156, {{158, 40, 10, 8}, {157, 50, 18, 3}}, 0},
      {"too far below", 80, 84, 156, {{176, 40, 10, 8}}, 0},
      {"too big", 80, 84, 156, {{158, 40, 16, 8}}, 0},
      {"wider than high", 80, 84, 156, {{158, 38, 8, 12}}, 0},
      {"off the clef's columns", 80, 84, 156, {{158, 64, 10, 8}}, 0},
      {"under an F clef", 81, 98, 132, {{134, 40, 10, 8}}, 0},
  };
  for (const auto& c : cases) {
    // Clears the ink of the previous case, which would otherwise lie beside this clef. The clefs
    // themselves pile up in the symbol store, each under a new index.
    fssatoms_tidyup();
    for (const Ink& k : c.ink) {
      shaperecord s = {k.top, k.left, k.h, k.w, nullptr, -1, 0};
      // The image needs its memory before the bits are set; setting all h * w of them makes the
      // piece a solid rectangle.
      getmemforimage(&s);
      bitstrea_set(s.image, 0, int64_t(k.h) * k.w);
      fssatoms_makefromlnhbss(k.top, k.left, k.h, k.w, s.image, -1, 0, -1, FSSATOMS_COMPONENT);
    }
    const int i = fxdszsym_storeclassification(30, c.top, 60, c.bottom, c.type, 100, 0);
    EXPECT_EQ(mocgcalc_octavemarkofclef(i), c.mark) << c.what;
  }
}

class GraphQueries : public VardenTest {};

TEST_F(GraphQueries, FlagsOnAStem) {
  struct {
    std::initializer_list<int> flags;  // joined in this order, the first closest
    // Flags add up, 2 + 1 = 3, but never past 4: 3 + 3 gives 4. The closest flag sets the
    // direction, so after the upward 71 the downward 61 and 62 do not count.
    int want;
  } rows[] = {{{62, 61}, 3}, {{63, 63}, 4}, {{64, 64}, 4}, {{71, 61, 62}, 1}, {{}, 0}};
  int stem = 0;
  for (const auto& r : rows) {
    mocgraph_addvertex(MOC_STEM, stem);
    // Indices start at 100 times the stem, so no two rows share a flag, and the rising weight
    // makes the first flag the closest.
    int k = 0, w = 100;
    for (int f : r.flags) {
      mocgraph_addvertex(f, 100 * stem + k);
      mocgraph_addedge(f, 100 * stem + k++, 11, MOC_STEM, stem, 1, w++);
    }
    EXPECT_EQ(mocgcalc_nofflagsonstem(stem), r.want) << stem;
    ++stem;
  }
}

TEST_F(GraphQueries, JointsOnlyAndTheCapsOfTheLists) {
  mocgraph_addvertex(MOC_NOTEHEAD, 0);
  mocgraph_addvertex(MOC_STEM, 0);
  mocgraph_addvertex(MOC_STEM, 1);
  mocgraph_addedge(MOC_NOTEHEAD, 0, 6, MOC_STEM, 0, 10, -1);  // an overlap is no stem
  EXPECT_EQ(mocgcalc_stemofhead(0, 1), -1);
  // The head has this one joint, yet only one value of the second argument finds the stem.
  mocgraph_addedge(MOC_NOTEHEAD, 0, 6, MOC_STEM, 1, 10, 300);
  EXPECT_EQ(mocgcalc_stemofhead(0, 1), 1);
  EXPECT_EQ(mocgcalc_stemofhead(0, 0), -1);
  // A stem carrying 40 heads and a beam 60 stems give full lists, no more.
  for (int h = 1; h <= 40; ++h) {
    mocgraph_addvertex(MOC_NOTEHEAD, h);
    mocgraph_addedge(MOC_NOTEHEAD, h, 4, MOC_STEM, 0, 11, 200);
  }
  mocgraph_addvertex(MOC_BEAM, 0);
  for (int s = 2; s < 62; ++s) {
    mocgraph_addvertex(MOC_STEM, s);
    mocgraph_addedge(MOC_BEAM, 0, 11, MOC_STEM, s, 1, 200);
  }
  // The queries take no capacity, so the caller must provide the full size: 10 entries for the
  // heads or beams of a stem, 40 for the stems of a beam.
  int ten[10], forty[40];
  EXPECT_EQ(mocgcalc_headsofstem(0, ten), 10);
  EXPECT_EQ(mocgcalc_stemsofbeam(0, forty), 40);
  // The stems come in the order they were joined, starting at 2, so entry 39 is stem 2 + 39 = 41.
  EXPECT_EQ(forty[39], 41);
  EXPECT_EQ(mocgcalc_beamsofstem(5, ten), 1);
}

TEST_F(GraphQueries, OwnerOfADot) {
  mocgraph_addvertex(MOC_AUGDOT, 0);
  EXPECT_EQ(mocgcalc_audgowner(MOC_AUGDOT, 0).index, -1);
  mocgraph_addvertex(MOC_DOTOWNERREST, 3);
  mocgraph_addvertex(MOC_NOTEHEAD, 2);
  mocgraph_addvertex(MOC_SHARP, 1);
  mocgraph_addedge(MOC_AUGDOT, 0, 11, MOC_SHARP, 1, 11, 20);  // not an owner
  mocgraph_addedge(MOC_AUGDOT, 0, 11, MOC_NOTEHEAD, 2, 11, 500);
  mocgraph_addedge(MOC_AUGDOT, 0, 11, MOC_DOTOWNERREST, 3, 11, 400);
  // The sharp is closest at 20 but cannot own a dot. Among the possible owners the smaller weight
  // wins, 400 before 500, although the head was joined first.
  const MusicObjectIndex m = mocgcalc_audgowner(MOC_AUGDOT, 0);
  EXPECT_EQ(m.type, MOC_DOTOWNERREST);
  EXPECT_EQ(m.index, 3);
}

TEST_F(GraphQueries, TypesWithoutServicesAreAFailedCheck) {
  for (int type : {4, 8, 28, 31, 2000}) {
    EXPECT_TRUE(FailsCheck([type] { mocgcalc_comparablecost(type, 0); })) << type;
    EXPECT_TRUE(FailsCheck([type] { mocgcalc_removeobject(type, 0); })) << type;
  }
  const int s = fxdszsym_storeclassification(10, 20, 30, 50, 1500, 77, 35);  // any code in 32-1999
  // Types in the symbol range go to the symbol store, so the cost is the 77 stored with the
  // record.
  EXPECT_EQ(mocgcalc_comparablecost(1500, s), 77);
  geometry_point p{};
  mocgcalc_positionofobject(1500, s, &p);
  EXPECT_EQ(p.row, 35);
  // The column is the middle of the box, halfway from 10 to 30.
  EXPECT_EQ(p.column, 20);
}

}  // namespace

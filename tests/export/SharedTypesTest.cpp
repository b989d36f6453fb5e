// The export's error type, owned strings and owning lists.
#include <gtest/gtest.h>

#include <cstring>

#include "document/NiffWriterError.h"
#include "export/NiffString.h"
#include "export/SimpleLinkedList.h"

namespace {

char16_t* NewText(const char16_t* text) {
  size_t n = std::char_traits<char16_t>::length(text);
  char16_t* copy = new char16_t[n + 1];
  std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
  return copy;
}

// Records its destruction, so the tests see which objects a list freed.
struct Tracked {
  Tracked(int id, std::string* log) : id(id), log(log) {}
  ~Tracked() { *log += std::to_string(id); }
  int id;
  std::string* log;
};

}  // namespace

TEST(NiffWriterError, AssertThrowsOnlyOnFalse) {
  EXPECT_NO_THROW(NIFF_ASSERT(true, CNiffWriterError(1, 4), "fine"));
  try {
    NIFF_ASSERT(1 + 1 == 3, CNiffWriterError(1, 4), "tuplet ratio is zero");
    FAIL() << "no error";
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetClass(), ErrorNiffWriter_Class_Item);
    EXPECT_EQ(e.GetReason(), ErrorNiffWriter_Reason_ZeroTuplet);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e.GetIndication().Get(i), 0);
  }
  // A program that catches only std::exception still reports it.
  EXPECT_THROW(NIFF_ASSERT(false, NiffConsistencyError(), "check"), std::exception);
}

TEST(NiffString, ComparesTextsExactly) {
  struct Case {
    const char16_t* a;
    int32_t offsetA;
    const char16_t* b;
    int32_t offsetB;
    bool equal;
  } cases[] = {
      {u"Flute", 0, u"Flute", 12, true},  // offsets do not count
      {u"Flute", 0, u"flute", 0, false},  // case does
      {u"Flute", 0, u"Flutes", 0, false},
      {u"", 0, nullptr, 0, true},
  };
  for (const Case& c : cases) {
    CNiffString a(c.a ? NewText(c.a) : nullptr, c.offsetA);
    CNiffString b(c.b ? NewText(c.b) : nullptr, c.offsetB);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a != b, !c.equal);
  }
}

TEST(NiffString, CopiesOwnTheirText) {
  CNiffString copy;
  {
    CNiffString first(NewText(u"Oboe"), 7);
    CNiffString made(first.CreateCopy());
    EXPECT_NE(made.GetText(), first.GetText());
    EXPECT_EQ(made.GetOffset(), 7);
    copy = made;
  }  // both originals freed here
  EXPECT_EQ(std::u16string(copy.GetText()), u"Oboe");

  char16_t* handed = copy.GetTextPtr();
  copy.Forget();  // a new owner takes the array
  EXPECT_EQ(copy.GetText(), nullptr);
  delete[] handed;
}

TEST(SimpleLinkedList, OwnsAndUnlinksEntries) {
  std::string freed;
  {
    CSimpleLinkedList<Tracked, CTMLyricListDebugger> list;
    EXPECT_TRUE(list.IsEmpty());
    auto* e1 = list.Add(new Tracked(1, &freed));
    auto* e2 = list.Add(new Tracked(2, &freed));
    auto* e3 = list.Add(new Tracked(3, &freed));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(e1->GetNext(), e2);
    EXPECT_EQ(e3->GetPrevious(), e2);

    delete e2;  // from the middle: the neighbours join up
    EXPECT_EQ(freed, "2");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(e1->GetNext(), e3);
    EXPECT_EQ(e3->GetPrevious(), e1);

    delete e1;  // the first: the list starts at the next
    EXPECT_EQ(list.GetFirst(), e3);
    EXPECT_EQ(e3->GetPrevious(), nullptr);
    EXPECT_EQ(list.GetCount(), 1);

    list.Add(new Tracked(4, &freed));
    list.Delete();
    EXPECT_EQ(freed, "2134");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    list.Add(new Tracked(5, &freed));
  }  // the destructor frees what is left
  EXPECT_EQ(freed, "21345");
}

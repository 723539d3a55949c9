// What every master-data list does with more records than fit: one screenful at a time, the
// scroll bar and its thumb, a larger window showing more, and typing that finds by the order's
// field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "master/browsefixbe.h"
#include "master/browsefremd.h"
#include "master/browselohn.h"
#include "master/updtexte.h"
#include "tests/master/master_fixture.h"

namespace razazo {
namespace {

struct ListCase {
  const char* menu;
  const WindowLayout& (*layout)();
  const RecordLayout& (*file)();
  const char* key_field;  // what the list is ordered by and typing finds
  const char* shown_field;
  size_t shown_column;
  int list;
};

const WindowLayout& Lohn() { return brims009(); }
const WindowLayout& Fixbe() { return brims012(); }
const WindowLayout& Fremd() { return brims007(); }
const WindowLayout& Texte() { return brims032(); }

class ListsTest : public MasterTest {};

TEST_F(ListsTest, ManyRecordsScrollByPageAndThumbAndALargerWindowShowsMore) {
  const ListCase cases[] = {
      {"Lohnkosten", Lohn, LohnLayout, "LOID", "LBEZ", 0, kWageList},
      {"Fixkosten", Fixbe, FixbeLayout, "FIID", "FBETR", 0, kFixedList},
      {"Fremdleistungen", Fremd, FremdLayout, "FRID", "KBEZ", 0, kServiceList},
      {"Standard-Texte", Texte, TextLayout, "TXTKAT", "TXTBEZ", 0, kTextList},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.menu);
    // 40 records whose key values run from "A00" to "Z39" (letters in steps), written in
    // reverse order, so that the list's order is not the order of adding.
    std::vector<FieldValues> records;
    for (int i = 39; i >= 0; --i) {
      std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      std::string key = std::string(1, static_cast<char>('A' + i * 26 / 40)) + n;
      records.push_back({{c.key_field, key}, {c.shown_field, "Satz " + n}});
    }
    Seed(c.file(), records);
    Window* list = OpenFromMenu(c.menu, c.layout());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> shown = Column(*list, c.list, c.shown_column);
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), 40u);
    EXPECT_EQ(shown.front(), "Satz 00");
    const size_t page = shown.size();

    ASSERT_EQ(driver().Scroll(c.list, kEventScrollBottom), "");
    driver().Settle();
    EXPECT_EQ(Column(*list, c.list, c.shown_column).back(), "Satz 39");
    ASSERT_EQ(driver().DragThumb(c.list, 0), "");
    driver().Settle();
    EXPECT_EQ(Column(*list, c.list, c.shown_column).front(), "Satz 00");
    ASSERT_EQ(driver().DragThumb(c.list, 100), "");
    driver().Settle();
    EXPECT_EQ(Column(*list, c.list, c.shown_column).back(), "Satz 39");

    // Typing a letter goes to the first record whose key begins with it.
    ASSERT_EQ(driver().DragThumb(c.list, 0), "");
    driver().Settle();
    ASSERT_EQ(driver().Key('N' + kKeyShift, c.list), "");
    driver().Settle();
    const int row = list->Choice(c.list);
    ASSERT_GE(row, 1);
    EXPECT_EQ(list->control(c.list).rows[static_cast<size_t>(row - 1)][c.shown_column], "Satz 20");

    list->UserResize({0, 0, list->size().width + 100, list->size().height + 100});
    driver().Settle();
    EXPECT_EQ(Column(*list, c.list, c.shown_column).size(), page + 10);
    Use(*list);
    Press(7);  // every list closes with control 7
    EXPECT_EQ(FindWindow(c.layout()), nullptr);
  }
}

}  // namespace
}  // namespace razazo

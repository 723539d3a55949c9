// The popup menu: item names, and items that mimic the buttons of their window.
#include "framework/window/popup_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

// The cases run in order, so each expected name depends on those before it. A repeated text gets a
// number after its name, and "&" and non-ASCII letters are dropped. A leading "~" marks the item
// disabled and a leading "+" marks it checked, as the FindItem checks below show.
TEST(PopupMenuTest, ItemNamesAreMadeFromTheirTextAndStayUnique) {
  PopupMenu menu;
  menu.InitPopup();
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"&Neu", "Neu"},    {"&Neu", "Neu1"},    {"&Ändern", "ndern"},     {"&Löschen", "Lschen"},
      {"-", "Separator"}, {"-", "Separator1"}, {"~Ab&frage", "Abfrage"}, {"+Liste_2", "Liste_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(menu.AppendItem(c.text), c.name) << c.text;
  EXPECT_EQ(menu.ItemCount(), 8u);
  EXPECT_EQ(menu.FindItem("Abfrage")->DISABLED, 1);
  EXPECT_EQ(menu.FindItem("Abfrage")->TEXT, "Ab&frage");
  EXPECT_EQ(menu.FindItem("Liste_2")->CHECK, 1);
  // A separator takes no state.
  menu.SetItemEnabled("Separator", false);
  menu.SetItemChecked("Separator", true);
  EXPECT_EQ(menu.FindItem("Separator")->DISABLED, 0);
  EXPECT_EQ(menu.FindItem("Separator")->CHECK, 0);
  // Removing one item of the eight leaves seven.
  menu.RemoveItem("Neu1");
  EXPECT_EQ(menu.ItemCount(), 7u);
}

// 1 a button with a text, 2 one without, 3 a plain button.
WindowLayout BuildButtons() {
  WindowLayout l;
  l.name = "test$knoepfe";
  l.title = "Knöpfe";
  l.controls = {Control(kControlButton, "&Ändern"), Control(kControlButton, ""),
                Control(kControlButton, "Schließen")};
  return l;
}
const LayoutDeclaration knoepfe(BuildButtons);

TEST(PopupMenuTest, MimickingItemsFollowTheirButtonsAndPressThem) {
  TestDriver driver;
  std::string menu_text, again, chosen;
  int accepted = 0;
  driver.Start([&] {
    Window& w = Window::Open(knoepfe());
    PopupMenu menu;
    menu.InitPopup();
    menu.AppendMirrorItem("&Ändern", "!&Ändern", 1);
    menu.AppendMirrorItem("&Drucken", "!&Drucken", 2);
    menu.AppendItem("-");
    menu.AppendEventItem("&Schließen", kEventAccepted, 3);
    // The menu string is built while button 2 is disabled, which marks its item with "~". After
    // that, button 1 is disabled instead, so the mark moves to the first item.
    w.Disable(2);
    menu_text = menu.BuildMenuString(w);
    w.Enable(2);
    w.Disable(1);
    again = menu.BuildMenuString(w);
    w.Enable(1);
    // AskPopup blocks this thread until the driver answers. Like item names, the returned name
    // drops the non-ASCII letter.
    chosen = menu.AskPopup(w);
    // The event item posts kEventAccepted with its field, 3, and closing the window on it ends
    // this loop.
    while (w.WaitEvent())
      if (w.Event() == kEventAccepted) {
        accepted = w.Field();
        w.Close();
      }
  });
  // The button's own text; without one, the mimic text without its "!".
  EXPECT_EQ(menu_text, "&Ändern|~&Drucken|-|&Schließen");
  EXPECT_EQ(again, "~&Ändern|&Drucken|-|&Schließen");
  // Only one popup request may be waiting here, because AnswerPopup answers that single request.
  ASSERT_EQ(WindowSystem::Get().WaitingRequests().size(), 1u);
  // The separator is not counted: item 3 is "&Schließen".
  ASSERT_EQ(driver.AnswerPopup(3), "");
  EXPECT_EQ(chosen, "Schlieen");
  EXPECT_EQ(accepted, 3);
}

TEST(PopupMenuTest, ChoosingNothingPostsNothing) {
  TestDriver driver;
  std::string chosen = "-";
  int accepted = 0;
  driver.Start([&] {
    Window& w = Window::Open(knoepfe());
    PopupMenu menu;
    menu.InitPopup();
    menu.AppendMirrorItem("&Ändern", "!&Ändern", 1);
    chosen = menu.AskPopup(w);
    // The posted close ends the wait loop. Any accepted event the popup had posted would be
    // counted before it.
    w.Post(kEventCloseWindow);
    while (w.WaitEvent())
      if (w.Event() == kEventAccepted) ++accepted;
  });
  // Answering 0 chooses no item, so AskPopup returns an empty name.
  ASSERT_EQ(driver.AnswerPopup(0), "");
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(accepted, 0);
}

}  // namespace
}  // namespace razazo

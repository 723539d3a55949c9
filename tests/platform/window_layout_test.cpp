// Layout declarations: a control or menu item named by the code's constant must sit where that
// constant says, or the layout is refused before any window shows it.
#include "platform/window_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace razazo {
namespace {

// A control's constant is its 1-based place among the declared controls, so kOrderOk names the
// third control.
enum OrderFormControl : int { kOrderName = 2, kOrderOk = 3 };
// Menu items count down from -1 in declaration order, so kOrderQuit names the third item.
enum OrderFormMenu : int { kOrderFileMenu = -1, kOrderNew = -2, kOrderQuit = -3 };

// A form whose names all match their places: prompt, entry, OK; a file menu with two items.
WindowLayout GoodLayout() {
  WindowLayout l;
  l.name = "test$checked";
  l.title = "Auftrag";
  l.controls = {
      Control(kControlPrompt, "&Name"),
      Control(kControlEntry).Id(kOrderName).Picture("s20"),
      Control(kControlButton, "OK").Id(kOrderOk),
  };
  // The submenu comes first because an item may only name as parent a submenu declared before it.
  l.menu = {
      Menu("&Datei").Id(kOrderFileMenu).Submenu(),
      Menu("Neu").Id(kOrderNew).In(kOrderFileMenu).Starts("Neuauftrag"),
      Menu("Beenden").Id(kOrderQuit).In(kOrderFileMenu).Does(StandardAction::kClose),
  };
  return l;
}

// Each case changes a fresh copy of the good layout; CheckLayout must return normally when refusal
// is empty and otherwise throw std::logic_error with exactly that message.
TEST(CheckLayout, RefusesNamesThatDoNotMatchTheirPlaces) {
  struct Case {
    const char* what;
    std::function<void(WindowLayout&)> change;
    std::string refusal;  // "" = accepted
  };
  const Case cases[] = {
      {"every name in its place", [](WindowLayout&) {}, ""},
      {"a control inserted before the named ones",
       [](WindowLayout& l) {
         // The insertion moves the entry named 2 to the third place.
         l.controls.insert(l.controls.begin(), Control(kControlString, "Neu"));
       },
       "layout test$checked: the control named 2 is declared as control 3"},
      {"the OK button named by the entry's constant",
       [](WindowLayout& l) { l.controls[2].Id(kOrderName); },
       "layout test$checked: the control named 2 is declared as control 3"},
      {"a menu item named by another's constant", [](WindowLayout& l) { l.menu[2].Id(kOrderNew); },
       "layout test$checked: the menu item named -2 is declared as item -3"},
      {"a menu item whose parent is no submenu", [](WindowLayout& l) { l.menu[2].In(kOrderNew); },
       "layout test$checked: menu item -3 names parent -2, which is no submenu declared before it"},
      {"a menu item whose parent comes after it",
       [](WindowLayout& l) {
         // Extras becomes item -4, declared after item -2, which then names it as parent.
         l.menu.push_back(Menu("&Extras").Submenu());
         l.menu[1].In(-4);
       },
       "layout test$checked: menu item -2 names parent -4, which is no submenu declared before it"},
      {"a submenu that starts a procedure", [](WindowLayout& l) { l.menu[0].Starts("Neuauftrag"); },
       "layout test$checked: menu item -1 starts Neuauftrag but is a submenu or carries a "
       "standard action"},
      {"an item that starts a procedure and carries a standard action",
       [](WindowLayout& l) { l.menu[2].Starts("Neuauftrag"); },
       "layout test$checked: menu item -3 starts Neuauftrag but is a submenu or carries a "
       "standard action"},
      {"a control inside a control the layout does not have",
       [](WindowLayout& l) { l.controls[1].Parent(7); },
       "layout test$checked: control 2 names parent 7, which is no other control of the layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowLayout l = GoodLayout();
    c.change(l);
    std::string refusal;
    try {
      CheckLayout(l);
    } catch (const std::logic_error& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, c.refusal);
  }
}

WindowLayout BuildDeclared() {
  WindowLayout l = GoodLayout();
  l.name = "test$declared";
  return l;
}
// declared() yields the built layout, and the name lookup must return that same object.
const LayoutDeclaration declared(BuildDeclared);

TEST(CheckLayout, ADeclaredLayoutIsCheckedAndFoundByName) {
  EXPECT_EQ(FindWindowLayout("test$declared"), &declared());
  // kOrderOk - 1 converts the 1-based control number 3 into the vector index 2 of the OK button.
  EXPECT_EQ(declared().controls[kOrderOk - 1].text, "OK");
  EXPECT_EQ(FindWindowLayout("test$nowhere"), nullptr);
}

}  // namespace
}  // namespace razazo

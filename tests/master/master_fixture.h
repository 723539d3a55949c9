#pragma once
// The master-data windows end to end: the frame's menu opens a list on the program's real
// start-up and real data files, and the list calls its real form.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/main_frame.h"
#include "platform/window.h"
#include "tests/support/program_fixture.h"

namespace razazo {

class MasterTest : public ProgramTest {
 protected:
  // The frame (started once), then the menu item; the list window it opened, or nullptr.
  Window* OpenFromMenu(std::string_view item, const WindowLayout& layout) {
    if (!FindWindow(brims001())) {
      if (StartProcedure("Main") != "") return nullptr;
    }
    if (driver().UseWindow("Razazo - Kalkulation QOR") != "") return nullptr;
    if (driver().ChooseMenu(item) != "") return nullptr;
    driver().Settle();
    Window* w = FindWindow(layout);
    if (w) Use(*w);
    return w;
  }
  // Where the driver's typing, keys and presses go.
  void Use(const Window& w) { ASSERT_EQ(driver().UseWindow(w.Title()), ""); }
  void Press(int control) {
    ASSERT_EQ(driver().Press(control), "");
    driver().Settle();
  }
  void Type(int control, std::string_view text) {
    ASSERT_EQ(driver().Type(control, text), "") << control;
  }
  // The form the list called, made the driver's target.
  Window* Form(const WindowLayout& layout) {
    Window* w = FindWindow(layout);
    if (w) Use(*w);
    return w;
  }
  // Column k (0-based) of every row the list shows.
  static std::vector<std::string> Column(const Window& w, int list, size_t k) {
    std::vector<std::string> out;
    for (const auto& row : w.control(list).rows) out.push_back(row.at(k));
    return out;
  }
  // The headers of a list's columns.
  static std::vector<std::string> Headers(const Window& w, int list) {
    std::vector<std::string> out;
    for (const ListColumn& c : ParseListFormat(w.GetProperty(list, kPropFormat).AsText()))
      out.push_back(c.header);
    return out;
  }
  void ChooseRow(Window& w, int list, int row) {
    ASSERT_EQ(w.UserChooseRow(list, row), "");
    driver().Settle();
  }
  // The last message shown, and answers it.
  std::string Answer(std::string_view button) {
    std::string title = driver().Messages().empty() ? "" : driver().Messages().back().request.title;
    EXPECT_EQ(driver().Answer(button), "");
    driver().Settle();
    return title;
  }
};

}  // namespace razazo

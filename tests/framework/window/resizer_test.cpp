// The window resizer on a small window of its own, resized through the headless driver as a
// user drags the window's edge.
#include "framework/window/resizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "framework/data/error_manager.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

// 1 sheet with two tabs (2, 3), the list on the second tab (4), a button in the lower right
// corner (5) and one at the top right (6), an entry (7) with its prompt (8).
enum TestControl { kSheet = 1, kTab1, kTab2, kList, kOk, kTop, kEntry, kPrompt };
const Rect kDesigned = {0, 0, 200, 100};

WindowLayout BuildLayout() {
  WindowLayout l;
  l.name = "test$resizer";
  l.title = "Größe";
  l.resizable = true;
  l.at = kDesigned;
  l.controls = {
      Control(kControlSheet).Id(kSheet).At({4, 4, 150, 80}),
      Control(kControlTab, "Eins").Id(kTab1).Parent(kSheet),
      Control(kControlTab, "Zwei").Id(kTab2).Parent(kSheet),
      Control(kControlList).Id(kList).At({10, 20, 130, 50}).Parent(kTab2).Format("80L~Name~"),
      Control(kControlButton, "OK").Id(kOk).At({160, 80, 36, 14}),
      Control(kControlButton, "Oben").Id(kTop).At({160, 4, 36, 14}),
      Control(kControlEntry).Id(kEntry).At({160, 40, 36, 10}).Picture("s10"),
      Control(kControlPrompt, "Name").Id(kPrompt).At({160, 30, 30, 8}),
  };
  return l;
}
const LayoutDeclaration layout(BuildLayout);

class ResizedWindow : public WindowController {
 public:
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    AddCloseButton(kOk, RequestCompleted);
    Window& w = OpenWindow(layout());
    resizer_.InitResizer(w, 2, 1, 0);
    resizer_.AUTOTRANSPARENT = 1;
    resizer_.SetParents();
    SetResizer(resizer_);
    return SeverityNone;
  }

 private:
  Resizer resizer_;
};

class ResizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.emplace("razazo-resizer-");
    GlobalErrors().Initialize();
    driver = std::make_unique<TestDriver>();
    driver->Start([] {
      ResizedWindow w;
      w.RunAsProcedure("Groesse");
    });
    driver->Settle();
    window = driver->FindWindow("Größe");
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    driver.reset();
    GlobalErrors().Shutdown();
    scratch.reset();
  }

  void Resize(int width, int height) {
    ASSERT_EQ(driver->Resize({0, 0, width, height}), "");
    driver->Settle();
  }
  Rect At(int control) const { return window->control(control).at; }

  std::optional<ScratchWorkDir> scratch;
  std::unique_ptr<TestDriver> driver;
  Window* window = nullptr;
};

void ExpectRect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.height, want.height) << what;
}

TEST_F(ResizerTest, ControlsFollowTheirRulesWhenTheWindowGrows) {
  struct Case {
    int control;
    Rect at;
    const char* what;
  };
  // 300 x 150: one and a half times the designed size.
  const Case larger[] = {
      {kSheet, {4, 4, 250, 130}, "sheet keeps its margins"},
      // Positioned by the sheet, not by its tab: same margins inside the sheet.
      {kList, {10, 20, 230, 100}, "list on the tab keeps its margins in the sheet"},
      {kOk, {260, 130, 36, 14}, "button keeps its distance to the lower right corner"},
      {kTop, {260, 4, 36, 14}, "button at the top right stays at the top"},
      {kEntry, {240, 40, 54, 10}, "entry scales across, keeps its height and top"},
  };
  Resize(300, 150);
  for (const Case& c : larger) ExpectRect(At(c.control), c.at, c.what);
  EXPECT_EQ(window->GetProperty(kPrompt, kPropTransparent).AsLong(), 1);

  // A ratio that is not a round number: 290 / 200 = 1.45, lengths truncated to whole units.
  Resize(290, 100);
  ExpectRect(At(kEntry), {232, 40, 52, 10}, "entry at 1.45");
  ExpectRect(At(kOk), {250, 80, 36, 14}, "button at 1.45");
}

TEST_F(ResizerTest, BackAtTheDesignedSizeEveryControlIsWhereItWasDesigned) {
  Rect designed[kPrompt + 1];
  for (int c = kSheet; c <= kPrompt; ++c) designed[c] = At(c);
  for (auto [w, h] : {std::pair{333, 177}, {251, 119}, {467, 301}}) Resize(w, h);
  Resize(kDesigned.width, kDesigned.height);
  for (int c = kSheet; c <= kPrompt; ++c) {
    if (c == kTab1 || c == kTab2) continue;
    ExpectRect(At(c), designed[c], "restored");
  }
}

TEST_F(ResizerTest, TheWindowCannotBeMadeSmallerThanDesigned) {
  Resize(300, 150);
  Resize(120, 60);
  EXPECT_EQ(window->size().width, kDesigned.width);
  EXPECT_EQ(window->size().height, kDesigned.height);
  ExpectRect(At(kOk), {160, 80, 36, 14}, "button back at its place");
  ExpectRect(At(kSheet), {4, 4, 150, 80}, "sheet back at its size");
}

TEST_F(ResizerTest, ASecondSizedEventWithTheSameSizeDoesNothing) {
  Resize(300, 150);
  // Something else moved the button meanwhile; an unchanged size leaves it there.
  window->SetProperty(kOk, kPropXPos, Value::Long(10));
  Resize(300, 150);
  EXPECT_EQ(At(kOk).x, 10);
  Resize(310, 150);
  EXPECT_EQ(At(kOk).x, 270);
}

}  // namespace
}  // namespace razazo

// File drop lists as a person uses them, through the headless driver: a small order form whose
// drop list and combo pick a rate of the framework tests' own rates file and copy it into the
// order.
#include "framework/window/file_drop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/file_manager.h"
#include "framework/data/relation_manager.h"
#include "platform/encoding.h"
#include "platform/view.h"
#include "tests/framework/support/test_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

// 1 prompt, 2 combo of the rates' kinds, 3 prompt, 4 the order's rate id, 5 the order's
// department, 6 drop list of the rates, 7 close.
enum DropControl { kCombo = 2, kRateId = 4, kDept = 5, kDropList = 6, kClose = 7 };

WindowLayout BuildOrderForm() {
  WindowLayout l;
  l.name = "test$auftragsform";
  l.title = "Auftrag";
  l.at = {0, 0, 300, 120};
  l.controls = {
      Control(kControlPrompt, "Art").At({4, 4, 40, 10}),
      Control(kControlCombo)
          .Id(kCombo)
          .Picture("s50")
          .At({50, 4, 120, 12})
          .Format("80L~Art~|40R~Satz~"),
      Control(kControlPrompt, "Satz").At({4, 20, 40, 10}),
      Control(kControlEntry).Id(kRateId).Picture("s15").At({50, 20, 60, 12}),
      Control(kControlEntry).Id(kDept).Picture("s50").At({50, 36, 120, 12}),
      Control(kControlDropList).Id(kDropList).Picture("s50").At({50, 52, 120, 12}),
      Control(kControlButton, " Ende").Id(kClose).At({200, 90, 60, 14}),
  };
  return l;
}
const LayoutDeclaration auftragsform(BuildOrderForm);

struct DropOptions {
  bool combo = false;  // the combo (control 2) is set up, else the drop list (control 6)
  uint8_t default_fill = 0;
};

// The form: a drop over the rates shows kind and rate and copies the rate's id and kind into
// the order's RATEID and DEPT.
class OrderForm : public WindowController {
 public:
  OrderForm(TestFiles& files, DropOptions options) : files_(files), options_(options) {}
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    if ((s = OpenFile(files_.rates.Relation())) != SeverityNone) return s;
    AddCloseButton(kClose, RequestCancelled);
    Window& w = OpenWindow(auftragsform());
    RecordBuffer& rate = files_.rates.Record();
    RecordBuffer& order = files_.orders.Record();
    w.Bind(kCombo, UseField(rate, "KIND"));
    w.Bind(kRateId, UseField(order, "RATEID"));
    w.Bind(kDept, UseField(order, "DEPT"));
    view_ = std::make_unique<View>(files_.rates.File());
    FileDrop& drop = options_.combo ? combo : list;
    if (options_.combo) {
      combo.InitCombo(ValueRef::FieldOf(rate, "KIND"), kCombo, 0, 1, 0, files_.errors, *this,
                      files_.rates.Relation(), *view_);
    } else {
      list.InitDrop(kDropList, *this, files_.rates.Relation(), *view_);
    }
    drop.DEFAULTFILL = options_.default_fill;
    drop.AddOrder(0);
    drop.AddDisplayField(ValueRef::FieldOf(rate, "KIND"), "s50");
    drop.AddDisplayField(ValueRef::FieldOf(rate, "RATE"), "n8.`2");
    drop.AddUpdateField(ValueRef::FieldOf(rate, "RATEID"), ValueRef::FieldOf(order, "RATEID"));
    drop.AddUpdateField(ValueRef::FieldOf(rate, "KIND"), ValueRef::FieldOf(order, "DEPT"));
    AddFileDrop(drop);
    ArmKeys();
    return SeverityNone;
  }

  FileDrop list;
  FileDropCombo combo;

 private:
  TestFiles& files_;
  DropOptions options_;
  std::unique_ptr<View> view_;
};

class FileDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.emplace("razazo-drop-");
    files.emplace();
    GlobalRequest = RequestNone;
    GlobalResponse = ResponseNone;
    AddRates({{"R1", "Druck", "12.50"}, {"R2", "Drucker", "30"}, {"R3", "Folie", "7.25"}});
  }
  void TearDown() override {
    driver.reset();
    files.reset();
    scratch.reset();
  }

  struct Rate {
    const char* id;
    const char* kind;
    const char* rate;
  };
  void AddRates(const std::vector<Rate>& rates) {
    RecordBuffer& r = files->rates.Record();
    ASSERT_EQ(files->rates.Relation().Open(), SeverityNone);
    for (const Rate& rate : rates) {
      r.Clear();
      r.SetText("RATEID", rate.id);
      r.SetText("KIND", rate.kind);
      r.Set("RATE", Value::Text(rate.rate));
      ASSERT_EQ(files->rates.Access().Insert(), SeverityNone);
    }
    files->rates.Relation().Close();
    r.Clear();
  }

  // Opens the form on an order whose RATEID and DEPT hold these values.
  void Open(DropOptions options, const std::string& rate_id = "", const std::string& dept = "") {
    files->rates.Record().Clear();
    RecordBuffer& order = files->orders.Record();
    order.Clear();
    order.SetText("RATEID", rate_id);
    order.SetText("DEPT", dept);
    driver = std::make_unique<TestDriver>();
    driver->Start([this, options] {
      OrderForm form(*files, options);
      form.Execute();
    });
    form = driver->FindWindow("Auftrag");
    ASSERT_NE(form, nullptr);
  }

  std::string Order(const char* field) {
    return Cp1252ToUtf8(Clip(files->orders.Record().GetText(field)));
  }
  long Caret(int which) { return static_cast<long>(form->GetProperty(kCombo, which).AsLong()); }

  std::optional<ScratchWorkDir> scratch;
  std::optional<TestFiles> files;
  std::unique_ptr<TestDriver> driver;
  Window* form = nullptr;
};

TEST_F(FileDropTest, OpeningSelectsTheEntryOfTheFormsValueOrLeavesTheFormAlone) {
  struct Case {
    const char* rate_id;  // the order's value when the form opens
    bool combo;
    uint8_t default_fill;
    int selected;
    const char* rate_id_after;
    const char* dept_after;
  };
  const Case cases[] = {
      {"R2", false, 0, 2, "R2", "Drucker"}, {"XX", false, 0, 0, "XX", "von Hand"},
      {"XX", false, 1, 1, "R1", "Druck"},   {"R3", true, 0, 3, "R3", "Folie"},
      {"XX", true, 0, 0, "XX", "von Hand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rate_id) + (c.combo ? " combo" : " list") + " fill " +
                 std::to_string(c.default_fill));
    Open({c.combo, c.default_fill}, c.rate_id, "von Hand");
    const int control = c.combo ? kCombo : kDropList;
    EXPECT_EQ(form->Choice(control), c.selected);
    ASSERT_EQ(form->control(control).rows.size(), 3u);
    EXPECT_EQ(form->control(control).rows[1], (std::vector<std::string>{"Drucker", "30,00"}));
    EXPECT_EQ(Order("RATEID"), c.rate_id_after);
    EXPECT_EQ(Order("DEPT"), c.dept_after);
    if (c.combo) {
      // No entry chosen: the combo does not show the last rate read.
      EXPECT_EQ(form->ShownText(kCombo), c.selected ? "Folie" : "");
    }
    ASSERT_EQ(driver->Press(kClose), "");
    driver.reset();
  }
}

TEST_F(FileDropTest, PickingAnEntryCopiesItsRecordIntoTheForm) {
  for (bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "combo" : "list");
    Open({combo, 0}, "XX", "von Hand");
    const int control = combo ? kCombo : kDropList;
    ASSERT_EQ(driver->ChooseRow(control, 3), "");
    EXPECT_EQ(Order("RATEID"), "R3");
    EXPECT_EQ(Order("DEPT"), "Folie");
    EXPECT_EQ(form->ShownText(kRateId), "R3");
    ASSERT_EQ(driver->ChooseRow(control, 1), "");
    EXPECT_EQ(Order("DEPT"), "Druck");
    if (combo) {
      EXPECT_EQ(form->ShownText(kCombo), "Druck");
    }
    ASSERT_EQ(driver->Press(kClose), "");
    driver.reset();
  }
}

TEST_F(FileDropTest, TypingCompletesToTheFirstEntryThatBeginsWithTheText) {
  Open({true, 0});
  ASSERT_EQ(driver->Focus(kCombo), "");
  struct Step {
    const char* typed;  // nullptr: Backspace
    const char* shown;
    long sel_start;
    long sel_end;
    const char* rate_id;
  };
  const Step steps[] = {
      {"D", "Druck", 2, 5, "R1"},
      {"Dr", "Druck", 3, 5, "R1"},
      {"Drucke", "Drucker", 7, 7, "R2"},
      // Backspace takes the last typed letter away and completes again.
      {nullptr, "Druck", 6, 5, "R1"},
      {"f", "Folie", 2, 5, "R3"},
      // Nothing typed is left to complete: the entry keeps what stands before the caret.
      {nullptr, "F", 2, 0, "R3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed ? s.typed : "Backspace");
    ASSERT_EQ(s.typed ? driver->TypeOnly(kCombo, s.typed) : driver->Key(kKeyBackspace, kCombo), "");
    EXPECT_EQ(form->ShownText(kCombo), s.shown);
    EXPECT_EQ(Caret(kPropSelStart), s.sel_start);
    EXPECT_EQ(Caret(kPropSelEnd), s.sel_end);
    EXPECT_EQ(Order("RATEID"), s.rate_id);
  }
  // The combo's field follows what stands in the entry.
  EXPECT_EQ(Clip(files->rates.Record().GetText("KIND")), "F");
}

TEST_F(FileDropTest, AValueMatchingNoEntryLeavesTheComboEmptyAndSelected) {
  Open({true, 0}, "R2");
  ASSERT_EQ(form->Choice(kCombo), 2);
  ASSERT_EQ(driver->Focus(kCombo), "");
  ASSERT_EQ(driver->Type(kCombo, "Lack"), "");
  EXPECT_EQ(form->ShownText(kCombo), "");
  EXPECT_EQ(Clip(files->rates.Record().GetText("KIND")), "");
  EXPECT_EQ(form->Choice(kCombo), 0);
  EXPECT_EQ(form->Focused(), kCombo);
  EXPECT_TRUE(driver->Messages().empty());
}

}  // namespace
}  // namespace razazo

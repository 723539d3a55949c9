// The calculation list end to end: opened from the frame's menu on the program's real start-up
// and real data files, its update form called by name. The calculation form is stood in for by
// a small form of the same name, so that the list's side of each request can be seen.
#include "calc/browsekalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "app/main_frame.h"
#include "app/procedures.h"
#include "framework/window/procedure.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

// Windows are found through the driver by these titles, so kFormTitle must stay equal to the title
// the form layout sets.
const char kFrameTitle[] = "Razazo - Kalkulation QOR";
const char kFormTitle[] = "Kalkulation (Ersatz)";

// The stand-in form: 2 description, 4 offer price, 5 OK, 6 cancel.
enum StandInControl { kFormName = 2, kFormPrice = 4, kFormOk = 5, kFormCancel = 6 };
// The enum numbers match the positions of the controls in this list counted from 1: prompt 1,
// entry 2, prompt 3, entry 4, then the two buttons 5 and 6. Inserting a control would shift every
// number after it.
WindowLayout BuildStandInForm() {
  WindowLayout l;
  l.name = "test$kalkersatz";
  l.title = kFormTitle;
  l.controls = {
      Control(kControlPrompt, "Beschreibung"),  Control(kControlEntry).Picture("s20"),
      Control(kControlPrompt, "Angebotspreis"), Control(kControlEntry).Picture("n12.`2"),
      Control(kControlButton, " ENDE"),         Control(kControlButton, "Abbruch"),
  };
  return l;
}
// standin_form is called as standin_form() wherever the layout is needed: to open the form and to
// look for it with FindWindow.
const LayoutDeclaration standin_form(BuildStandInForm);

// The requests the stand-in was called with, in order.
std::vector<int> g_requests;

class StandInUpdatekalk : public WindowController {
 public:
  // The order matters. The request is recorded right after the base Setup succeeds, before the
  // file opens and before PrepareRequest, so g_requests counts every call: cancelled changes and
  // deletes included.
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    g_requests.push_back(REQUEST);
    // PRIMARY, OKCONTROL and FIRSTFIELD are set only after the file opened, and before
    // PrepareRequest reads them.
    if ((s = OpenFile(KalkRelation())) != SeverityNone) return s;
    PRIMARY = &KalkRelation();
    OKCONTROL = kFormOk;
    FIRSTFIELD = kFormName;
    AddCloseButton(kFormCancel, RequestCancelled);
    // A delete is asked about and carried out here; the form does not open for it.
    if (PrepareRequest() != SeverityNone) return SeverityNotice;
    // The form binds the description and the offer price straight to the kalk record, so typing
    // into the form changes that record.
    Window& w = OpenWindow(standin_form());
    w.Bind(kFormName, UseField(KalkRecord(), "KALKBEZ"));
    w.Bind(kFormPrice, UseField(KalkRecord(), "KGESP"));
    w.Display();
    ArmKeys();
    return SeverityNone;
  }
};

// The program's procedures, with the stand-in as `Updatekalk`.
const std::vector<ProcedureEntry>& TableWithStandIn() {
  // The static table is built once, on the first call. It copies every entry except the one named
  // "Updatekalk" and then appends StandInUpdatekalk under that name, so a lookup by name finds
  // only the replacement.
  static const std::vector<ProcedureEntry> table = [] {
    std::vector<ProcedureEntry> t;
    for (const ProcedureEntry& p : ProcedureTable())
      if (p.name != "Updatekalk") t.push_back(p);
    t.push_back(Procedure<StandInUpdatekalk>("Updatekalk"));
    return t;
  }();
  return table;
}

// The defaults show in the list formatted: EST 500 as "500", EFL 12.5 as "12,500", SURP 50 as
// "50,00". Entries in `more` are appended after the defaults.
FieldValues Calculation(const std::string& name, const std::string& price,
                        const FieldValues& more = {}) {
  FieldValues v = {{"KALKBEZ", name}, {"EST", "500"}, {"EFL", "12.5"},  {"KSTP", "0.456"},
                   {"KGESP", price},  {"SURP", "50"}, {"ASKG", "0.125"}};
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

class BrowsekalkTest : public ProgramTest {
 protected:
  // g_requests is a global that outlives each test, so it is emptied here. The changed table is
  // registered after the base SetUp has run.
  void SetUp() override {
    ProgramTest::SetUp();
    g_requests.clear();
    RegisterProcedureTable(TableWithStandIn());
  }
  // Registering the program's own table again keeps the replacement form out of every later test
  // in the same binary.
  void TearDown() override {
    ProgramTest::TearDown();
    RegisterProcedureTable(ProcedureTable());
  }

  // The frame, then the menu item, as the user opens the list.
  void OpenFromMenu() {
    // Main is started only when no frame exists yet, so a second call opens a second list in the
    // same frame rather than a second frame.
    if (!FindWindow(brims001())) {
      ASSERT_EQ(StartProcedure("Main"), "");
    }
    ASSERT_EQ(driver().UseWindow(kFrameTitle), "");
    ASSERT_EQ(driver().ChooseMenu("Kalkulation ohne Auftrag"), "");
    driver().Settle();
    // `list` always points at the list this call opened; tests that hold two lists keep the older
    // one themselves.
    list = FindWindow(brims029());
    ASSERT_NE(list, nullptr);
    UseList();
  }
  // Where the driver's keys and typing go.
  void UseList() { ASSERT_EQ(driver().UseWindow("ÜBERSICHT  KALKULATIONEN"), ""); }
  // The assert makes a form that failed to open show up here instead of as a confusing UseWindow
  // error.
  void UseForm() {
    ASSERT_NE(FindWindow(standin_form()), nullptr);
    ASSERT_EQ(driver().UseWindow(kFormTitle), "");
  }

  // The descriptions the list shows, and the selected one.
  std::vector<std::string> Names() const { return Column(0); }
  // row.at(k) throws when a row has fewer cells than k + 1.
  std::vector<std::string> Column(size_t k) const {
    std::vector<std::string> out;
    for (const auto& row : list->control(kCalcList).rows) out.push_back(row.at(k));
    return out;
  }
  // Choice is 1-based. Anything outside 1 to the row count, such as an empty list, gives "<keine>"
  // instead of indexing past the rows.
  std::string Selected() const {
    int row = list->Choice(kCalcList);
    const auto& rows = list->control(kCalcList).rows;
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1][0] : "<keine>";
  }
  // Reads the kalk file itself, not the list, so it can be compared with what the list shows.
  std::vector<std::string> StoredNames() {
    std::vector<std::string> out;
    for (const RecordBuffer& r : Records(KalkLayout())) out.push_back(FieldText(r, "KALKBEZ"));
    return out;
  }
  // Settle lets the list finish the work the press started, such as calling the form or reloading,
  // before the caller checks anything.
  void Press(int control) {
    ASSERT_EQ(list->UserPress(control), "");
    driver().Settle();
  }

  Window* list = nullptr;
};

TEST_F(BrowsekalkTest, MenuOpensTheListWithEveryCalculationInItsColumns) {
  Seed(KalkLayout(), {Calculation("Werksangaben", "0"), Calculation("Schild A", "1234.5"),
                      Calculation("Schild B", "228")});
  ASSERT_EQ(StartProcedure("Main"), "");
  Window* frame = FindWindow(brims001());
  ASSERT_NE(frame, nullptr);
  int item = 0;
  // Menu items are numbered -1, -2 and so on, and the loop stops at the first missing one. If no
  // item calls Browsekalk, item stays 0 and the next assert fails.
  for (int i = -1; frame->MenuItem(i); --i)
    if (frame->MenuItem(i)->procedure == "Browsekalk") item = i;
  ASSERT_NE(item, 0);
  EXPECT_TRUE(frame->control(item).enabled);

  OpenFromMenu();
  EXPECT_EQ(list->Title(), "ÜBERSICHT  KALKULATIONEN ");
  // The list runs on a thread of its own, not the frame's.
  EXPECT_NE(list->thread(), frame->thread());
  // The factory-values record is a row like any other.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Werksangaben", "Schild A", "Schild B"}));
  // Row 1 is Schild A; 1234.5 shows as "1.234,50", with a point for thousands and a comma for
  // decimals.
  EXPECT_EQ(list->control(kCalcList).rows[1],
            (std::vector<std::string>{"Schild A", "500", "12,500", "0,456", "1.234,50", "50,00",
                                      "0,125"}));
  EXPECT_EQ(Selected(), "Werksangaben");
  // The headers are read back from the list's format property, the same text the list is drawn
  // from.
  std::vector<ListColumn> columns =
      ParseListFormat(list->GetProperty(kCalcList, kPropFormat).AsText());
  std::vector<std::string> headers;
  for (const ListColumn& c : columns) headers.push_back(c.header);
  EXPECT_EQ(headers, (std::vector<std::string>{"Beschreibung", "Etikett.-Stck", "E.-Fläche / Stck",
                                               "Angebotspreis / Stck (EUR)", "Angebotspreis (EUR)",
                                               "Preis Vitrana / EUR", "benötigte Menge in kg"}));
  struct Case {
    int control;
    const char* text;
  };
  const Case cases[] = {
      {kCalcListInsert, "Insert"},       {kCalcListChange, "DETAILS"},
      {kCalcListDelete, "Delete"},       {kCalcListTabLast, "letzte durchgeführte Kalkulation "},
      {kCalcListTabLoid, "KAL:Keyloid"}, {kCalcListTabFiid, "KAL:Keyfiid"},
      {kCalcListTabAuf, "KAL:Keyauf"},   {kCalcListTab5, "Tab 5"},
      {kCalcListClose, " Ende"},         {kCalcListHelp, "Help"},
  };
  // On failure, the control's number is printed with the mismatch.
  for (const Case& c : cases) EXPECT_EQ(list->ShownText(c.control), c.text) << c.control;
  EXPECT_EQ(list->control(kCalcListChange).icon, "WIZEDIT.ICO");
  EXPECT_EQ(list->control(kCalcListClose).icon, "TINEXITS.ICO");

  // "Help" shows the program's help and keeps the list.
  Press(kCalcListHelp);
  // Asserting first keeps back() from reading an empty list of actions.
  ASSERT_FALSE(driver().Actions().empty());
  EXPECT_EQ(driver().Actions().back(), StandardAction::kHelpContents);
  EXPECT_NE(FindWindow(brims029()), nullptr);

  // " Ende" closes the list and nothing else.
  Press(kCalcListClose);
  EXPECT_EQ(FindWindow(brims029()), nullptr);
  EXPECT_NE(FindWindow(brims001()), nullptr);
  // Neither Help nor " Ende" may call the form, so no request has been recorded.
  EXPECT_TRUE(g_requests.empty());
}

TEST_F(BrowsekalkTest, TabsSortByTheirKeyAndTypingFindsInThatOrder) {
  // Seeded with ID fields the form never fills, so that each order shows its own sequence.
  Seed(KalkLayout(),
       {Calculation("Eins", "1", {{"LOID", "C"}, {"FIID", "B"}, {"AUFID", "A"}, {"FRID", "C"}}),
        Calculation("Zwei", "2", {{"LOID", "A"}, {"FIID", "C"}, {"AUFID", "B"}, {"FRID", "A"}}),
        Calculation("Drei", "3", {{"LOID", "B"}, {"FIID", "A"}, {"AUFID", "C"}, {"FRID", "B"}})});
  OpenFromMenu();
  struct Case {
    int tab;
    std::vector<std::string> names;
  };
  // Worked for tab 2: LOID A is Zwei, B is Drei and C is Eins, which gives the expected order;
  // each row is checked the same way against its own field.
  const Case cases[] = {
      {2, {"Zwei", "Drei", "Eins"}},  // LOID
      {3, {"Drei", "Eins", "Zwei"}},  // FIID
      {4, {"Eins", "Zwei", "Drei"}},  // AUFID
      {5, {"Zwei", "Drei", "Eins"}},  // FRID
      {1, {"Zwei", "Drei", "Eins"}},  // FRID
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    ASSERT_EQ(driver().ChooseTab(kCalcListSheet, c.tab), "");
    driver().Settle();
    EXPECT_EQ(Names(), c.names);
  }
  // On the third tab a typed letter goes by FIID.
  ASSERT_EQ(driver().ChooseTab(kCalcListSheet, 3), "");
  driver().Settle();
  // C shifted types an upper-case C. On the FIID tab that locates FIID "C", which is Zwei.
  ASSERT_EQ(driver().Key('C' + kKeyShift, kCalcList), "");
  driver().Settle();
  EXPECT_EQ(Selected(), "Zwei");
}

// With every ID blank, no key separates the records, and each tab shows them in the order they
// were seeded.
TEST_F(BrowsekalkTest, SameCalculationsOnEveryTabWhileTheIdsAreBlank) {
  Seed(KalkLayout(), {Calculation("Werksangaben", "0"), Calculation("Schild A", "1"),
                      Calculation("Schild B", "2")});
  OpenFromMenu();
  const std::vector<std::string> all = {"Werksangaben", "Schild A", "Schild B"};
  for (int tab : {2, 3, 4, 5, 1}) {
    SCOPED_TRACE(tab);
    ASSERT_EQ(driver().ChooseTab(kCalcListSheet, tab), "");
    driver().Settle();
    EXPECT_EQ(Names(), all);
  }
}

TEST_F(BrowsekalkTest, ButtonsAndKeysCallTheFormAndTheListReloadsAroundTheResult) {
  Seed(KalkLayout(), {Calculation("Werksangaben", "0"), Calculation("Schild A", "1"),
                      Calculation("Schild B", "2")});
  OpenFromMenu();

  // Insert: the form gets request 1 on a cleared record; the new calculation is selected.
  Press(kCalcListInsert);
  UseForm();
  // After UseForm, Target() is the form. An empty description shows that insert starts from a
  // cleared record.
  EXPECT_EQ(driver().Target()->ShownText(kFormName), "");
  ASSERT_EQ(driver().Type(kFormName, "Schild C"), "");
  // The price is typed with a decimal comma, and the list later shows it as "99,50".
  ASSERT_EQ(driver().Type(kFormPrice, "99,5"), "");
  ASSERT_EQ(driver().Press(kFormOk), "");
  driver().Settle();
  EXPECT_EQ(g_requests, (std::vector<int>{1}));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Werksangaben", "Schild A", "Schild B", "Schild C"}));
  EXPECT_EQ(Selected(), "Schild C");
  EXPECT_EQ(Column(4).back(), "99,50");

  // DETAILS (and Ctrl+Enter) change the selected calculation with request 2.
  ASSERT_EQ(list->UserChooseRow(kCalcList, 2), "");
  driver().Settle();
  Press(kCalcListChange);
  UseForm();
  EXPECT_EQ(driver().Target()->ShownText(kFormName), "Schild A");
  ASSERT_EQ(driver().Type(kFormName, "Schild A2"), "");
  ASSERT_EQ(driver().Press(kFormOk), "");
  driver().Settle();
  EXPECT_EQ(g_requests, (std::vector<int>{1, 2}));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Werksangaben", "Schild A2", "Schild B", "Schild C"}));
  EXPECT_EQ(Selected(), "Schild A2");

  UseList();
  ASSERT_EQ(driver().Key(kKeyCtrlEnter, kCalcList), "");
  driver().Settle();
  UseForm();
  ASSERT_EQ(driver().Press(kFormCancel), "");
  driver().Settle();
  // The cancelled call still appears as a 2, because Setup records the request before anything can
  // cancel it.
  EXPECT_EQ(g_requests, (std::vector<int>{1, 2, 2}));

  // Delete asks first; No keeps the record, Yes removes it and the next one is selected.
  Press(kCalcListDelete);
  ASSERT_FALSE(driver().Messages().empty());
  EXPECT_EQ(driver().Messages().back().request.title, "Confirm Delete");
  ASSERT_EQ(driver().Answer("Nein"), "");
  driver().Settle();
  EXPECT_EQ(StoredNames().size(), 4u);
  UseList();
  ASSERT_EQ(driver().Key(kKeyDelete, kCalcList), "");
  driver().Settle();
  EXPECT_EQ(driver().Messages().back().request.title, "Confirm Delete");
  ASSERT_EQ(driver().Answer("Ja"), "");
  driver().Settle();
  EXPECT_EQ(g_requests, (std::vector<int>{1, 2, 2, 3, 3}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Werksangaben", "Schild B", "Schild C"}));
  EXPECT_EQ(Names(), StoredNames());
  // Schild A2 was in row 2, so after it is removed Schild B moves into that row and is selected.
  EXPECT_EQ(Selected(), "Schild B");
}

// With no rows there is nothing to change or delete, so those two buttons are disabled; the first
// insert enables them again.
TEST_F(BrowsekalkTest, EmptyFileShowsAnEmptyListAndInsertStillWorks) {
  OpenFromMenu();
  EXPECT_TRUE(list->control(kCalcList).rows.empty());
  EXPECT_FALSE(list->control(kCalcListChange).enabled);
  EXPECT_FALSE(list->control(kCalcListDelete).enabled);
  Press(kCalcListInsert);
  UseForm();
  ASSERT_EQ(driver().Type(kFormName, "Erste"), "");
  ASSERT_EQ(driver().Press(kFormOk), "");
  driver().Settle();
  EXPECT_EQ(g_requests, (std::vector<int>{1}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Erste"}));
  EXPECT_TRUE(list->control(kCalcListChange).enabled);
}

TEST_F(BrowsekalkTest, TwoListsSideBySideScrollOnTheirOwn) {
  std::vector<FieldValues> records;
  for (int i = 1; i <= 30; ++i)
    records.push_back(Calculation((i < 10 ? "K0" : "K") + std::to_string(i), std::to_string(i)));
  Seed(KalkLayout(), records);
  OpenFromMenu();
  Window* first = list;
  OpenFromMenu();
  ASSERT_EQ(CountWindows(brims029()), 2);
  Window* second = list;
  ASSERT_NE(first, second);
  EXPECT_NE(first->thread(), second->thread());
  // A list holds one screenful, not the file.
  const size_t page = first->control(kCalcList).rows.size();
  EXPECT_LT(page, 30u);
  EXPECT_EQ(second->control(kCalcList).rows.size(), page);

  // At this point `list` is still the second list, so Selected() reads that one.
  ASSERT_EQ(second->UserScroll(kCalcList, kEventScrollBottom), "");
  driver().Settle();
  EXPECT_EQ(Selected(), "K30");
  // Switching `list` to the first list shows that scrolling the second left the first at its
  // start.
  list = first;
  EXPECT_EQ(Selected(), "K01");
  EXPECT_EQ(Names().front(), "K01");

  // Closing one leaves the other working.
  ASSERT_EQ(second->UserPress(kCalcListClose), "");
  driver().Settle();
  ASSERT_EQ(CountWindows(brims029()), 1);
  // A page down on the remaining list must still work after the other one closed, and moves its
  // first row away from K01.
  ASSERT_EQ(first->UserScroll(kCalcList, kEventPageDown), "");
  driver().Settle();
  EXPECT_NE(Names().front(), "K01");
}

TEST_F(BrowsekalkTest, ALargerWindowShowsMoreCalculationsAndKeepsTheSelection) {
  std::vector<FieldValues> records;
  for (int i = 1; i <= 30; ++i)
    records.push_back(Calculation((i < 10 ? "K0" : "K") + std::to_string(i), std::to_string(i)));
  Seed(KalkLayout(), records);
  OpenFromMenu();
  // The designed rectangle of the list is kept to compare with after each resize.
  const Rect designed = list->control(kCalcList).at;
  const size_t page = Names().size();
  ASSERT_EQ(list->UserScroll(kCalcList, kEventScrollDown), "");
  driver().Settle();
  ASSERT_EQ(Selected(), "K02");

  // The window is 680 by 300, which is 100 more each way than the 580-wide design that the later
  // resize falls back to. The list grows by 100 and shows 10 more rows, so each row takes 10 units
  // of height.
  list->UserResize({0, 0, 680, 300});
  driver().Settle();
  const Rect larger = list->control(kCalcList).at;
  EXPECT_EQ(larger.x, designed.x);
  EXPECT_EQ(larger.width, designed.width + 100);
  EXPECT_EQ(larger.height, designed.height + 100);
  EXPECT_EQ(Names().size(), page + 10);
  EXPECT_EQ(Selected(), "K02");
  // " Ende" keeps its distance to the lower right corner.
  EXPECT_EQ(list->control(kCalcListClose).at.x, 444 + 100);
  EXPECT_EQ(list->control(kCalcListClose).at.y, 178 + 100);

  // Smaller than designed it does not get.
  list->UserResize({0, 0, 300, 100});
  driver().Settle();
  EXPECT_EQ(list->size().width, 580);
  EXPECT_EQ(list->control(kCalcList).at.height, designed.height);
  EXPECT_EQ(Names().size(), page);
  EXPECT_EQ(Selected(), "K02");
}

}  // namespace
}  // namespace razazo

// The browse list as a person uses it, through the headless driver: a small list window over a
// customer file of its own, whose update form is a procedure of the procedure table.
#include "framework/window/browse_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "framework/data/relation_manager.h"
#include "framework/window/locator.h"
#include "framework/window/procedure.h"
#include "framework/window/scroll_step.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/view.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

using namespace decl;

// Customers in groups: a key by name, one by group and name (a group's list can still be
// positioned by name) and one by group alone (nothing left to position on).
const RecordLayout& Customers() {
  // Key order here fixes the CustomerKey indexes below. KeyGruppe, at index 2, is also the key
  // SetUp passes to the group relation.
  static const RecordLayout layout(
      "kunde", "KUN",
      {{"NR", Long()}, {"NAME", String(20)}, {"BETRAG", Real()}, {"GRUPPE", String(4)}},
      {{"KeyNr", {"NR"}, true, true},
       {"KeyName", {"NAME"}},
       {"KeyGruppe", {"GRUPPE", "NAME"}},
       {"KeyNurGruppe", {"GRUPPE"}}});
  return layout;
}
// These values index Customers().keys() and are the first argument of FileManager::AddKey in
// SetUp, so they must follow the declaration order of the keys.
enum CustomerKey { kByNr = 0, kByName = 1, kByGroupAndName = 2, kByGroupOnly = 3 };

// The parent file of a group's list: SetUp links GRU:ID to KUN:GRUPPE, and tests choose a group by
// setting ID in its buffer.
const RecordLayout& Groups() {
  static const RecordLayout layout("gruppe", "GRU", {{"ID", String(4)}, {"BEZ", String(20)}},
                                   {{"KeyId", {"ID"}, true, true}});
  return layout;
}

// The list window: 1 list (5 rows), 2 "&Neu", 3 "&Ändern", 4 "&Löschen", 5 "&Auswahl",
// 6 " Ende"; the tabbed one puts the list on the second of two tabs (7 sheet, 8 and 9 tabs).
enum ListControl { kList = 1, kInsert, kChange, kDelete, kSelect, kClose, kSheet, kTab1, kTab2 };

// Both list windows come from one description. The tabbed one only reparents the list to the
// second tab and appends the sheet and its tabs, so ids 1 to 6 mean the same control in both.
WindowLayout BuildList(bool tabbed) {
  WindowLayout l;
  l.name = tabbed ? "test$kundenregister" : "test$kundenliste";
  l.title = "Kunden";
  l.at = {0, 0, 300, 120};
  ControlDecl list =
      Control(kControlList).Id(kList).At({4, 20, 200, 50}).Format("80L~Name~|50R~Betrag~");
  if (tabbed) list.Parent(kTab2);
  l.controls = {
      list,
      Control(kControlButton, "&Neu").Id(kInsert).At({210, 20, 60, 14}),
      Control(kControlButton, "&Ändern").Id(kChange).At({210, 36, 60, 14}),
      Control(kControlButton, "&Löschen").Id(kDelete).At({210, 52, 60, 14}),
      Control(kControlButton, "&Auswahl").Id(kSelect).At({210, 68, 60, 14}),
      Control(kControlButton, " Ende").Id(kClose).At({210, 90, 60, 14}),
  };
  if (tabbed) {
    l.controls.push_back(Control(kControlSheet).Id(kSheet).At({2, 2, 206, 80}));
    l.controls.push_back(Control(kControlTab, "Start").Id(kTab1).Parent(kSheet));
    l.controls.push_back(Control(kControlTab, "Liste").Id(kTab2).Parent(kSheet));
  }
  return l;
}
WindowLayout BuildPlainList() { return BuildList(false); }
WindowLayout BuildTabbedList() { return BuildList(true); }
// Setup calls these like functions, kundenliste() or kundenregister(), to get the window to open.
const LayoutDeclaration kundenliste(BuildPlainList);
const LayoutDeclaration kundenregister(BuildTabbedList);

// The update form: 2 name, 4 amount, 5 OK, 6 cancel.
WindowLayout BuildForm() {
  WindowLayout l;
  l.name = "test$kunde";
  l.title = "Kunde";
  l.controls = {
      Control(kControlPrompt, "Name"),   Control(kControlEntry).Picture("s20"),
      Control(kControlPrompt, "Betrag"), Control(kControlEntry).Picture("n10.`2"),
      Control(kControlButton, " ENDE"),  Control(kControlButton, "Abbruch"),
  };
  return l;
}
const LayoutDeclaration kundenform(BuildForm);

// How a test wants its list window.
struct ListOptions {
  int key = kByName;
  // Any nonzero value makes the list order use a StringStep initialised with these flags; with 0
  // the order is added without a step.
  uint8_t step_flags = 0;  // 0: no scroll step
  bool locator = true;
  // Restricts the list to the customers of the group now in the group buffer, through
  // AddParentRange.
  bool parent_range = false;
  bool tabbed = false;
  bool watch_group_name = false;  // a change of GRU:BEZ reloads the list
};

// The files every window of a test uses, as start-up would set them up.
struct Files {
  FileRegistry registry;
  RecordBuffer customer{Customers()};
  RecordBuffer group{Groups()};
  // Members are initialised in declaration order, so the buffers above already exist when the data
  // files are bound to them.
  DataFile customer_file{Customers(), customer};
  DataFile group_file{Groups(), group};
  FileManager customers;
  FileManager groups;
  RelationManager customer_relation;
  RelationManager group_relation;
  ListOptions options;
  // The last NR handed out. Add and CustomerForm::PrimeNewRecord both pre-increment it, so records
  // inserted through the form continue after the seeded ones, e.g. 31 after AddNumbered(30).
  int last_number = 0;
};
Files* g_files = nullptr;

// The update form for one customer, opened through the procedure table whenever the list asks for
// an insert, change or delete form.
class CustomerForm : public WindowController {
 public:
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    // Each step returns its severity at once if it is not SeverityNone, so nothing after a failed
    // open runs.
    if ((s = OpenFile(g_files->customer_relation)) != SeverityNone) return s;
    PRIMARY = &g_files->customer_relation;
    OKCONTROL = 5;
    FIRSTFIELD = 2;
    AddCloseButton(6, RequestCancelled);
    // A request that cannot be prepared ends Setup with SeverityNotice before any window is
    // opened.
    if (PrepareRequest() != SeverityNone) return SeverityNotice;
    Window& w = OpenWindow(kundenform());
    // The entries edit the shared customer buffer directly, which is how the list sees the typed
    // name and amount after OK.
    w.Bind(2, UseField(g_files->customer, "NAME"));
    w.Bind(4, UseField(g_files->customer, "BETRAG"));
    w.Display();
    ArmKeys();
    return SeverityNone;
  }
  // A new record gets the next free number before the form is filled, so KUN:KeyNr, whose key
  // entry carries extra flags, gets a fresh value.
  void PrimeNewRecord() override {
    g_files->customer.Set("NR", Value::Long(++g_files->last_number));
  }
};

class CustomerList : public WindowController {
 public:
  // The list window over the customer file, shaped by g_files->options, which Open sets before
  // starting the procedure.
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    if ((s = OpenFile(g_files->customer_relation)) != SeverityNone) return s;
    const ListOptions& o = g_files->options;
    RecordBuffer& rec = g_files->customer;
    // The view is kept in view_ so that it lives as long as the controller that the browse list
    // was set up with.
    view_ = std::make_unique<View>(g_files->customer_file);
    browse.Setup(kList, *this, g_files->customer_relation, *view_);
    AddCloseButton(kClose, RequestCancelled);
    OpenWindow(o.tabbed ? kundenregister() : kundenliste());
    // The step is initialised only when flags are set, and then its address is passed to
    // AddListOrder; otherwise the order gets nullptr.
    if (o.step_flags) step_.InitStringStep(o.step_flags, StepRuntimeTable);
    browse.AddListOrder(o.step_flags ? &step_ : nullptr, o.key);
    if (o.parent_range) browse.AddParentRange(g_files->customer_relation, g_files->group_relation);
    if (o.locator) {
      // The locator types into the order's free element, as the list windows set it up.
      locator.InitLocator(browse, 0, ValueRef::FieldOf(rec, browse.CurrentOrder().FREEELEMENT), 1);
      browse.SetLocator(locator);
    }
    // Watching GRU:BEZ reloads the list when that field changes, as
    // AChangedRangeOrWatchedFieldReloadsTheList shows.
    if (o.watch_group_name) browse.AddResetField(ValueRef::FieldOf(g_files->group, "BEZ"));
    browse.AddField(ValueRef::FieldOf(rec, "NAME"), "s20");
    browse.AddField(ValueRef::FieldOf(rec, "BETRAG"), "n10.`2");
    // NR and GRUPPE are added without a picture, so they are not among the two columns the list
    // shows.
    browse.AddHiddenField(ValueRef::FieldOf(rec, "NR"));
    browse.AddHiddenField(ValueRef::FieldOf(rec, "GRUPPE"));
    browse.INSERTCONTROL = kInsert;
    browse.CHANGECONTROL = kChange;
    browse.DELETECONTROL = kDelete;
    browse.SELECTCONTROL = kSelect;
    browse.ASKPROCEDURE = 1;
    ArmKeys();
    return SeverityNone;
  }
  // Every update request goes to the "Testkunde" procedure, i.e. CustomerForm; the first parameter
  // is not used.
  uint8_t CallUpdate(uint16_t, uint8_t request) override {
    return CallProcedure("Testkunde", static_cast<RequestCode>(request));
  }

  BrowseList browse;
  Locator locator;

 private:
  StringStep step_;
  std::unique_ptr<View> view_;
};

// Open starts "Testliste" and CallUpdate calls "Testkunde" by these names, so they must match.
const std::vector<ProcedureEntry>& Table() {
  static const std::vector<ProcedureEntry> table = {Procedure<CustomerList>("Testliste"),
                                                    Procedure<CustomerForm>("Testkunde")};
  return table;
}

class BrowseListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch directory is made first and removed last in TearDown, so it brackets everything
    // a test creates.
    scratch.emplace("razazo-browse-");
    GlobalErrors().Initialize();
    // Reset on every set-up because tests set GlobalRequest to SelectRecord and check
    // GlobalResponse, and both would otherwise carry over into the next test.
    GlobalRequest = RequestNone;
    GlobalResponse = ResponseNone;
    files = std::make_unique<Files>();
    g_files = files.get();
    Files& f = *files;
    f.customers.Initialize(f.customer_file, GlobalErrors(), &f.registry);
    f.customers.FILENAMETEXT = "kunde";
    // The indexes match CustomerKey, so options.key can be handed to AddListOrder unchanged.
    f.customers.AddKey(kByNr, "KUN:KeyNr");
    f.customers.AddKey(kByName, "KUN:KeyName");
    f.customers.AddKey(kByGroupAndName, "KUN:KeyGruppe");
    f.customers.AddKey(kByGroupOnly, "KUN:KeyNurGruppe");
    f.groups.Initialize(f.group_file, GlobalErrors(), &f.registry);
    f.groups.FILENAMETEXT = "gruppe";
    f.groups.AddKey(0, "GRU:KeyId");
    f.customer_relation.Initialize(f.customers, 1);
    f.group_relation.Initialize(f.groups, 1);
    // Group -> customer relation with restrict on update and delete, through KUN:KeyGruppe;
    // AddRelation on the customer side links it back to the group relation.
    f.group_relation.AddRelation(f.customer_relation, RuleRestrict, RuleRestrict,
                                 Customers().keys()[kByGroupAndName]);
    f.group_relation.AddLink("GRU:ID", "KUN:GRUPPE");
    f.customer_relation.AddRelation(f.group_relation);
    RegisterProcedureTable(Table());
    // The driver is made last and, in TearDown, destroyed first, so no window outlives the
    // managers it works on.
    driver = std::make_unique<TestDriver>();
  }
  // The order reverses SetUp: windows, relation managers, file managers, then g_files is cleared
  // before Files is destroyed, then the error manager, then the scratch directory.
  void TearDown() override {
    driver.reset();
    files->customer_relation.Shutdown();
    files->group_relation.Shutdown();
    files->customers.Shutdown();
    files->groups.Shutdown();
    g_files = nullptr;
    files.reset();
    GlobalErrors().Shutdown();
    scratch.reset();
  }

  // Stores customers (UTF-8 names) with amounts 1, 2, 3 ... in the given group.
  void Add(const std::vector<std::string>& names, const std::string& group = "A") {
    Files& f = *files;
    ASSERT_EQ(f.customer_relation.Open(), SeverityNone);
    for (const std::string& name : names) {
      f.customer.Clear();
      f.customer.Set("NR", Value::Long(++f.last_number));
      f.customer.SetText("NAME", Utf8ToCp1252(name));
      f.customer.SetReal("BETRAG", f.last_number);
      f.customer.SetText("GRUPPE", group);
      ASSERT_EQ(f.customers.Insert(), SeverityNone);
    }
    f.customer_relation.Close();
  }
  void AddNumbered(int count) {
    std::vector<std::string> names;
    // Zero padding makes name order match number order: "N09" sorts before "N10", while "N9" would
    // sort after it.
    for (int i = 1; i <= count; ++i) names.push_back((i < 10 ? "N0" : "N") + std::to_string(i));
    Add(names);
  }
  void AddGroups(const std::vector<std::string>& ids) {
    Files& f = *files;
    ASSERT_EQ(f.group_relation.Open(), SeverityNone);
    for (const std::string& id : ids) {
      // Only ID is set, so each group's BEZ starts empty.
      f.group.Clear();
      f.group.SetText("ID", id);
      ASSERT_EQ(f.groups.Insert(), SeverityNone);
    }
    f.group_relation.Close();
  }

  // Every stored customer as "name group amount", in number order.
  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    RecordBuffer r(Customers());
    DataFile file(Customers(), r);
    if (file.Open() != 0) return out;
    file.Set(kByNr);
    while (file.Next() == 0)
      out.push_back(Cp1252ToUtf8(Clip(r.GetText("NAME"))) + " " +
                    std::string(Clip(r.GetText("GRUPPE"))) + " " + r.Get("BETRAG").AsText());
    file.Close();
    return out;
  }

  void Open(ListOptions options = {}) {
    files->options = options;
    // Options are stored before the start because CustomerList::Setup reads them while the
    // procedure starts; a non-empty string from the driver is an error text and fails the test.
    ASSERT_EQ(driver->StartNamed("Testliste"), "");
    list = driver->FindWindow("Kunden");
    ASSERT_NE(list, nullptr);
  }

  // What the list shows: the names of its rows, and which row is selected.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    // An empty row counts as an empty name, so a blank row still takes its place in the result.
    for (const auto& row : list->control(kList).rows) out.push_back(row.empty() ? "" : row[0]);
    return out;
  }
  std::string Selected() const {
    int row = list->Choice(kList);
    const auto& rows = list->control(kList).rows;
    // Choice is 1-based; 0 or a row beyond the list gives "<keine>".
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1][0] : "<keine>";
  }
  int Thumb() const { return static_cast<int>(list->GetProperty(kList, kPropVScrollPos).AsLong()); }
  std::string BufferName() const { return Cp1252ToUtf8(Clip(files->customer.GetText("NAME"))); }

  void Scroll(int event) {
    ASSERT_EQ(list->UserScroll(kList, event), "");
    // Settle lets the driver handle what the scroll event set off before a test looks at the rows.
    driver->Settle();
  }
  void Drag(int percent) {
    // The thumb position is set as a percentage first, and the drag event then makes the list act
    // on it.
    list->SetProperty(kList, kPropVScrollPos, Value::Long(percent));
    Scroll(kEventScrollDrag);
  }
  void Type(char c) {
    // Lower-case letters become the upper-case key code, and upper-case ones add kKeyShift, so 'm'
    // sends 'M' and 'M' sends 'M' + kKeyShift; other characters pass through unchanged.
    int code = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (c >= 'A' && c <= 'Z') code += kKeyShift;
    ASSERT_EQ(driver->Key(code, kList), "");
  }
  // Fills the open form and presses OK.
  void FillForm(const std::string& name, const std::string& amount) {
    ASSERT_EQ(driver->Target()->Title(), "Kunde");
    if (!name.empty()) {
      ASSERT_EQ(driver->Type(2, name), "");
    }
    if (!amount.empty()) {
      ASSERT_EQ(driver->Type(4, amount), "");
    }
    ASSERT_EQ(driver->Press(5), "");
  }

  std::optional<ScratchWorkDir> scratch;
  std::unique_ptr<Files> files;
  std::unique_ptr<TestDriver> driver;
  Window* list = nullptr;
};

// Names in the same form as AddNumbered, e.g. Numbered(6) is N06 to N10, one page of the five-row
// list.
std::vector<std::string> Numbered(int first, int count = 5) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i)
    out.push_back((i < 10 ? "N0" : "N") + std::to_string(i));
  return out;
}

// Thirty records fill more than one page, so the list shows the first five rows, selects the first
// and loads it into the buffer.
TEST_F(BrowseListTest, ShowsOneScreenfulWithFormattedColumns) {
  AddNumbered(30);
  Open();
  EXPECT_EQ(Names(), Numbered(1));
  EXPECT_EQ(Selected(), "N01");
  EXPECT_EQ(list->control(kList).rows[1], (std::vector<std::string>{"N02", "2,00"}));
  EXPECT_EQ(BufferName(), "N01");
  EXPECT_TRUE(list->control(kChange).enabled);
  EXPECT_TRUE(list->control(kDelete).enabled);
  // The Select button only acts when the window was called to pick a record.
  EXPECT_FALSE(list->control(kSelect).enabled);
  EXPECT_EQ(list->GetProperty(kList, kPropVScroll).AsLong(), 1);
}

// Without a step the thumb shows only the position class: 0 on the first page, 100 at the last
// record, 50 anywhere between.
TEST_F(BrowseListTest, PagingUpAndDownAcrossTheEnds) {
  AddNumbered(30);
  Open();
  struct Step {
    int event;
    int first;  // number of the first row shown
    const char* selected;
    int thumb;  // -1: not checked
  } steps[] = {
      {kEventScrollUp, 1, "N01", 0},  // nothing above the first record
      {kEventScrollDown, 1, "N02", 50},
      {kEventScrollDown, 1, "N03", 50},
      {kEventScrollDown, 1, "N04", 50},
      {kEventScrollDown, 1, "N05", 50},
      {kEventScrollDown, 2, "N06", 50},  // the page shifts by a row
      {kEventPageDown, 7, "N11", 50},
      {kEventPageDown, 12, "N16", 50},
      {kEventScrollBottom, 26, "N30", 100},
      {kEventScrollDown, 26, "N30", 100},
      {kEventPageDown, 26, "N30", 100},
      {kEventScrollUp, 26, "N29", 50},
      {kEventScrollUp, 26, "N28", 50},
      {kEventPageUp, 21, "N23", 50},
      {kEventPageDown, 26, "N28", 50},
      // Page down at the end moves the selection to the last row without reading.
      {kEventPageDown, 26, "N30", 100},
      {kEventScrollTop, 1, "N01", 0},
      {kEventPageUp, 1, "N01", 0},
      {kEventScrollDown, 1, "N02", 50},
      {kEventPageUp, 1, "N01", 0},
  };
  // Each step starts from where the previous one left the list, so the table must stay in this
  // order.
  for (const Step& s : steps) {
    Scroll(s.event);
    SCOPED_TRACE(::testing::Message() << "event " << s.event << " to " << s.selected);
    EXPECT_EQ(Names(), Numbered(s.first));
    EXPECT_EQ(Selected(), s.selected);
    EXPECT_EQ(BufferName(), s.selected);
    EXPECT_EQ(Thumb(), s.thumb);
  }
}

struct UpdateCase {
  const char* what;
  int button;
  const char* name;    // typed into the form ("" leaves it)
  const char* amount;  // typed into the form
  const char* answer;  // for the delete question
  std::vector<std::string> rows;
  const char* selected;
};

TEST_F(BrowseListTest, ReloadAfterAnUpdateKeepsTheRecordOnItsRow) {
  // Every case starts with N06 to N10 shown and N08 selected on row 3, and expects the updated or
  // following record on row 3 afterwards. A rename of N08 to N20a, for example, shows N19 to N22
  // around it.
  const UpdateCase cases[] = {
      {"amount changed", kChange, "", "99", "", {"N06", "N07", "N08", "N09", "N10"}, "N08"},
      {"renamed further down",
       kChange,
       "N20a",
       "",
       "",
       {"N19", "N20", "N20a", "N21", "N22"},
       "N20a"},
      {"inserted", kInsert, "N09a", "1", "", {"N08", "N09", "N09a", "N10", "N11"}, "N09a"},
      {"deleted: topped up from below",
       kDelete,
       "",
       "",
       "Ja",
       {"N06", "N07", "N09", "N10", "N11"},
       "N09"},
      {"delete refused", kDelete, "", "", "Nein", {"N06", "N07", "N08", "N09", "N10"}, "N08"},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on fresh data.
    TearDown();
    SetUp();
    AddNumbered(30);
    Open();
    // From the first page with N01 selected, page down shows N06 to N10 with N06 selected, and two
    // rows down reach N08.
    Scroll(kEventPageDown);
    Scroll(kEventScrollDown);
    Scroll(kEventScrollDown);
    ASSERT_EQ(Names(), Numbered(6));
    ASSERT_EQ(Selected(), "N08");
    // The answer is queued before the press because the delete question is asked during it.
    if (*c.answer) driver->AnswerNext(c.answer);
    ASSERT_EQ(driver->Press(c.button), "");
    // A delete asks its question and opens no form.
    if (c.button != kDelete) FillForm(c.name, c.amount);
    EXPECT_EQ(Names(), c.rows);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(list->Choice(kList), 3);
    EXPECT_EQ(BufferName(), c.selected);
    if (c.button == kChange && !*c.name) {
      EXPECT_EQ(list->control(kList).rows[2][1], "99,00");
    }
    ASSERT_EQ(driver->Press(kClose), "");
  }
}

// Twelve records put N08 to N12 on the last page. Deleting N12 leaves eleven, so the page is
// refilled from above with N07 to N11 and N11 selected.
TEST_F(BrowseListTest, DeletingTheLastRecordTopsThePageUpFromAbove) {
  AddNumbered(12);
  Open();
  Scroll(kEventScrollBottom);
  ASSERT_EQ(Names(), Numbered(8));
  driver->AnswerNext("Ja");
  ASSERT_EQ(driver->Key(kKeyDelete, kList), "");
  EXPECT_EQ(Names(), Numbered(7));
  EXPECT_EQ(Selected(), "N11");
  EXPECT_EQ(Stored().size(), 11u);
}

TEST_F(BrowseListTest, AnEmptyListOffersOnlyInsert) {
  Open();
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(list->control(kChange).enabled);
  EXPECT_FALSE(list->control(kDelete).enabled);
  EXPECT_TRUE(list->control(kInsert).enabled);
  EXPECT_EQ(list->Choice(kList), 0);
  // Keys that need a row do nothing: no form, no question.
  for (int key : {int{kKeyDelete}, int{kKeyCtrlEnter}, int{kKeyMouseLeft2}, int{kKeyMouseRightUp},
                  int{'M'}}) {
    ASSERT_EQ(driver->Key(key, kList), "");
    EXPECT_EQ(driver->Titles(), std::vector<std::string>{"Kunden"}) << key;
  }
  ASSERT_EQ(driver->Key(kKeyInsert, kList), "");
  // The typed "12,5" is shown as "12,50" by the list's amount picture.
  FillForm("Neumann", "12,5");
  EXPECT_EQ(Names(), std::vector<std::string>{"Neumann"});
  EXPECT_EQ(list->control(kList).rows[0][1], "12,50");
  EXPECT_TRUE(list->control(kChange).enabled);
  EXPECT_TRUE(list->control(kDelete).enabled);
  EXPECT_TRUE(driver->Messages().empty());
}

TEST_F(BrowseListTest, AnEmptyListClearsTheRecordBuffer) {
  // A name left in the buffer before opening must not survive an empty list.
  files->customer.SetText("NAME", "Alt");
  Open();
  EXPECT_EQ(BufferName(), "");
}

TEST_F(BrowseListTest, AListOnAHiddenTabLoadsWhenItsTabIsShown) {
  AddNumbered(30);
  ListOptions o;
  o.tabbed = true;
  Open(o);
  // The list sits on the tab not shown, so it has loaded no rows yet.
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(list->control(kList).rows.size(), 0u);
  ASSERT_EQ(driver->ChooseTab(kSheet, 2), "");
  EXPECT_EQ(Names(), Numbered(1));
  EXPECT_EQ(Selected(), "N01");
  EXPECT_TRUE(list->control(kChange).enabled);
}

// The rows follow the list height, 10 units a row: 80 shows eight, 30 three, 50 five. Whatever the
// page size, N04 stays selected.
TEST_F(BrowseListTest, AResizeChangesThePageSizeAndKeepsTheSelectedRecord) {
  AddNumbered(30);
  Open();
  for (int i = 0; i < 3; ++i) Scroll(kEventScrollDown);
  ASSERT_EQ(Selected(), "N04");
  struct Case {
    int height;
    std::vector<std::string> rows;
  } cases[] = {
      {80, Numbered(1, 8)},
      {30, Numbered(2, 3)},  // N04 was on row 4: now on the last row
      {50, Numbered(2, 5)},
  };
  for (const Case& c : cases) {
    list->SetProperty(kList, kPropHeight, Value::Long(c.height));
    // The window is resized 60 units taller than the list so the list fits inside it.
    ASSERT_EQ(driver->Resize({0, 0, 300, 60 + c.height}), "");
    EXPECT_EQ(Names(), c.rows) << c.height;
    EXPECT_EQ(Selected(), "N04") << c.height;
  }
}

TEST_F(BrowseListTest, TypedLettersFindNamesInTheListsOwnOrder) {
  // The list's order, as a German dictionary has it: ADLER APFEL ÄRGER BACH BECKER MEIER MEYER
  // MÜLLER OSWALD ÖZKAN STRAßE STRAUSS ÜBER UHL ZANDER ZELLER.
  Add({"Adler", "apfel", "Ärger", "Bach", "Becker", "Meier", "Meyer", "Müller", "Oswald", "Özkan",
       "Straße", "Strauss", "Uhl", "über", "Zander", "Zeller"});
  Open();
  struct Press {
    char key;
    const char* selected;
  } presses[] = {
      {'m', "Meier"},  {'m', "Meyer"},   {'M', "Müller"},  // the next while it begins with M
      {'m', "Meier"},                                      // Oswald does not: back to the first
      {'z', "Zander"}, {'z', "Zeller"},  {'z', "Zeller"},  // the last record stays
      {'u', "über"},   {'u', "Uhl"},                       // Ü is a U
      {'s', "Straße"}, {'s', "Strauss"},                   // ß is ss
      {'a', "Adler"},  {'a', "apfel"},   {'a', "Ärger"},
      {'a', "Adler"},  {'x', "Zander"},  // nothing begins with X: the first record after it
  };
  for (const Press& p : presses) {
    Type(p.key);
    EXPECT_EQ(Selected(), p.selected) << p.key;
    EXPECT_EQ(BufferName(), p.selected) << p.key;
  }
  // The umlaut keys, with and without Shift, find their base letter; ß finds the double s.
  struct Umlaut {
    // Key codes sent through the driver unchanged, since Type only maps plain characters.
    int keycode;
    const char* selected;
  } umlauts[] = {{kKeyOe, "Oswald"},
                 {kKeyOe, "Özkan"},
                 {kKeyAe + kKeyShift, "Adler"},
                 {kKeyUe, "über"},
                 {kKeySz, "Straße"}};
  for (const Umlaut& u : umlauts) {
    ASSERT_EQ(driver->Key(u.keycode, kList), "");
    EXPECT_EQ(Selected(), u.selected) << u.keycode;
  }
  EXPECT_TRUE(driver->Messages().empty());
}

// 26 names, one for each letter.
const std::vector<std::string> kAlphabet = {
    "Adler",  "Bauer", "Christ", "Dahl",  "Ebert", "Fischer", "Graf",   "Hahn",  "Ilg",
    "Jung",   "Koch",  "Lang",   "Meier", "Nagel", "Otto",    "Peters", "Quast", "Roth",
    "Schulz", "Thiel", "Ulrich", "Vogel", "Weber", "Xaver",   "Yilmaz", "Zeller"};

struct DragCase {
  int percent;
  std::vector<std::string> rows;
  const char* selected;
  int thumb;
};

// Without a step, 50 leaves the list alone, 100 goes to the last page, and other values page up or
// down. A 30 from the last page shows Quast to Ulrich with the thumb back at 50.
TEST_F(BrowseListTest, ThumbDragsWithoutAStepGoByPages) {
  Add(kAlphabet);
  Open();
  const DragCase cases[] = {
      {50, {"Adler", "Bauer", "Christ", "Dahl", "Ebert"}, "Adler", 50},  // the middle: nothing
      {100, {"Vogel", "Weber", "Xaver", "Yilmaz", "Zeller"}, "Zeller", 100},
      {30, {"Quast", "Roth", "Schulz", "Thiel", "Ulrich"}, "Ulrich", 50},
      {0, {"Adler", "Bauer", "Christ", "Dahl", "Ebert"}, "Adler", 0},
      {70, {"Fischer", "Graf", "Hahn", "Ilg", "Jung"}, "Fischer", 50},
      {1, {"Adler", "Bauer", "Christ", "Dahl", "Ebert"}, "Adler", 0},
  };
  for (const DragCase& c : cases) {
    Drag(c.percent);
    EXPECT_EQ(Names(), c.rows) << c.percent;
    EXPECT_EQ(Selected(), c.selected) << c.percent;
    EXPECT_EQ(Thumb(), c.thumb) << c.percent;
  }
}

// With a letter step the thumb reflects the key value of the selected record, so it starts at 1
// rather than 0 and a drag to 50 lands at Nagel, shown at 52.
TEST_F(BrowseListTest, ThumbDragsWithAStepGoByKeyValue) {
  Add(kAlphabet);
  ListOptions o;
  o.step_flags = StepLetters;
  Open(o);
  EXPECT_EQ(Thumb(), 1);
  const DragCase cases[] = {
      // The step's value for 50 lies between Meier and Nagel.
      {50, {"Nagel", "Otto", "Peters", "Quast", "Roth"}, "Nagel", 52},
      {100, {"Vogel", "Weber", "Xaver", "Yilmaz", "Zeller"}, "Zeller", 100},
      {0, {"Adler", "Bauer", "Christ", "Dahl", "Ebert"}, "Adler", 1},
  };
  for (const DragCase& c : cases) {
    Drag(c.percent);
    EXPECT_EQ(Names(), c.rows) << c.percent;
    EXPECT_EQ(Selected(), c.selected) << c.percent;
    EXPECT_EQ(Thumb(), c.thumb) << c.percent;
  }
}

TEST_F(BrowseListTest, AGroupsListNeverOverwritesItsLinkField) {
  AddGroups({"A", "B"});
  Add({"Adler", "Meier", "Zeller"}, "A");
  Add({"Bach", "Becker", "Maier", "Merz", "Moll", "Otto", "Ulrich", "Weber"}, "B");
  const std::vector<std::string> stored = Stored();
  // Group B's eight customers form the range; group A's Meier must never appear in it.
  files->group.SetText("ID", "B");
  struct Case {
    int key;
    const char* typed_selects;    // after typing "m"
    const char* dragged_selects;  // after a drag to 40
  } cases[] = {
      {kByGroupAndName, "Maier", "Maier"},
      // Nothing is left to position on: typing does nothing, the drag pages up.
      {kByGroupOnly, "Bach", "Bach"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ListOptions o;
    o.key = c.key;
    o.parent_range = true;
    o.step_flags = StepLetters;
    Open(o);
    EXPECT_EQ(Names().size(), 5u);
    EXPECT_EQ(Names()[0], "Bach");
    Type('m');
    EXPECT_EQ(Selected(), c.typed_selects);
    // Typing and dragging must position only within the range and leave GRUPPE as the range set
    // it.
    EXPECT_EQ(std::string(Clip(files->customer.GetText("GRUPPE"))), "B");
    Drag(40);
    EXPECT_EQ(Selected(), c.dragged_selects);
    EXPECT_EQ(std::string(Clip(files->customer.GetText("GRUPPE"))), "B");
    for (const std::string& name : Names()) EXPECT_NE(name, "Meier");
    // Positioning must write nothing: the stored records equal those read before the lists opened.
    EXPECT_EQ(Stored(), stored);
    ASSERT_EQ(driver->Press(kClose), "");
  }
  // A record added in the group's list belongs to the group.
  ListOptions o;
  o.key = kByGroupAndName;
  o.parent_range = true;
  Open(o);
  ASSERT_EQ(driver->Press(kInsert), "");
  FillForm("Neu", "5");
  EXPECT_EQ(Selected(), "Neu");
  // The new record has the highest number, so it comes last in Stored, carrying group B from the
  // range and the typed amount 5.
  EXPECT_EQ(Stored().back(), "Neu B 5");
}

TEST_F(BrowseListTest, KeysAndThePopupMenuPressTheButtons) {
  AddNumbered(12);
  Open();
  Scroll(kEventScrollDown);
  // Each of these opens the form for the selected record (or a new one).
  struct Case {
    int key;
    int popup_item;  // 0: the key itself acts
    const char* name_in_form;
  } cases[] = {
      {kKeyCtrlEnter, 0, "N02"}, {kKeyMouseLeft2, 0, "N02"},
      {kKeyInsert, 0, ""},       {kKeyMouseRightUp, 2, "N02"},  // "&Ändern"
      {kKeyMouseRightUp, 1, ""},                                // "&Neu"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " " << c.popup_item);
    ASSERT_EQ(driver->Key(c.key, kList), "");
    if (c.popup_item) {
      // The right button asks through a popup whose items are the buttons' texts, item 1 "&Neu", 2
      // "&Ändern", 3 "&Löschen".
      ASSERT_EQ(WindowSystem::Get().WaitingRequests().size(), 1u);
      EXPECT_EQ(WindowSystem::Get().WaitingRequests()[0].menu, "&Neu|&Ändern|&Löschen");
      ASSERT_EQ(driver->AnswerPopup(c.popup_item), "");
    }
    ASSERT_EQ(driver->Target()->Title(), "Kunde");
    EXPECT_EQ(driver->Target()->ShownText(2), c.name_in_form);
    // Control 6 is the form's cancel button, which returns to the list with its selection
    // unchanged.
    ASSERT_EQ(driver->Press(6), "");
    EXPECT_EQ(driver->Target()->Title(), "Kunden");
    EXPECT_EQ(Selected(), "N02");
  }
  // Nothing chosen: nothing happens.
  ASSERT_EQ(driver->Key(kKeyMouseRightUp, kList), "");
  // Answering the popup with 0 chooses nothing, so no form may open.
  ASSERT_EQ(driver->AnswerPopup(0), "");
  EXPECT_EQ(driver->Titles(), std::vector<std::string>{"Kunden"});
  // The Delete key asks first.
  driver->AnswerNext("Nein");
  ASSERT_EQ(driver->Key(kKeyDelete, kList), "");
  ASSERT_EQ(driver->Messages().size(), 1u);
  EXPECT_EQ(driver->Messages()[0].request.title, "Confirm Delete");
  EXPECT_EQ(Stored().size(), 12u);
}

TEST_F(BrowseListTest, AChangedRangeOrWatchedFieldReloadsTheList) {
  AddGroups({"A", "B"});
  Add({"Adler", "Meier"}, "A");
  Add({"Bach", "Becker"}, "B");
  files->group.SetText("ID", "B");
  ListOptions o;
  o.key = kByGroupAndName;
  o.parent_range = true;
  o.watch_group_name = true;
  Open(o);
  ASSERT_EQ(Names(), (std::vector<std::string>{"Bach", "Becker"}));
  // Another window moves to group A: the next event reloads.
  files->group.SetText("ID", "A");
  // Activation gives the list an event on which it notices that the group buffer now names group A
  // and reloads.
  list->UserActivate(true);
  driver->Settle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Adler", "Meier"}));
  // Another station adds a customer: unseen until a watched field changes.
  {
    // A separate buffer and DataFile add record 99 behind the list's back, so the list's own
    // buffer and position stay untouched.
    RecordBuffer r(Customers());
    DataFile other(Customers(), r);
    ASSERT_EQ(other.Open(), 0);
    r.Clear();
    r.Set("NR", Value::Long(99));
    r.SetText("NAME", "Ahrens");
    r.SetText("GRUPPE", "A");
    ASSERT_EQ(other.Add(), 0);
    other.Close();
  }
  list->UserActivate(true);
  driver->Settle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Adler", "Meier"}));
  // Changing the watched GRU:BEZ reloads the list, and the record added by the other station,
  // Ahrens, appears.
  files->group.SetText("BEZ", "Neu benannt");
  list->UserActivate(true);
  driver->Settle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Adler", "Ahrens", "Meier"}));
}

TEST_F(BrowseListTest, AListCalledToPickARecordLeavesTheChoiceOrTheCallersRecord) {
  AddNumbered(30);
  struct Case {
    bool pick;
    const char* name;
    const char* amount;
    ResponseCode response;
  } cases[] = {
      {true, "N04", "4", RequestCompleted},
      {false, "N03", "77", RequestCancelled},  // closed: the caller's record comes back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    // The caller's record: the list starts at it.
    files->customer.Clear();
    files->customer.SetText("NAME", "N03");
    files->customer.SetReal("BETRAG", 77);
    // SelectRecord makes Select an enabled default button; other tests leave it disabled.
    GlobalRequest = SelectRecord;
    Open();
    EXPECT_EQ(Names(), Numbered(3));
    EXPECT_EQ(Selected(), "N03");
    EXPECT_TRUE(list->control(kSelect).enabled);
    EXPECT_EQ(list->GetProperty(kSelect, kPropDefault).AsLong(), 1);
    if (c.pick) {
      // Row 2 of N03 to N07 is N04, and the double click picks it, closing the list with
      // RequestCompleted.
      ASSERT_EQ(driver->ChooseRow(kList, 2), "");
      ASSERT_EQ(driver->Key(kKeyMouseLeft2, kList), "");
    } else {
      // Closing without a pick restores the caller's N03 with 77 and answers RequestCancelled.
      ASSERT_EQ(driver->Press(kClose), "");
    }
    EXPECT_EQ(driver->FindWindow("Kunden"), nullptr);
    EXPECT_EQ(BufferName(), c.name);
    EXPECT_EQ(files->customer.Get("BETRAG").AsText(), c.amount);
    EXPECT_EQ(GlobalResponse, c.response);
  }
}

}  // namespace
}  // namespace razazo

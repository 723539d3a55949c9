// Window procedures run from the procedure table: the name on the error manager's procedure
// stack, the files opened for the procedure closed after its teardown, newest first, and its
// response handed to the caller, on every way a procedure can end.
#include "framework/window/procedure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/data/error_manager.h"
#include "platform/encoding.h"
#include "platform/threads.h"
#include "tests/framework/support/test_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

// What the procedures did, in order.
std::vector<std::string> g_log;
// The files the order form works on (set by the fixture).
TestFiles* g_files = nullptr;
// What the next order form does in its Setup.
struct FormScript {
  bool fail_after_opening = false;  // Setup gives up once both files are open
  bool refuse_delete = false;       // the form refuses deletes too
};
FormScript g_script;

// A relation manager that logs its closes by a procedure (not those of a walk over relations)
// and can refuse to open.
class LoggedRelation : public RelationManager {
 public:
  explicit LoggedRelation(std::string label) : label_(std::move(label)) {}
  bool refuse_open = false;
  Severity Open(bool nested = false) override {
    if (!nested && refuse_open) return SeverityNotice;
    return RelationManager::Open(nested);
  }
  Severity Close(bool nested = false) override {
    if (!nested) g_log.push_back("close " + label_);
    return RelationManager::Close(nested);
  }

 private:
  std::string label_;
};

// Controls: 1 prompt, 2 customer, 3 OK, 4 cancel.
const WindowLayout& OrderFormLayout() {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$orderform";
    l.title = "Auftrag";
    l.controls = {
        Control(kControlPrompt, "Kunde"),
        Control(kControlEntry).Picture("s50"),
        Control(kControlButton, "OK"),
        Control(kControlButton, "Abbruch"),
    };
    return l;
  }();
  return layout;
}

// The update form of an order, written as every window of a program is: it opens its files
// with OpenFile and refuses inserts.
class OrderForm : public WindowController {
 public:
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    g_log.push_back("setup in " + GlobalErrors().CurrentProcedureName());
    RefuseRequest(InsertRecord, MsgNoInsert);
    if (g_script.refuse_delete) RefuseRequest(DeleteRecord, MsgNoDelete);
    for (TestFile* f : {&g_files->orders, &g_files->positions}) {
      std::string label = f->File().layout().label();
      if ((s = OpenFile(f->Relation())) != SeverityNone) {
        g_log.push_back("open " + label + " refused");
        return s;
      }
      g_log.push_back("open " + label);
    }
    if (g_script.fail_after_opening) return SeverityNotice;
    PRIMARY = &g_files->orders.Relation();
    OKCONTROL = 3;
    AddCloseButton(4, RequestCancelled);
    if (PrepareRequest() != SeverityNone) return SeverityNotice;
    OpenWindow(OrderFormLayout()).Bind(2, UseField(g_files->orders.Record(), "CUSTOMER"));
    return SeverityNone;
  }
  Severity Teardown() override {
    if (WindowController::Teardown() != SeverityNone) return SeverityNotice;
    g_log.push_back("teardown");
    return SeverityNone;
  }
};

const std::vector<ProcedureEntry>& Table() {
  static const std::vector<ProcedureEntry> table = {Procedure<OrderForm>("Auftrag")};
  return table;
}

class ProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_script = {};
    GlobalErrors().Initialize();
    GlobalErrors().SetHaltHandler(
        [this](int, const std::string& title) { halts.push_back(title); });
    TestFiles::Options o;
    o.make_relation = [](std::string_view label) {
      return std::make_unique<LoggedRelation>(std::string(label));
    };
    files.emplace(o);
    g_files = &*files;
    RegisterProcedureTable(Table());
    GlobalRequest = RequestNone;
    GlobalResponse = ResponseNone;
    StoreOrder();
    driver.emplace();
  }
  void TearDown() override {
    driver.reset();
    g_files = nullptr;
    files.reset();
    GlobalErrors().SetHaltHandler(nullptr);
    GlobalErrors().Shutdown();
  }

  // The orders file holds order A1 of customer Huber only.
  void StoreOrder() {
    std::filesystem::remove("orders.tps");
    FileManager& orders = files->orders.Access();
    ASSERT_EQ(orders.Open(), SeverityNone);
    files->orders.Record().Clear();
    files->orders.Record().SetText("ORDID", "A1");
    files->orders.Record().SetText("CUSTOMER", "Huber");
    ASSERT_EQ(orders.Insert(), SeverityNone);
    orders.Close();
  }

  // A list procedure on a thread of its own: it loads order A1 into the buffer and calls the
  // order form with `request`, as a list calls its update form (keeping its file open
  // meanwhile). Returns the thread.
  int StartList(RequestCode request) {
    return driver->Start(
        [this, request] {
          ProcedureNameGuard name(GlobalErrors(), "Auftragsliste");
          // Logged however the list ends: the form's name must be gone by then.
          struct Back {
            ~Back() { g_log.push_back("back in " + GlobalErrors().CurrentProcedureName()); }
          } back;
          FileManager& orders = files->orders.Access();
          if (orders.Open() != SeverityNone) return;
          struct CloseOnExit {
            FileManager& file;
            ~CloseOnExit() { file.Close(); }
          } close{orders};
          files->orders.Record().Clear();
          files->orders.Record().SetText("ORDID", "A1");
          if (orders.GetByKey(0) != SeverityNone) return;
          ResponseCode r = CallProcedure("Auftrag", request);
          g_log.push_back("response " + std::to_string(r));
        },
        "Auftragsliste");
  }

  // The stored customer of order A1.
  std::string StoredCustomer() {
    RecordBuffer r(OrdersLayout());
    DataFile f(OrdersLayout(), r);
    if (f.Open() != kErrNone) return "<keine Datei>";
    std::string customer = f.Next() == kErrNone ? std::string(Clip(r.GetText("CUSTOMER"))) : "";
    f.Close();
    return customer;
  }

  ScratchWorkDir scratch{"razazo-procedure-"};
  std::optional<TestFiles> files;
  std::optional<TestDriver> driver;
  std::vector<std::string> halts;
};

TEST_F(ProcedureTest, FilesCloseNewestFirstAfterTeardownAndTheNameGoesOnEveryPath) {
  struct Case {
    const char* what;
    RequestCode request;
    std::function<void(TestDriver&)> before;     // before the list starts
    std::function<void(TestDriver&, int)> user;  // while the form is open (list thread)
    std::vector<std::string> log_from_teardown;
    const char* customer;  // stored afterwards
  };
  const std::vector<std::string> both_opened = {"setup in Auftrag", "open orders",
                                                "open positions"};
  const Case cases[] = {
      {"saved change",
       ChangeRecord,
       {},
       [](TestDriver& d, int) {
         ASSERT_EQ(d.Type(2, "Maier"), "");
         ASSERT_EQ(d.Press(3), "");
       },
       {"teardown", "close positions", "close orders", "response 1", "back in Auftragsliste"},
       "Maier"},
      {"cancelled",
       ChangeRecord,
       {},
       [](TestDriver& d, int) { ASSERT_EQ(d.Press(4), ""); },
       {"teardown", "close positions", "close orders", "response 2", "back in Auftragsliste"},
       "Huber"},
      {"thread ended while the form is open",
       ChangeRecord,
       {},
       [](TestDriver& d, int list) {
         ASSERT_EQ(d.Type(2, "Maier"), "");
         Scheduler::Get().EndThread(list);
         d.Settle();
       },
       {"teardown", "close positions", "close orders", "back in Auftragsliste"},
       "Huber"},
      {"set-up gives up with both files open",
       ChangeRecord,
       [](TestDriver&) { g_script.fail_after_opening = true; },
       {},
       {"teardown", "close positions", "close orders", "response 2", "back in Auftragsliste"},
       "Huber"},
      {"refused insert",
       InsertRecord,
       [](TestDriver& d) { d.AnswerNext("OK"); },
       {},
       {"teardown", "close positions", "close orders", "response 2", "back in Auftragsliste"},
       "Huber"},
      // A refused delete is not carried out by the preparation either: no "Confirm Delete".
      {"refused delete",
       DeleteRecord,
       [](TestDriver& d) {
         g_script.refuse_delete = true;
         d.AnswerNext("OK");
       },
       {},
       {"teardown", "close positions", "close orders", "response 2", "back in Auftragsliste"},
       "Huber"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreOrder();
    g_log.clear();
    g_script = {};
    if (c.before) c.before(*driver);
    int list = StartList(c.request);
    if (c.user) {
      ASSERT_NE(driver->FindWindow("Auftrag"), nullptr);
      c.user(*driver, list);
    }
    driver->Settle();
    EXPECT_TRUE(driver->Titles().empty());
    EXPECT_FALSE(Scheduler::Get().Alive(list));
    ASSERT_GE(g_log.size(), both_opened.size());
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 3), both_opened);
    // Update closes what it opened for itself; what counts is the end.
    auto teardown = std::find(g_log.begin(), g_log.end(), "teardown");
    EXPECT_EQ(std::vector<std::string>(teardown, g_log.end()), c.log_from_teardown);
    EXPECT_FALSE(files->orders.File().IsOpen());
    EXPECT_FALSE(files->positions.File().IsOpen());
    EXPECT_EQ(StoredCustomer(), c.customer);
  }
  // The refused insert and delete said why, and nothing else was asked.
  ASSERT_EQ(driver->Messages().size(), 2u);
  EXPECT_EQ(driver->Messages()[0].request.title, "Invalid Request");
  EXPECT_EQ(driver->Messages()[0].request.text, "This form cannot be used to insert a record");
  EXPECT_EQ(driver->Messages()[1].request.title, "Invalid Request");
  EXPECT_EQ(driver->Messages()[1].request.text, "This form cannot be used to delete a record");
  EXPECT_TRUE(halts.empty());
}

TEST_F(ProcedureTest, AFileThatWillNotOpenIsNotClosedAndTheOthersAre) {
  static_cast<LoggedRelation&>(files->positions.Relation()).refuse_open = true;
  StartList(ChangeRecord);
  EXPECT_TRUE(driver->Titles().empty());
  EXPECT_EQ(g_log, (std::vector<std::string>{"setup in Auftrag", "open orders",
                                             "open positions refused", "teardown", "close orders",
                                             "response 2", "back in Auftragsliste"}));
  EXPECT_FALSE(files->orders.File().IsOpen());
}

TEST_F(ProcedureTest, AnUnknownProcedureAnswersCancelled) {
  std::optional<ResponseCode> response;
  driver->Start([&] { response = CallProcedure("Gibtsnicht", ChangeRecord); });
  EXPECT_EQ(response, RequestCancelled);
  EXPECT_TRUE(driver->Titles().empty());
  EXPECT_TRUE(driver->Messages().empty());
  EXPECT_EQ(FindProcedureEntry("Gibtsnicht"), nullptr);
  ASSERT_NE(FindProcedureEntry("Auftrag"), nullptr);
  EXPECT_EQ(FindProcedureEntry("Auftrag")->stack, kProcedureStack);
}

TEST_F(ProcedureTest, ATableNamingAProcedureTwiceIsRefused) {
  static const std::vector<ProcedureEntry> twice = {Procedure<OrderForm>("Auftrag"),
                                                    Procedure<OrderForm>("Auftrag")};
  EXPECT_THROW(RegisterProcedureTable(twice), std::logic_error);
  // The table registered before stays in force.
  EXPECT_EQ(FindProcedureEntry("Auftrag"), &Table()[0]);
}

}  // namespace
}  // namespace razazo

// The window controller through the headless driver: small update forms over the rates file of
// the framework tests' schema, called with a request the way a list calls its form.
#include "framework/window/window_controller.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "framework/data/relation_manager.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/headless.h"
#include "tests/framework/support/test_files.h"
#include "tests/support/driver_fault.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// Controls: 1 prompt, 2 kind of work, 3 prompt, 4 rate per hour, 5 OK, 6 cancel.
const WindowLayout& WageFormLayout() {
  // The layout is built once, on the first call, by the lambda, and kept in a function-local
  // static. Every form in these tests, including the Note window that retitles it, therefore opens
  // the same layout object.
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$wageform";
    l.title = "Update the rates File";
    // Controls are numbered from 1 in the order of this list. The tests type into 2 and 4, press 5
    // for OK and 6 for cancel. A rate stored as 15.00 shows in control 4 as "15,00".
    l.controls = {
        Control(kControlPrompt, "Lohnart"),
        Control(kControlEntry).Picture("s50"),
        Control(kControlPrompt, "Lohn / Std. in EUR  "),
        Control(kControlEntry).Picture("n8.`2"),
        Control(kControlButton, "  ENDE"),
        Control(kControlButton, "Abbruch"),
    };
    return l;
  }();
  return layout;
}

// An unset optional leaves the controller's own default action in place. A set one is cast in
// Setup to CancelAction, InsertAction or DeleteAction, and the tests judge each number only by
// what the form then does.
struct FormOptions {
  std::optional<uint8_t> cancel_action;
  std::optional<uint8_t> insert_action;
  std::optional<uint8_t> delete_action;
  // UnchangedChangeFormWritesNothing shows why this matters: OK on an unedited form answers
  // RequestCompleted with a toolbar, but RequestCancelled without one.
  bool toolbar = true;
  // When true, PrimeNewRecord sets RESPONSE to RequestCancelled and returns without numbering or
  // priming a record. An insert request then ends with no window and no message.
  bool refuse_new = false;
};

class WindowControllerTest : public ::testing::Test {
 protected:
  // Each test gets a fresh scratch directory and fresh TestFiles. The globals are reset because
  // the form's Setup copies GlobalRequest, and a value left by an earlier test would otherwise
  // become its request.
  void SetUp() override {
    scratch.emplace("razazo-wc-");
    dir = scratch->path();
    files.emplace();
    // Halts are collected as titles instead of stopping the run, so a test can inspect them
    // afterwards.
    files->errors.SetHaltHandler([this](int, const std::string& title) { halts.push_back(title); });
    GlobalRequest = RequestNone;
    GlobalResponse = ResponseNone;
    VCRRequest = 0;
    history.Clear();
  }
  // Order matters here. The driver goes first, so the form's thread ends and tears down while its
  // files still exist. The write fault is cleared so it cannot leak into the next test. Unload
  // closes the file that Load kept open before the managers holding it are destroyed, and the
  // scratch directory is removed last.
  void TearDown() override {
    driver.reset();
    InjectWriteFault(0);
    Unload();
    files.reset();
    scratch.reset();
  }

  // The wage update form, as a procedure writes it.
  class WageForm : public WindowController {
   public:
    WageForm(WindowControllerTest& t, FormOptions o) : t_(t), o_(o) {}
    // REQUEST is copied from GlobalRequest before the base Setup runs. If the base reports any
    // severity, it is passed straight up and none of the form's wiring below happens.
    Severity Setup() override {
      t_.errors().PushProcedureName("Updaterates");
      REQUEST = GlobalRequest;
      Severity s = WindowController::Setup();
      if (s != SeverityNone) return s;
      FIRSTFIELD = 2;
      VCRREQUEST = &VCRRequest;
      ERRORS = &t_.errors();
      if (o_.toolbar) SetToolbar(FrameToolbar());
      // Both globals are cleared once this form has taken its request, so a procedure started
      // later does not pick up the same request again.
      GlobalRequest = RequestNone;
      GlobalResponse = ResponseNone;
      HISTORYKEY = kKeyCtrlQuote;
      // The fixture's own history buffer collects the values typed into controls 2 and 4.
      // kKeyCtrlQuote is the key that recalls them, as
      // UpdateRefusedAfterAnotherStationChangedTheRecord shows. Each field number passed on is the
      // layout's field index plus one.
      SetHistoryRecord(t_.rec(), t_.history);
      AddHistoryControl(2, RatesLayout().FieldIndex("KIND") + 1);
      AddHistoryControl(4, RatesLayout().FieldIndex("RATE") + 1);
      AddCloseButton(6, RequestCancelled);
      // Opened here and closed in Teardown. PRIMARY points at this relation manager, so the
      // controller writes through it.
      t_.rm().Open();
      PRIMARY = &t_.rm();
      OKCONTROL = 5;
      if (o_.cancel_action) CANCELACTION = static_cast<CancelAction>(*o_.cancel_action);
      if (o_.insert_action) INSERTACTION = static_cast<InsertAction>(*o_.insert_action);
      if (o_.delete_action) DELETEACTION = static_cast<DeleteAction>(*o_.delete_action);
      // Any severity from PrepareRequest makes Setup return SeverityNotice before OpenWindow runs.
      // The delete and refused-insert tests see no form window at all.
      if (PrepareRequest() != SeverityNone) return SeverityNotice;
      Window& w = OpenWindow(WageFormLayout());
      // Both entries are bound to the shared buffer that Load filled. A change form therefore
      // shows the record the caller loaded, and a typed value lands in that same buffer.
      w.Bind(2, UseField(t_.rec(), "KIND"));
      w.Bind(4, UseField(t_.rec(), "RATE"));
      w.Display();
      ArmKeys();
      return SeverityNone;
    }
    // The base Teardown answers with a severity when called a second time. The early return keeps
    // the files from being closed twice and the procedure name from being popped twice;
    // SecondTeardownDoesNothing counts exactly one pass.
    Severity Teardown() override {
      if (WindowController::Teardown() != SeverityNone) return SeverityNotice;
      t_.rm().Close();
      t_.errors().PopProcedureName();
      ++t_.teardowns;
      return SeverityNone;
    }
    void PrimeNewRecord() override {
      if (o_.refuse_new) {
        RESPONSE = RequestCancelled;
        return;
      }
      // Ids come from a counter on the fixture, so successive inserts in one test get LI1, LI2 and
      // so on. After a failed insert the stored id is still LI1, which shows that no second
      // priming took place.
      t_.rec().SetText("RATEID", "LI" + std::to_string(++t_.numbered));
      WindowController::PrimeNewRecord();
    }
    // Counts every refresh so the resize test can tell which sized events redrew the window.
    void Refresh(uint8_t force) override {
      ++t_.refreshes;
      WindowController::Refresh(force);
    }

   private:
    WindowControllerTest& t_;
    FormOptions o_;
  };

  // Calls the form on a new thread with a request, as a list does.
  void Call(uint8_t request, FormOptions o = {}) {
    // The driver is made on the first call and after every reset. TestDriver, used when strict,
    // fails on a message box left unanswered. The non-strict HeadlessDriver lets a question stay
    // open.
    if (!driver) {
      if (strict) {
        driver = std::make_unique<TestDriver>();
      } else {
        driver = std::make_unique<HeadlessDriver>();
      }
    }
    // Cleared so an empty optional means the form is still open, while a value means Execute has
    // returned.
    response.reset();
    // request and o are captured by value and the fixture by pointer. The form lives on the
    // driver's thread; after Execute it is torn down a second time, so the result of that repeat
    // call can be checked.
    driver->Start([this, request, o] {
      // Set on the form's own thread right before construction, because Setup reads it.
      GlobalRequest = static_cast<RequestCode>(request);
      WageForm form(*this, o);
      uint8_t r = form.Execute();
      response = r;
      second_teardown = form.Teardown();
    });
  }

  // The file is opened and closed around the insert, so AddWage works whether or not Load already
  // holds it open. The rate goes in as text; Stored later reports "15.00" as 15.
  void AddWage(const std::string& id, const std::string& kind, const char* wage) {
    rec().Clear();
    rec().SetText("RATEID", id);
    rec().SetText("KIND", kind);
    rec().Set("RATE", Value::Text(wage));
    fm().Open();
    ASSERT_EQ(fm().Insert(), SeverityNone);
    fm().Close();
  }

  // Loads a stored wage into the buffer, as the list does before it calls the form; like the
  // list, it keeps the file open meanwhile.
  void Load(const std::string& id) {
    // The flag keeps repeated loads inside one test from opening the file again. It stays open
    // until Unload, like a list that calls its form.
    if (!loaded) fm().Open();
    loaded = true;
    rec().Clear();
    rec().SetText("RATEID", id);
    // Key 0 is looked up by the RATEID just written into the cleared buffer.
    ASSERT_EQ(fm().GetByKey(0), SeverityNone);
  }
  void Unload() {
    if (loaded) fm().Close();
    loaded = false;
  }

  // The stored wages as "id kind wage", in id order.
  std::vector<std::string> Stored() {
    // A private buffer and file handle are used so that reading the file leaves rec() and the
    // managers untouched. When Open fails, for example after the file was removed, the result is
    // simply empty.
    std::vector<std::string> out;
    RecordBuffer r(RatesLayout());
    DataFile f(RatesLayout(), r);
    if (f.Open() != 0) return out;
    f.Set(0);
    while (f.Next() == 0)
      out.push_back(std::string(Clip(r.GetText("RATEID"))) + " " +
                    std::string(Clip(r.GetText("KIND"))) + " " + r.Get("RATE").AsText());
    f.Close();
    return out;
  }

  // Another station rewrites a wage's kind behind the form's back.
  void OtherStationRenames(const std::string& id, const std::string& kind) {
    // This writes straight through SQLite, past the data layer. It raises version, which is how
    // the form's later write notices the change.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "rates.tps").c_str(), &db), SQLITE_OK);
    std::string sql = "UPDATE records SET KIND = ?1, version = version + 1";
    // When the open file reports an upper-case column for field 1, that column is updated too,
    // with SQLite's upper() of the same text. Key lookups then still match the new kind.
    std::string upper = file().IsOpen() ? file().UpperColumnName(1) : "";
    if (!upper.empty()) sql += ", \"" + upper + "\" = upper(?1)";
    sql += " WHERE RATEID = ?2";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_bind_text(st, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }

  std::vector<std::string> MessageTitles() const {
    std::vector<std::string> out;
    for (const ShownMessage& m : driver->Messages()) out.push_back(m.request.title);
    return out;
  }
  // "<kein Fenster>" stands for no target window, so a comparison fails visibly instead of
  // dereferencing null.
  std::string Shown(int control) const {
    Window* w = driver->Target();
    return w ? w->ShownText(control) : "<kein Fenster>";
  }

  // How often the stored record with this id was rewritten (each write raises its version);
  // -1 when there is no such record.
  int64_t Version(const std::string& id) {
    // Any failure, whether open, prepare or no matching row, leaves the answer at -1. Finalize and
    // close run on every path; both accept the null handles left by a failure.
    sqlite3* db = nullptr;
    int64_t version = -1;
    if (sqlite3_open((dir / "rates.tps").c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT version FROM records WHERE RATEID = ?1", -1, &st,
                             nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return version;
  }

  // Makes the schema's files new and empty, so that opening them later writes nothing.
  void CreateFiles() {
    // Each file is removed and created anew, so all three exist and are empty. Later opens then
    // need no write. The fault tests rely on this: the single injected fault must hit the form's
    // write, not a file creation.
    for (const RecordLayout* layout : {&RatesLayout(), &OrdersLayout(), &PositionsLayout()}) {
      RecordBuffer r(*layout);
      DataFile f(*layout, r);
      fs::remove(dir / f.Name());
      ASSERT_EQ(f.Create(), kErrNone) << ERROR() << " " << FILEERRORMSG();
    }
  }

  // The rates file's buffer, managers and error manager.
  RecordBuffer& rec() { return files->rates.Record(); }
  DataFile& file() { return files->rates.File(); }
  FileManager& fm() { return files->rates.Access(); }
  RelationManager& rm() { return files->rates.Relation(); }
  ErrorManager& errors() { return files->errors; }

  // Held in optionals so SetUp and TearDown choose when each one is built and destroyed.
  std::optional<ScratchWorkDir> scratch;
  fs::path dir;
  std::optional<TestFiles> files;
  // Receives the typed values that the history key recalls after another station's change was
  // loaded.
  RecordBuffer history{RatesLayout()};
  std::unique_ptr<HeadlessDriver> driver;
  std::optional<uint8_t> response;
  Severity second_teardown = SeverityNone;
  std::vector<std::string> halts;
  int numbered = 0;
  int refreshes = 0;
  int teardowns = 0;
  bool loaded = false;
  bool strict = true;  // a message box left unanswered fails the test
};

TEST_F(WindowControllerTest, UnchangedChangeFormWritesNothing) {
  struct Case {
    bool toolbar;
    int press;
    uint8_t response;
  };
  // OK on an unedited form: completed only with a toolbar and no navigation pending (as in
  // every window of the program); cancel: cancelled at once, without a question.
  const Case cases[] = {
      {true, 5, RequestCompleted}, {false, 5, RequestCancelled}, {true, 6, RequestCancelled}};
  AddWage("L1", "Facharbeiter", "15.00");
  // The driver is reset each round, so every case starts the form on a new thread. Load sees the
  // file still open from the previous round and only reloads L1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    driver.reset();
    Load("L1");
    // An unchanged data generation after the press means nothing was written.
    uint64_t generation = DataGeneration();
    FormOptions o;
    o.toolbar = c.toolbar;
    Call(ChangeRecord, o);
    EXPECT_EQ(Shown(2), "Facharbeiter");
    EXPECT_EQ(Shown(4), "15,00");
    // An empty string means the driver carried out the press; any other text is its complaint.
    ASSERT_EQ(driver->Press(c.press), "");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, c.response);
    EXPECT_EQ(DataGeneration(), generation);
    EXPECT_TRUE(driver->Messages().empty());
    EXPECT_TRUE(driver->Titles().empty());
  }
}

TEST_F(WindowControllerTest, ChangedRecordIsWrittenOnOk) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  Call(ChangeRecord);
  ASSERT_EQ(driver->Type(4, "16,50"), "");
  ASSERT_EQ(driver->Press(5), "");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCompleted);
  EXPECT_EQ(Stored(), std::vector<std::string>{"L1 Facharbeiter 16.5"});
}

TEST_F(WindowControllerTest, DeleteRequestAsksButNeverOpensTheForm) {
  struct Case {
    const char* answer;
    uint8_t response;
    size_t left;
  };
  // "&Ja" deletes L1 and leaves one record; "&Nein" keeps both.
  const Case cases[] = {{"&Ja", RequestCompleted, 1}, {"&Nein", RequestCancelled, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    driver.reset();
    // The file is released before it is removed, so each case starts again from exactly L1 and L2.
    Unload();
    fs::remove(dir / "rates.tps");
    AddWage("L1", "Facharbeiter", "15.00");
    AddWage("L2", "Aushilfe", "11.00");
    Load("L1");
    Call(DeleteRecord);
    EXPECT_TRUE(driver->Titles().empty());  // no form, only the question
    ASSERT_EQ(MessageTitles(), std::vector<std::string>{"Confirm Delete"});
    EXPECT_EQ(driver->Messages()[0].request.text,
              "Wollen Sie den markierten Satz wirklich löschen?");
    ASSERT_EQ(driver->Answer(c.answer), "");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, c.response);
    EXPECT_EQ(Stored().size(), c.left);
  }
}

TEST_F(WindowControllerTest, DeleteWithoutConfirmationAsksNothing) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  FormOptions o;
  // With delete action 4 the test expects no question at all and an empty file afterwards.
  o.delete_action = 4;
  Call(DeleteRecord, o);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCompleted);
  EXPECT_TRUE(driver->Messages().empty());
  EXPECT_TRUE(Stored().empty());
}

TEST_F(WindowControllerTest, InsertAnotherThenCancelReturnsTheLastRecordAdded) {
  FormOptions o;
  // With insert action 3, OK stores the record, primes a blank one and puts the focus back on
  // control 2. Cancel on that untouched third record closes without asking. The response is still
  // RequestCompleted because records were added, and the buffer holds the last one, LI2.
  o.insert_action = 3;
  rec().Clear();
  Call(InsertRecord, o);
  ASSERT_EQ(driver->Titles().size(), 1u);
  ASSERT_EQ(driver->Type(2, "Facharbeiter"), "");
  ASSERT_EQ(driver->Type(4, "15"), "");
  ASSERT_EQ(driver->Press(5), "");
  EXPECT_EQ(Shown(2), "");  // a fresh record to type into
  EXPECT_EQ(driver->Target()->Focused(), 2);
  ASSERT_EQ(driver->Type(2, "Aushilfe"), "");
  ASSERT_EQ(driver->Type(4, "11"), "");
  ASSERT_EQ(driver->Press(5), "");
  ASSERT_EQ(driver->Press(6), "");  // the third stays blank: cancel without a question
  EXPECT_TRUE(driver->Messages().empty());
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCompleted);
  EXPECT_EQ(Clip(rec().GetText("KIND")), "Aushilfe");
  EXPECT_EQ(Clip(rec().GetText("RATEID")), "LI2");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"LI1 Facharbeiter 15", "LI2 Aushilfe 11"}));
}

TEST_F(WindowControllerTest, InsertClosesTheFormOrAsksToAddAnother) {
  struct Case {
    uint8_t insert_action;
    std::vector<std::string> answers;
    size_t open_after;
    std::vector<std::string> titles;
  };
  // Action 2 closes after the insert with no message. Action 4 asks "Record Added": Nein closes,
  // while Ja keeps one window open for the next record. The response is checked only when the form
  // has closed.
  const Case cases[] = {
      {2, {}, 0, {}},
      {4, {"Nein"}, 0, {"Record Added"}},
      {4, {"Ja"}, 1, {"Record Added"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert_action);
    driver.reset();
    Unload();
    fs::remove(dir / "rates.tps");
    FormOptions o;
    o.insert_action = c.insert_action;
    rec().Clear();
    Call(InsertRecord, o);
    // Answers are queued before the press, so the driver replies to each box as it appears instead
    // of the form thread waiting.
    for (const std::string& a : c.answers) driver->AnswerNext(a);
    ASSERT_EQ(driver->Type(2, "Facharbeiter"), "");
    ASSERT_EQ(driver->Type(4, "15"), "");
    ASSERT_EQ(driver->Press(5), "");
    EXPECT_EQ(MessageTitles(), c.titles);
    EXPECT_EQ(driver->Titles().size(), c.open_after);
    EXPECT_EQ(Stored().size(), 1u);
    if (c.open_after == 0) {
      ASSERT_TRUE(response.has_value());
      EXPECT_EQ(*response, RequestCompleted);
    }
  }
}

TEST_F(WindowControllerTest, RefusedNewRecordNeverOpensTheForm) {
  FormOptions o;
  o.refuse_new = true;
  Call(InsertRecord, o);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCancelled);
  EXPECT_TRUE(driver->Titles().empty());
  EXPECT_TRUE(driver->Messages().empty());
  // The form's own teardown still runs once, even though it never opened a window.
  EXPECT_EQ(teardowns, 1);
}

TEST_F(WindowControllerTest, SecondTeardownDoesNothing) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  Call(ChangeRecord);
  ASSERT_EQ(driver->Press(6), "");
  ASSERT_TRUE(response.has_value());
  // SeverityNotice is what the repeated Teardown returned on the form's thread.
  EXPECT_EQ(second_teardown, SeverityNotice);
  EXPECT_EQ(teardowns, 1);  // the form's own teardown (closing its files) ran once
}

TEST_F(WindowControllerTest, FirstSizedEventDoesNotRefreshLaterOnesDo) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  Call(ChangeRecord);
  int before = refreshes;
  // The buffer changes without the window knowing. The first resize leaves the old text and does
  // not refresh; the second refreshes once and shows the new kind.
  rec().SetText("KIND", "Von hinten");  // changed behind the window's back
  ASSERT_EQ(driver->Resize({0, 0, 300, 200}), "");
  EXPECT_EQ(refreshes, before);
  EXPECT_EQ(Shown(2), "Facharbeiter");
  ASSERT_EQ(driver->Resize({0, 0, 320, 220}), "");
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_EQ(Shown(2), "Von hinten");
}

TEST_F(WindowControllerTest, CancelWithChangesFollowsCancelAction) {
  struct Case {
    uint8_t cancel_action;
    const char* answer;  // "" = no question expected
    const char* title;
    bool stays_open;
    const char* stored_kind;
    uint8_t response;
    bool edit = true;
  };
  // Without an edit, every cancel action closes cancelled. With an edit, 0 discards silently and 1
  // saves silently. 2 asks "Änderungen verwerfen!": Ja discards, Nein stays open. 3 asks "Save
  // Record": Ja saves, Nein discards, Abbrechen stays open. A response of 0 marks the cases that
  // stay open, where no response is checked.
  const Case cases[] = {
      // Nothing typed: every cancel action closes at once, without a question.
      {0, "", "", false, "Facharbeiter", RequestCancelled, false},
      {1, "", "", false, "Facharbeiter", RequestCancelled, false},
      {2, "", "", false, "Facharbeiter", RequestCancelled, false},
      {3, "", "", false, "Facharbeiter", RequestCancelled, false},
      {0, "", "", false, "Facharbeiter", RequestCancelled},
      {1, "", "", false, "Meister", RequestCompleted},  // saved without asking
      {2, "Ja", "Änderungen verwerfen!", false, "Facharbeiter", RequestCancelled},
      {2, "Nein", "Änderungen verwerfen!", true, "Facharbeiter", 0},
      {3, "Ja", "Save Record", false, "Meister", RequestCompleted},
      {3, "Nein", "Save Record", false, "Facharbeiter", RequestCancelled},
      {3, "Abbrechen", "Save Record", true, "Facharbeiter", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cancel_action) + " " + c.answer + (c.edit ? " edited" : ""));
    driver.reset();
    Unload();
    fs::remove(dir / "rates.tps");
    AddWage("L1", "Facharbeiter", "15.00");
    Load("L1");
    FormOptions o;
    o.cancel_action = c.cancel_action;
    Call(ChangeRecord, o);
    if (c.edit) {
      ASSERT_EQ(driver->Type(2, "Meister"), "");
    }
    // An empty answer means no question is expected, so nothing is queued.
    if (*c.answer) driver->AnswerNext(c.answer);
    ASSERT_EQ(driver->Press(6), "");
    std::vector<std::string> expected_titles;
    if (*c.title) expected_titles.push_back(c.title);
    EXPECT_EQ(MessageTitles(), expected_titles);
    EXPECT_EQ(driver->Titles().size(), c.stays_open ? 1u : 0u);
    // The form stays open with focus on 2 and the typed "Meister" intact. Closing it asks again;
    // the answer picked (Ja to discard for action 2, Nein to not save for action 3) leaves the
    // stored kind as Facharbeiter.
    if (c.stays_open) {
      EXPECT_FALSE(response.has_value());
      EXPECT_EQ(driver->Target()->Focused(), 2);
      EXPECT_EQ(Shown(2), "Meister");  // the typed value is still there
      ASSERT_EQ(driver->Close(), "");  // and closing asks again
      EXPECT_EQ(driver->Unanswered().empty(), false);
      ASSERT_EQ(driver->Answer(c.cancel_action == 2 ? "Ja" : "Nein"), "");
      EXPECT_TRUE(driver->Titles().empty());
    } else {
      ASSERT_TRUE(response.has_value());
      EXPECT_EQ(*response, c.response);
    }
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0], std::string("L1 ") + c.stored_kind + " 15");
  }
}

TEST_F(WindowControllerTest, UpdateRefusedAfterAnotherStationChangedTheRecord) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  Call(ChangeRecord);
  ASSERT_EQ(driver->Type(2, "Meister"), "");
  ASSERT_EQ(driver->Type(4, "18"), "");
  // The rename comes between typing and OK. The form's write is refused, the other station's
  // version is loaded into the form, and the typed values remain only in the history record.
  OtherStationRenames("L1", "Vorarbeiter");
  ASSERT_EQ(driver->Press(5), "");
  ASSERT_EQ(MessageTitles(), std::vector<std::string>{"Record Was Not Updated"});
  EXPECT_EQ(driver->Messages()[0].request.text,
            "This record was changed by another station. Those changes will now be displayed. "
            "Use the Ditto Button or Ctrl+' to recall your changes.");
  ASSERT_EQ(driver->Answer("OK"), "");
  // The form stays open and shows the other station's version.
  ASSERT_EQ(driver->Titles().size(), 1u);
  EXPECT_FALSE(response.has_value());
  EXPECT_EQ(Shown(2), "Vorarbeiter");
  EXPECT_EQ(Stored(), std::vector<std::string>{"L1 Vorarbeiter 15"});

  // Ctrl+' brings the typed values back, field by field; OK then writes them.
  ASSERT_EQ(driver->Key(kKeyCtrlQuote, 2), "");
  EXPECT_EQ(Shown(2), "Meister");
  ASSERT_EQ(driver->Key(kKeyCtrlQuote, 4), "");
  EXPECT_EQ(Shown(4), "18,00");
  ASSERT_EQ(driver->Press(5), "");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCompleted);
  EXPECT_EQ(Stored(), std::vector<std::string>{"L1 Meister 18"});
}

TEST_F(WindowControllerTest, FailedChangeOffersToRetryCloseOrStayAndWritesOnce) {
  struct Case {
    const char* answer;  // to "Record Update Error"
    bool stays_open;
    uint8_t response;  // when closed
    const char* stored;
    int64_t writes;
  };
  const Case cases[] = {
      // Yes: tried again at once, and the second write goes through.
      {"Ja", false, RequestCompleted, "L1 Facharbeiter 16.5", 1},
      // No: the form closes and nothing is written.
      {"Nein", false, RequestCancelled, "L1 Facharbeiter 15", 0},
      // Cancel: the form stays with what was typed; the next OK writes it.
      {"Abbrechen", true, 0, "L1 Facharbeiter 15", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    driver.reset();
    Unload();
    CreateFiles();
    AddWage("L1", "Facharbeiter", "15.00");
    // Taken after AddWage, so the difference counts only the form's writes.
    const int64_t version = Version("L1");
    // The files exist, so opening and reading them writes nothing: the first write is the form's.
    InjectWriteFault(1);
    Load("L1");
    Call(ChangeRecord);
    ASSERT_EQ(driver->Type(4, "16,50"), "");
    // Two answers are queued in order: OK to the file manager's own failure report, then the
    // case's answer to "Record Update Error".
    driver->AnswerNext("OK");  // the file manager's report of the failed write
    driver->AnswerNext(c.answer);
    ASSERT_EQ(driver->Press(5), "");
    // No closes without asking about the changes a second time.
    ASSERT_EQ(MessageTitles().size(), 2u);
    EXPECT_EQ(MessageTitles()[0], "Record was not updated");
    EXPECT_EQ(MessageTitles()[1], "Record Update Error");
    EXPECT_EQ(driver->Messages()[1].request.buttons, kButtonYes | kButtonNo | kButtonCancel);
    EXPECT_EQ(driver->Titles().size(), c.stays_open ? 1u : 0u);
    EXPECT_EQ(Stored(), std::vector<std::string>{c.stored});
    // Each successful write raises version by one: 1 for Ja, 0 for Nein and Abbrechen until the
    // next OK.
    EXPECT_EQ(Version("L1"), version + c.writes);
    if (c.stays_open) {
      EXPECT_FALSE(response.has_value());
      EXPECT_EQ(Shown(4), "16,50");
      EXPECT_EQ(driver->Target()->Focused(), 2);
      ASSERT_EQ(driver->Press(5), "");
      EXPECT_EQ(driver->Titles().size(), 0u);
      ASSERT_TRUE(response.has_value());
      EXPECT_EQ(*response, RequestCompleted);
      EXPECT_EQ(Stored(), std::vector<std::string>{"L1 Facharbeiter 16.5"});
      EXPECT_EQ(Version("L1"), version + 1);
    } else {
      ASSERT_TRUE(response.has_value());
      EXPECT_EQ(*response, c.response);
    }
    // Cleared each round so the next case arms its single fault from a clean state.
    InjectWriteFault(0);
  }
}

// The failed insert leaves the form open and the file empty. The second OK adds one record without
// any new message, which is why the message count stays at 1.
TEST_F(WindowControllerTest, FailedInsertKeepsTheFormAndTheSecondOkAddsOneRecord) {
  CreateFiles();
  InjectWriteFault(1);
  rec().Clear();
  Call(InsertRecord);
  ASSERT_EQ(driver->Type(2, "Facharbeiter"), "");
  ASSERT_EQ(driver->Type(4, "15"), "");
  driver->AnswerNext("OK");
  ASSERT_EQ(driver->Press(5), "");
  ASSERT_EQ(MessageTitles(), std::vector<std::string>{"Record Insert Error"});
  // The form stays open with what was typed; nothing was added.
  ASSERT_EQ(driver->Titles().size(), 1u);
  EXPECT_FALSE(response.has_value());
  EXPECT_EQ(Shown(2), "Facharbeiter");
  EXPECT_EQ(Shown(4), "15,00");
  EXPECT_TRUE(Stored().empty());

  ASSERT_EQ(driver->Press(5), "");
  EXPECT_EQ(MessageTitles().size(), 1u);
  EXPECT_TRUE(driver->Titles().empty());
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCompleted);
  EXPECT_EQ(Stored(), std::vector<std::string>{"LI1 Facharbeiter 15"});
}

TEST_F(WindowControllerTest, QuestionOnOneThreadLeavesAnotherWindowWorking) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  // The edit followed by cancel raises "Save Record". The form's thread waits on that question
  // while the rest of the test runs.
  Call(ChangeRecord);  // default cancel action: ask before discarding changes
  ASSERT_EQ(driver->Type(2, "Meister"), "");
  ASSERT_EQ(driver->Press(6), "");
  ASSERT_EQ(MessageTitles(), std::vector<std::string>{"Save Record"});
  Window* form = driver->Target();

  // Meanwhile a second procedure on its own thread opens and works.
  struct Note : WindowController {
    // Setup sets no REQUEST and opens the same layout under the title "Notiz". Control 2 is bound
    // to a plain string, and 6 closes it.
    Severity Setup() override {
      if (Severity s = WindowController::Setup(); s != SeverityNone) return s;
      FIRSTFIELD = 2;
      OpenWindow(WageFormLayout()).SetTitle("Notiz");
      window()->Bind(2, UseText(text));
      AddCloseButton(6, RequestCancelled);
      return SeverityNone;
    }
    std::string text;
  };
  Note note;
  // note is captured by reference. Pressing 6 below closes Note, so its Execute returns while note
  // is still in scope.
  driver->Start([&] { note.Execute(); });
  // Switches the driver's target from the waiting form to Note; the typing below goes there.
  ASSERT_EQ(driver->UseWindow("Notiz"), "");
  ASSERT_EQ(driver->Type(2, "während der Frage"), "");
  // The bound string is kept in CP1252, so it is clipped and converted to UTF-8 before it is
  // compared.
  EXPECT_EQ(Cp1252ToUtf8(Clip(note.text)), "während der Frage");
  ASSERT_EQ(driver->Press(6), "");
  EXPECT_EQ(driver->Titles(), std::vector<std::string>{"Update the rates File"});
  // After Note closes, only the form remains, and it takes no input while its question is open.
  EXPECT_FALSE(form->AcceptsInput());

  // Ja to "Save Record" writes the edit and completes the form.
  ASSERT_EQ(driver->Answer("Ja"), "");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response, RequestCompleted);
  EXPECT_EQ(Stored(), std::vector<std::string>{"L1 Meister 15"});
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

TEST_F(WindowControllerTest, FormEndedWithItsThreadStillTearsDown) {
  AddWage("L1", "Facharbeiter", "15.00");
  Load("L1");
  // Non-strict, so leaving "Save Record" unanswered is allowed rather than a failure.
  strict = false;
  Call(ChangeRecord);
  ASSERT_EQ(driver->Type(2, "Meister"), "");
  ASSERT_EQ(driver->Press(6), "");  // "Save Record?" waits
  ASSERT_FALSE(driver->Unanswered().empty());
  // Ending the driver ends the form's thread mid-question. Teardown still runs once, no window
  // stays open and the edit is never written.
  driver.reset();  // the program closes down with the question open
  EXPECT_EQ(teardowns, 1);
  EXPECT_TRUE(WindowSystem::Get().OpenWindows().empty());
  EXPECT_EQ(Stored(), std::vector<std::string>{"L1 Facharbeiter 15"});  // nothing written
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

// A list of the window as the controller sees it: records what it is asked to do.
struct FakeBrowse : WindowBrowse {
  void SetSelecting(bool on) override { selecting = on; }
  Severity TakeEvent() override {
    ++events;
    return SeverityNone;
  }
  // std::exchange returns the flag and clears it, so each reload_due set produces at most one
  // refresh.
  bool NeedsRefresh() override { return std::exchange(reload_due, false); }
  void ApplySortOrder(int force) override { forces.push_back(force); }
  void RedrawControls() override { ++redraws; }
  void UpdateBuffer() override { ++synced; }
  void ArmKeys() override { ++armed; }
  void Teardown() override { ++torn_down; }
  bool selecting = false, reload_due = false;
  int events = 0, redraws = 0, synced = 0, armed = 0, torn_down = 0;
  std::vector<int> forces;
};

// Control 1 is the list and control 2 is the close button.
const WindowLayout& ListWindowLayout() {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$listwindow";
    l.title = "Liste";
    l.controls = {Control(kControlList).At({0, 0, 200, 100}), Control(kControlButton, "  ENDE")};
    return l;
  }();
  return layout;
}

struct ListWindow : WindowController {
  Severity Setup() override {
    REQUEST = GlobalRequest;
    if (Severity s = WindowController::Setup(); s != SeverityNone) return s;
    FIRSTFIELD = 1;
    AddCloseButton(2, RequestCancelled);
    // The browse is added before OpenWindow. The test expects the open-window event to reach it
    // and one sort-order refresh from it.
    AddBrowse(browse);
    OpenWindow(ListWindowLayout());
    ArmKeys();
    return SeverityNone;
  }
  FakeBrowse browse;
};

TEST(WindowControllerBrowses, ListsTakeEventsRefreshAndTearDownWithTheWindow) {
  ListWindow list;  // outlives the driver, which ends the thread that runs it
  uint8_t response = 0;
  TestDriver d;
  // SelectRecord is the request that makes the controller switch its browse to selecting.
  GlobalRequest = SelectRecord;  // called to pick a record
  d.Start([&] { response = list.Execute(); });
  FakeBrowse& b = list.browse;
  EXPECT_TRUE(b.selecting);
  EXPECT_EQ(b.armed, 1);
  EXPECT_GT(b.events, 0);          // the open-window event went through it
  EXPECT_EQ(b.forces.size(), 1u);  // OnWindowOpened refreshed once

  // A list that must reload refreshes the window after the event.
  b.reload_due = true;
  // With no rows the choice is refused. Focusing control 1 then carries an event, after which the
  // due reload refreshes once: the second entry in forces.
  EXPECT_NE(d.ChooseRow(1, 1), "");  // no rows: refused, nothing happens
  ASSERT_EQ(d.Focus(1), "");
  EXPECT_EQ(b.forces.size(), 2u);

  // Coming back after losing the focus forces a reload when the window asks for it.
  list.RESETONGAINFOCUS = 1;
  ASSERT_EQ(d.Activate(false), "");
  ASSERT_EQ(d.Activate(true), "");
  ASSERT_EQ(b.forces.size(), 3u);
  EXPECT_EQ(b.forces.back(), 1);

  // Called directly, it reaches UpdateBuffer once.
  list.SyncBrowseRecords();
  EXPECT_EQ(b.synced, 1);
  // The close button ends the list with RequestCancelled and tears the browse down once, leaving
  // no window.
  ASSERT_EQ(d.Press(2), "");
  EXPECT_EQ(response, RequestCancelled);
  EXPECT_EQ(b.torn_down, 1);
  EXPECT_TRUE(d.Titles().empty());
}

}  // namespace
}  // namespace razazo

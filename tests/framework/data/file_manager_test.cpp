/*
 * Checks FileManager on a DataFile kept in an SQLite file: opens that are counted and only reach
 * the disk at the first record operation, creation of a missing file, keyed reads and writes that
 * report through ErrorManager messages, detection of a record changed by another process,
 * read-only and damaged-key handling, saved states and buffers, procedure scopes, per-thread
 * counts, auto-numbering, and waiting on a locked file. Each fixture test runs in its own scratch
 * working directory, with recorded message boxes and a halt handler that only collects titles. A
 * second process of this same test binary acts as the other station.
 */
#include "framework/data/file_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "framework/data/file_registry.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// Two keys: KeyId on ID, declared with three flags, and KeyName on NAME and CITY. The
// KeyDescriptions test shows that KeyId refuses duplicates while KeyName allows them.
const RecordLayout& PersonLayout() {
  static const RecordLayout layout(
      "person", "PER",
      {{"ID", decl::String(10)},
       {"NAME", decl::String(20)},
       {"CITY", decl::String(20)},
       {"AMOUNT", decl::Dec(7, 2)}},
      {{"KeyId", {"ID"}, true, true, true}, {"KeyName", {"NAME", "CITY"}}});
  return layout;
}

// A file whose second key numbers its records within a group.
const RecordLayout& NumberedLayout() {
  static const RecordLayout layout(
      "numbered", "NUM",
      {{"GRP", decl::String(5)}, {"NR", decl::Long()}, {"TXT", decl::String(10)}},
      {{"KeyNr", {"NR"}}, {"KeyGrpNr", {"GRP", "NR"}, true}});
  return layout;
}

// The other station: a second process started from this test binary. It changes the CITY of
// person "1" in the person file of the working directory and ends; its exit code says whether
// the change was written.
int RunOtherStation(const char* city) {
  // Exit codes 10 to 13 tell which step failed (open, get by key 0, put, close), and 0 means the
  // change was written.
  RecordBuffer rec(PersonLayout());
  DataFile file(PersonLayout(), rec);
  if (file.Open() != kErrNone) return 10;
  rec.SetText("ID", "1");
  if (file.Get(0) != kErrNone) return 11;
  rec.SetText("CITY", city);
  if (file.Put() != kErrNone) return 12;
  return file.Close() == kErrNone ? 0 : 13;
}

// Runs during static initialisation of every process of this binary. Only the child started by
// OtherStationWrites has the variable set, so only that child does the station's work and leaves
// with _exit before any test runs; in the test process the value is just false.
const bool kIsOtherStation = [] {
  const char* city = std::getenv("RAZAZO_OTHER_STATION_CITY");
  if (city) _exit(RunOtherStation(city));
  return false;
}();

// Runs the other station in the working directory and returns its exit code.
int OtherStationWrites(const std::string& city) {
  // The child sets the variable and executes this binary again through /proc/self/exe, so the
  // station starts from a fresh image in the same working directory. It leaves with 127 if execl
  // returns.
  pid_t child = fork();
  if (child == 0) {
    setenv("RAZAZO_OTHER_STATION_CITY", city.c_str(), 1);
    execl("/proc/self/exe", "other-station", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // -1 stands for a child that did not exit normally, for example one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything a test needs: its own directory as working directory, a manager on the person
// file, a scripted message box and a halt that only counts.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created first so that every file of the test is made inside its own directory.
    scratch.emplace("razazo-fm-");
    dir = scratch->path();
    errors.Initialize();
    errors.SetHaltHandler([this](int, const std::string& title) { halts.push_back(title); });
    // FILENAMETEXT supplies the file name the messages show ("person"). The key names given to
    // AddKey are the ones a duplicate-key message reports.
    fm.Initialize(file, errors, &registry);
    fm.FILENAMETEXT = "person";
    fm.AddKey(0, "PER:KeyId");
    fm.AddKey(1, "PER:KeyName");
  }
  void TearDown() override {
    // The manager is shut down before the scratch object is destroyed, so it no longer holds the
    // file when the directory goes.
    fm.Shutdown();
    scratch.reset();
  }

  void AddPerson(const std::string& id, const std::string& name, const std::string& city) {
    // Clearing first leaves AMOUNT and any other field from a previous record blank. The ASSERT
    // only returns from this helper, not from the test.
    rec.Clear();
    rec.SetText("ID", id);
    rec.SetText("NAME", name);
    rec.SetText("CITY", city);
    ASSERT_EQ(fm.Insert(), SeverityNone) << id;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& s : boxes.shown) t.push_back(s.request.title);
    return t;
  }

  std::optional<ScratchWorkDir> scratch;
  fs::path dir;
  RecordingPresenter boxes;
  ScopedMessagePresenter scoped{boxes};
  ErrorManager errors;
  FileRegistry registry;
  // Declared before `file` because the DataFile is built on this buffer.
  RecordBuffer rec{PersonLayout()};
  DataFile file{PersonLayout(), rec};
  FileManager fm;
  std::vector<std::string> halts;
};

TEST_F(FileManagerTest, OpenAndCloseWithoutRecordOperationNeverTouchTheDisk) {
  // Open only counts; the first record operation does the open on disk, so a second Open and the
  // extra Closes create nothing.
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.Close(), SeverityNone);
  EXPECT_EQ(fm.Close(), SeverityNone);
  EXPECT_EQ(fm.Close(), SeverityNone);  // one close too many is harmless
  EXPECT_FALSE(fs::exists(dir / "person.tps"));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileManagerTest, FirstOperationCreatesTheMissingFileAndKeepsTheBuffer) {
  ASSERT_EQ(fm.Open(), SeverityNone);
  rec.SetText("NAME", "Vorgabe");
  // The file is created here, and the value already in the buffer survives the creation.
  EXPECT_EQ(fm.EnsureOpen(), SeverityNone);
  EXPECT_TRUE(fs::exists(dir / "person.tps"));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(Clip(rec.GetText("NAME")), "Vorgabe");
  EXPECT_TRUE(boxes.shown.empty());
  fm.Close();
  EXPECT_FALSE(file.IsOpen());  // the last close closes the file on disk
}

TEST_F(FileManagerTest, MissingFileIsRefusedWhenCreationIsOff) {
  // With creation off, the missing file is only found at the first record operation, which is
  // fatal and reports File Not Found (2).
  fm.CREATEIFMISSING = 0;
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.Next(), SeverityFatal);
  EXPECT_EQ(Titles(), std::vector<std::string>{"File Access Error"});
  EXPECT_EQ(boxes.shown[0].request.text,
            "File (person) could not be opened.  Error: File Not Found (2).  Press OK to end "
            "this application");
  EXPECT_EQ(halts.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "person.tps"));
}

TEST_F(FileManagerTest, OperationBeforeOpenShowsMessage39AndFails) {
  // Without an Open the operation raises message 39, which is fatal, so the box gets the
  // end-of-program suffix and the halt handler runs once.
  EXPECT_EQ(fm.Next(), SeverityFatal);
  ASSERT_EQ(Titles(), std::vector<std::string>{"File Usage Error"});
  EXPECT_EQ(boxes.shown[0].request.text,
            "Attempt to use file (person) before it was opened  Press OK to end this application");
  EXPECT_EQ(halts.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "person.tps"));
}

TEST_F(FileManagerTest, ReadsInKeyOrderAndStopsQuietlyAtTheEnd) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("3", "Zander", "Bonn");
  AddPerson("1", "\xC4rger", "K\xF6ln");  // Ärger, Köln
  AddPerson("2", "Meier", "Aachen");
  // Selects key 0 (ID) as the reading order, so the records come back as 1, 2, 3 whatever order
  // they were inserted in.
  file.Set(0);
  std::vector<std::string> ids;
  while (fm.Next() == SeverityNone) ids.push_back(std::string(Clip(rec.GetText("ID"))));
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(fm.AtEnd(), 1);
  // Reading backwards after the end works and resets AtEnd to 0.
  EXPECT_EQ(fm.Previous(), SeverityNone);  // a read clears the end mark
  EXPECT_EQ(fm.AtEnd(), 0);
  EXPECT_TRUE(boxes.shown.empty());

  rec.Clear();
  rec.SetText("ID", "1");
  EXPECT_EQ(fm.GetByKey(0), SeverityNone);
  EXPECT_EQ(rec.GetText("NAME"), "\xC4rger" + std::string(15, ' '));
  EXPECT_EQ(Clip(rec.GetText("CITY")), "K\xF6ln");
  rec.SetText("ID", "9");
  // A miss returns SeverityNotice without a box, from the quiet get and from the reporting get
  // alike. They differ only in what happens to the buffer.
  EXPECT_EQ(fm.GetByKeyQuiet(0), SeverityNotice);
  EXPECT_EQ(Clip(rec.GetText("NAME")), "\xC4rger");  // the quiet get leaves the buffer
  EXPECT_EQ(fm.GetByKey(0), SeverityNotice);
  EXPECT_EQ(rec.GetText("NAME"), std::string(20, ' '));  // the reporting get clears it
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FileManagerTest, DuplicateKeyNamesTheOffendingKey) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "Meier", "Bonn");
  rec.SetText("NAME", "Anders");
  // The quiet insert sets LastError and shows nothing; the plain insert below shows the box, which
  // names the key by its AddKey name.
  EXPECT_EQ(fm.InsertQuiet(), SeverityNotice);
  EXPECT_EQ(fm.LastError(), MsgDuplicateKey);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(fm.Insert(), SeverityNotice);
  ASSERT_EQ(Titles(), std::vector<std::string>{"Duplicate Key Error"});
  EXPECT_EQ(boxes.shown[0].request.text,
            "Adding this record creates a duplicate entry for the key: PER:KeyId");
  EXPECT_EQ(file.Records(), 1);
}

TEST_F(FileManagerTest, UpdateWritesTheCurrentRecord) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "Meier", "Bonn");
  rec.SetText("CITY", "Berlin");
  EXPECT_EQ(fm.Update(), SeverityNone);
  rec.Clear();
  rec.SetText("ID", "1");
  ASSERT_EQ(fm.GetByKey(0), SeverityNone);
  EXPECT_EQ(Clip(rec.GetText("CITY")), "Berlin");
}

TEST_F(FileManagerTest, ChangeByAnotherStationFailsTheUpdateAndShowsTheirVersion) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "Meier", "Bonn");
  rec.SetText("ID", "1");
  ASSERT_EQ(fm.GetByKey(0), SeverityNone);
  // The other process rewrites CITY of record 1 after this buffer read it.
  ASSERT_EQ(OtherStationWrites("Hamburg"), 0);

  rec.SetText("CITY", "Berlin");
  rec.SetText("NAME", "Meyer");
  // The update is refused because the record on disk changed after it was read, and the buffer is
  // reloaded with the disk version, so the local NAME change is lost as well.
  EXPECT_EQ(fm.Update(), SeverityNotice);
  ASSERT_EQ(Titles(), std::vector<std::string>{"Record Was Not Updated"});
  EXPECT_EQ(boxes.shown[0].request.text, "This record was changed by another station.");
  EXPECT_EQ(Clip(rec.GetText("CITY")), "Hamburg");  // the buffer shows their version
  EXPECT_EQ(Clip(rec.GetText("NAME")), "Meier");

  // Changing their version is fine; so is the quiet variant's silence on the next conflict.
  rec.SetText("CITY", "Berlin");
  // The buffer now matches the disk, so this update goes through.
  EXPECT_EQ(fm.Update(), SeverityNone);
  ASSERT_EQ(OtherStationWrites("Essen"), 0);
  rec.SetText("CITY", "Trier");
  // Same conflict, but the quiet variant only sets LastError: the box count stays 1 while the
  // buffer is still reloaded.
  EXPECT_EQ(fm.UpdateQuiet(), SeverityNotice);
  EXPECT_EQ(fm.LastError(), MsgChangedByOther);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(Clip(rec.GetText("CITY")), "Essen");
  EXPECT_EQ(fm.UpdateRecord(true, MsgChangedByOtherDitto), SeverityNone);  // nothing changed since
}

struct RejectingManager : FileManager {
  // Rejects exactly field number 3 and accepts every other one.
  Severity CheckField(int n) override { return n == 3 ? SeverityNotice : SeverityNone; }
};

TEST_F(FileManagerTest, ValidationStopsInsertAndUpdate) {
  RejectingManager strict;
  strict.Initialize(file, errors, &registry);
  EXPECT_EQ(strict.Open(), SeverityNone);
  int failed = 0;
  // CheckRecord reports the first rejected field through the pointer.
  EXPECT_EQ(strict.CheckRecord(&failed), SeverityNotice);
  EXPECT_EQ(failed, 3);
  rec.SetText("ID", "1");
  EXPECT_EQ(strict.Insert(), SeverityNotice);
  // The same rejection makes Insert return SeverityNotice but Update SeverityQuestion, and neither
  // writes a record.
  EXPECT_EQ(strict.Update(), SeverityQuestion);
  EXPECT_EQ(file.Records(), 0);

  // A file that is an alias of the strict one is checked by it, on a copy of its own buffer.
  RecordBuffer other_rec(PersonLayout());
  DataFile other(PersonLayout(), other_rec, "other.tps");
  FileManager alias;
  alias.Initialize(other, errors, &registry);
  // The alias hands its check to `strict`. The check runs on a copy of other_rec placed in
  // strict's buffer, and strict's own record is put back afterwards.
  alias.ALIASOF = &strict;
  rec.SetText("ID", "strict's own");
  other_rec.SetText("ID", "alias");
  failed = 0;
  EXPECT_EQ(alias.CheckRecord(&failed), SeverityNotice);
  EXPECT_EQ(failed, 3);
  // The ID field is 10 characters, so "strict's own" was stored as "strict's o".
  EXPECT_EQ(Clip(rec.GetText("ID")), "strict's o");  // put back after the check
  alias.Shutdown();
  strict.Shutdown();
}

TEST_F(FileManagerTest, ForeignFileIsRefusedAndLeftUnchanged) {
  const std::string foreign = "Das ist keine Datendatei, sondern ein Brief.\n";
  // Writes a file that is not a data file at the place where person.tps belongs.
  std::ofstream(dir / "person.tps", std::ios::binary) << foreign;
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.Next(), SeverityFatal);
  ASSERT_EQ(Titles(), std::vector<std::string>{"File Access Error"});
  EXPECT_EQ(halts.size(), 1u);
  // The refusal leaves the foreign file byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(dir / "person.tps"), foreign);
}

TEST_F(FileManagerTest, ReadOnlyFileOpensReadOnlyAfterTheNotice) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "Meier", "Bonn");
  fm.Close();
  std::string before = ReadFileBytes(dir / "person.tps");
  // Takes write permission away from the file and from its directory, so nothing can be written to
  // or beside it.
  fs::permissions(dir / "person.tps", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(fm.Open(), SeverityNone);
  rec.Clear();
  rec.SetText("ID", "1");
  EXPECT_EQ(fm.GetByKey(0), SeverityNone);
  ASSERT_EQ(Titles(), std::vector<std::string>{"Zugriff eingeschraenkt"});
  EXPECT_EQ(boxes.shown[0].request.text,
            "Sie koennen nicht schreiben auf person   Die Datei ist schreibgeschuetzt bzw. auf "
            "einer CD/DVD.");
  EXPECT_EQ(Clip(rec.GetText("NAME")), "Meier");
  // The low four bits of ACCESSMODE are 0 after switching to read-only.
  EXPECT_EQ(fm.ACCESSMODE & 0x0F, 0);

  rec.SetText("CITY", "Berlin");
  // Writes fail with SeverityNotice and a box each, but nothing halts and the file bytes stay the
  // same.
  EXPECT_EQ(fm.Update(), SeverityNotice);
  rec.SetText("ID", "2");
  EXPECT_EQ(fm.Insert(), SeverityNotice);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Zugriff eingeschraenkt", "Record was not updated",
                                                "Record Insert Error"}));
  EXPECT_TRUE(halts.empty());
  fm.Close();
  EXPECT_EQ(ReadFileBytes(dir / "person.tps"), before);

  // Read only for the rest of the run: the next open asks for nothing more.
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.EnsureOpen(), SeverityNone);
  EXPECT_EQ(boxes.shown.size(), 3u);
}

TEST_F(FileManagerTest, DamagedKeysAreRebuiltAfterTheNotice) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "Meier", "Bonn");
  AddPerson("2", "Abel", "Trier");
  fm.Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "person.tps").c_str(), &db), SQLITE_OK);
  // Removes key 1's index behind the manager's back so that the key is damaged.
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX \"KeyName\"", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // A quiet open leaves the repair to the caller.
  fm.DEFEROPEN = 0;
  EXPECT_EQ(fm.OpenQuiet(), SeverityNotice);
  EXPECT_EQ(fm.LastError(), MsgInvalidKey);
  EXPECT_TRUE(boxes.shown.empty());
  fm.DEFEROPEN = 1;

  EXPECT_EQ(fm.Open(), SeverityNone);
  file.Set(1);
  // The Invalid Key notice is shown, and the key is rebuilt because reading in key 1 order then
  // works.
  EXPECT_EQ(fm.EnsureOpen(), SeverityNone);
  ASSERT_EQ(Titles(), std::vector<std::string>{"Invalid Key"});
  EXPECT_EQ(boxes.shown[0].request.text, "person key file is invalid. Key must be rebuilt.");
  file.Set(1);
  // KeyName orders by NAME first, so "Abel" comes before "Meier".
  ASSERT_EQ(fm.Next(), SeverityNone);
  EXPECT_EQ(Clip(rec.GetText("NAME")), "Abel");
}

TEST_F(FileManagerTest, BuffersAndStatesComeBack) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "A", "x");
  AddPerson("2", "B", "x");
  AddPerson("3", "C", "x");
  file.Set(0);
  EXPECT_EQ(fm.Next(), SeverityNone);
  EXPECT_EQ(fm.Next(), SeverityNone);  // on "2"
  // Each push returns a handle, and the matching pop sets that handle to 0.
  uint16_t state = fm.PushState();
  uint16_t buffer = fm.PushBuffer();
  EXPECT_TRUE(fm.SameAsBuffer(buffer));
  file.Set(1);
  EXPECT_EQ(fm.Previous(), SeverityNone);  // somewhere else entirely: "C"
  EXPECT_FALSE(fm.SameAsBuffer(buffer));
  fm.PopBuffer(buffer, false);
  EXPECT_EQ(buffer, 0);
  // Restoring the state brings back both the record "2" and the file position, which the Next
  // below shows by reading "3".
  fm.PopState(state, true);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Clip(rec.GetText("ID")), "2");
  ASSERT_EQ(fm.Next(), SeverityNone);  // the position came back too
  EXPECT_EQ(Clip(rec.GetText("ID")), "3");
}

// An inner procedure that only reads gives the outer procedure its record "2" back after closing.
// One opened for update leaves its own record "1" in the buffer.
TEST_F(FileManagerTest, InnerProcedureThatOnlyReadGivesTheOuterRecordBack) {
  struct Case {
    uint8_t inner_usage;
    const char* id_after;  // what the outer procedure finds in the buffer
  };
  const Case cases[] = {{UsageRead, "2"}, {UsageUpdate, "1"}};
  {
    EXPECT_EQ(fm.Open(), SeverityNone);
    AddPerson("1", "A", "x");
    AddPerson("2", "B", "x");
    AddPerson("3", "C", "x");
    fm.Close();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner_usage);
    // The procedure name decides the scope that the registry keeps for each Open.
    ProcedureNameGuard outer(errors, "Browseperson");
    EXPECT_EQ(fm.Open(), SeverityNone);
    file.Set(0);
    EXPECT_EQ(fm.Next(), SeverityNone);
    EXPECT_EQ(fm.Next(), SeverityNone);  // the outer list stands on "2"
    {
      ProcedureNameGuard inner(errors, "Updateperson");
      EXPECT_EQ(fm.Open(), SeverityNone);
      EXPECT_EQ(fm.EnsureOpen(c.inner_usage), SeverityNone);
      rec.SetText("ID", "1");
      EXPECT_EQ(fm.GetByKey(0), SeverityNone);
      EXPECT_EQ(Clip(rec.GetText("ID")), "1");
      fm.Close();
    }
    EXPECT_EQ(Clip(rec.GetText("ID")), c.id_after);
    fm.Close();
    // Every scope is gone after the matching closes.
    EXPECT_TRUE(registry.scopes().empty());
  }
}

// Two Opens under the same procedure name share one scope and raise its NESTEDOPEN to 1. The file
// stays open until the second Close, and the registry still maps the file to its manager
// afterwards.
TEST_F(FileManagerTest, NestedOpensOfOneProcedureCloseItsScopeOnlyOnce) {
  ProcedureNameGuard proc(errors, "Browseperson");
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.EnsureOpen(), SeverityNone);
  EXPECT_EQ(fm.Open(), SeverityNone);
  ASSERT_EQ(registry.scopes().size(), 1u);
  EXPECT_EQ(registry.scopes()[0].NESTEDOPEN, 1);
  fm.Close();
  EXPECT_EQ(registry.scopes().size(), 1u);
  EXPECT_TRUE(file.IsOpen());
  fm.Close();
  EXPECT_TRUE(registry.scopes().empty());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(registry.ManagerOf(file), &fm);
}

TEST_F(FileManagerTest, PerThreadFilesKeepCountsPerThread) {
  // THREADED keeps open counts per thread, so each thread must open for itself.
  fm.THREADED = 1;
  int saved = CurrentThread();
  SetCurrentThread(1);
  EXPECT_EQ(fm.Open(), SeverityNone);
  EXPECT_EQ(fm.EnsureOpen(), SeverityNone);
  SetCurrentThread(2);
  EXPECT_EQ(fm.Next(), SeverityFatal);  // thread 2 never opened the file
  EXPECT_EQ(Titles(), std::vector<std::string>{"File Usage Error"});
  EXPECT_EQ(fm.Open(), SeverityNone);
  // The file is empty, so the read returns SeverityNotice rather than a record.
  EXPECT_EQ(fm.Next(), SeverityNotice);
  fm.Close();
  EXPECT_TRUE(file.IsOpen());  // thread 1 still uses it
  SetCurrentThread(1);
  EXPECT_EQ(fm.Next(), SeverityNotice);
  fm.Close();
  // Only the close by the last thread that opened the file closes it on disk.
  EXPECT_FALSE(file.IsOpen());
  SetCurrentThread(saved);
}

TEST_F(FileManagerTest, KeyDescriptions) {
  EXPECT_EQ(fm.KeyComponentCount(1), 2);
  // Key components are named in an upper-cased form, and text comparison by key ignores case.
  EXPECT_EQ(fm.KeyComponentName(1, 2), "UPPER(PER:CITY)");
  EXPECT_EQ(fm.KeyComponentField(1, 1), 1);
  EXPECT_EQ(fm.KeyOrderText(1, 0), "UPPER(PER:NAME),UPPER(PER:CITY)");
  // The second argument starts the list at that component; 0 gives all of them.
  EXPECT_EQ(fm.KeyOrderText(1, 2), "UPPER(PER:CITY)");
  EXPECT_EQ(fm.PRIMARYKEYNO, 1);
  EXPECT_EQ(fm.KEYLIST[0].DUPS, 0);
  EXPECT_EQ(fm.KEYLIST[1].DUPS, 1);
  rec.SetText("NAME", "M");
  // ClearKeyComponents fills components 1 to 2 of key 1. With true, text fields are filled with
  // 0xFF bytes; with false they are filled with spaces.
  fm.ClearKeyComponents(1, 1, 2, true);
  EXPECT_EQ(rec.GetText("NAME"), std::string(20, '\xFF'));
  fm.ClearKeyComponents(1, 1, 1, false);
  EXPECT_EQ(rec.GetText("NAME"), std::string(20, ' '));
}

// NR numbers records within each GRP: A gets 1 and 2, B gets 1, A gets 3, B gets 2, and an empty
// group gets 1. PrepareNewRecord(true) already writes a reserved record, so the count rises at
// reservation, and Insert writes into that record instead of adding another.
TEST(FileManagerNumbering, NumbersFromOneAndRestartsPerGroup) {
  ScratchWorkDir scratch("razazo-num-");
  RecordingPresenter boxes;
  ScopedMessagePresenter scoped(boxes);
  ErrorManager errors;
  errors.Initialize();
  FileRegistry registry;
  RecordBuffer rec(NumberedLayout());
  DataFile file(NumberedLayout(), rec);
  {
    FileManager fm;
    fm.Initialize(file, errors, &registry);
    // The third argument is the component that is numbered; here it is NR, the second component of
    // KeyGrpNr, and it sets HASAUTOINC.
    fm.AddKey(1, "NUM:KeyGrpNr", 2);
    EXPECT_EQ(fm.HASAUTOINC, 1);
    EXPECT_EQ(fm.Open(), SeverityNone);
    struct Step {
      const char* group;
      int64_t expected;
    };
    const Step steps[] = {{"A", 1}, {"A", 2}, {"B", 1}, {"A", 3}, {"B", 2}, {"", 1}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.group);
      rec.Clear();
      rec.SetText("GRP", s.group);
      ASSERT_EQ(fm.PrepareNewRecord(true), SeverityNone);
      EXPECT_EQ(rec.Get("NR").AsLong(), s.expected);
      rec.SetText("TXT", "fertig");
      ASSERT_EQ(fm.Insert(), SeverityNone);  // writes the reserved record
    }
    EXPECT_EQ(file.Records(), 6);
    // A reservation that is given up leaves no record behind.
    rec.Clear();
    rec.SetText("GRP", "C");
    ASSERT_EQ(fm.PrepareNewRecord(true), SeverityNone);
    EXPECT_EQ(file.Records(), 7);
    // Giving up the reservation deletes the record that PrepareNewRecord wrote.
    EXPECT_EQ(fm.ReleaseNumberedRecord(nullptr), SeverityNone);
    EXPECT_EQ(file.Records(), 6);
    fm.Close();
    fm.Shutdown();
  }
  {
    FileManager single;
    single.Initialize(file, errors, &registry);
    // On KeyNr alone the number runs over the whole file, and the highest NR among 1,2,1,3,2,1 is
    // 3, so the next one is 4.
    single.AddKey(0, "NUM:KeyNr", 1);
    EXPECT_EQ(single.Open(), SeverityNone);
    rec.Clear();
    ASSERT_EQ(single.PrepareNewRecord(), SeverityNone);
    EXPECT_EQ(rec.Get("NR").AsLong(), 4);  // highest NR so far is 3
    single.Close();
    single.Shutdown();
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// A station that writes the file while it is opened: the user is asked, in German, whether to
// wait on; giving up closes nothing and ends nothing, and waiting on opens it once it is free.
TEST_F(FileManagerTest, AFileAnotherStationIsWritingAsksToWaitAndNeverEndsTheProgram) {
  EXPECT_EQ(fm.Open(), SeverityNone);
  AddPerson("1", "Meier", "Bonn");
  fm.Close();
  const int wait_before = BusyWait();
  // A short busy wait so the locked file is reported quickly; the old value is restored at the
  // end.
  SetBusyWait(50);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "person.tps").c_str(), &other), SQLITE_OK);
  // The other connection holds the file locked until it commits.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  // Two queued answers: Retry waits once more and asks again, and Cancel then gives up.
  boxes.Answer(kButtonRetry);
  boxes.Answer(kButtonCancel);
  EXPECT_EQ(fm.Open(), SeverityNone);
  // Giving up fails the read without halting and without closing anything.
  EXPECT_NE(fm.Next(), SeverityNone);
  ASSERT_EQ(Titles(), (std::vector<std::string>{"Datei in Benutzung", "Datei in Benutzung"}));
  EXPECT_EQ(boxes.shown[0].request.text,
            "Die Datei person wird gerade von einer anderen Station geändert.|Wiederholen wartet "
            "weiter, Abbrechen öffnet sie jetzt nicht.");
  // The buttons read from the request carry the accelerator mark on "&Wiederholen".
  EXPECT_EQ(MessageButtons(boxes.shown[0].request),
            (std::vector<std::pair<std::string, int>>{{"&Wiederholen", kButtonRetry},
                                                      {"Abbrechen", kButtonCancel}}));
  EXPECT_TRUE(halts.empty());
  fm.Close();

  // The other station finishes while the question is open: waiting on opens the file.
  struct FinishingStation : MessagePresenter {
    sqlite3* other;
    int asked = 0;
    // Commits the other connection while the question is shown and answers Retry, so the next
    // attempt finds the file free.
    int Show(const MessageRequest&) override {
      ++asked;
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
      return kButtonRetry;
    }
  } station;
  station.other = other;
  {
    ScopedMessagePresenter scoped_station(station);
    EXPECT_EQ(fm.Open(), SeverityNone);
    EXPECT_EQ(fm.Next(), SeverityNone);
    EXPECT_EQ(Clip(rec.GetText("NAME")), "Meier");
    fm.Close();
  }
  // One question was enough, because the lock was released during that question.
  EXPECT_EQ(station.asked, 1);
  EXPECT_TRUE(halts.empty());
  sqlite3_close(other);
  SetBusyWait(wait_before);
}

}  // namespace
}  // namespace razazo

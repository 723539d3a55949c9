#pragma once
// ProgramTest: the fixture of window tests on the whole program. Every test runs in a scratch
// working directory with a settings folder of its own (ScratchWorkDir), between the program's
// real start-up (StartUp: record buffers, error manager, settings, the nine data files with
// their relations, the procedure table) and its real shut-down, with the strict headless driver
// (TestDriver: a message box still waiting when the test ends fails it). Procedures are started
// by their name in the procedure table, with a request, as the frame's menu or a list starts
// them; data files are seeded and read back through file handles of the test's own, so what the
// test puts in or reads out never passes through the program's buffers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/window/window_controller.h"
#include "platform/record.h"
#include "platform/window.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {

// One record as field values by field name; texts in UTF-8, numbers spelt as the runtime reads
// them ("12.5"), every value assigned with the runtime's conversion to the field's type.
using FieldValues = std::vector<std::pair<std::string, std::string>>;

class ProgramTest : public ::testing::Test {
 protected:
  // The program's start-up; the test fails at once when it refuses (runtime version check).
  void SetUp() override;
  // Ends every runtime thread still alive (their windows tear down and close their files),
  // fails the test for a message box nobody answered, switches write faults off (InjectWriteFault)
  // and runs the program's shut-down.
  void TearDown() override;

  TestDriver& driver() { return *driver_; }
  const TestDriver& driver() const { return *driver_; }

  // The program's shut-down now, as the program runs it once `Main` has returned; TearDown then
  // does not run it again. REQUIRES: no procedure is still running.
  void EndProgram();

  // Starts the procedure `name` of the procedure table on a runtime thread of its own with
  // `request` in GlobalRequest, as the menu (no request) or a list (insert, change, delete,
  // select) starts it, and runs until every thread waits. Returns "" or why not.
  std::string StartProcedure(std::string_view name, RequestCode request = RequestNone);
  // What the procedure last started with StartProcedure answered its caller; empty while it
  // runs or when its thread was ended before it returned.
  std::optional<ResponseCode> response() const { return response_; }

  // The open window that shows `layout` (the newest when several do); nullptr when none does.
  Window* FindWindow(const WindowLayout& layout) const;
  int CountWindows(const WindowLayout& layout) const;

  // Adds the records, in this order, to the data file of `layout` in the working directory
  // (created when missing; with no records, only created).
  void Seed(const RecordLayout& layout, const std::vector<FieldValues>& records);
  // Every record of that data file in record order; empty when there is no such file.
  std::vector<RecordBuffer> Records(const RecordLayout& layout);

  // The program's settings file in the test's settings folder.
  std::filesystem::path SettingsFile() const;

  ScratchWorkDir scratch{"razazo-program-"};

 private:
  std::unique_ptr<TestDriver> driver_;
  std::optional<ResponseCode> response_;
  bool started_ = false;
};

// Adds the records, in this order, to the data file of `layout` in the working directory
// (created when missing), as ProgramTest::Seed does; for tests that run without the fixture.
void SeedDataFile(const RecordLayout& layout, const std::vector<FieldValues>& records);

// The text of a record's field without trailing blanks, in UTF-8.
std::string FieldText(const RecordBuffer& record, std::string_view field);

}  // namespace razazo

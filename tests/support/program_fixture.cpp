/*
 * Supplies the per-test lifecycle and helpers for program-level tests. SetUp creates the test
 * driver before StartUp. TearDown destroys the driver before turning fault injection off and
 * shutting down, and started_ makes sure ShutDown runs at most once, even after EndProgram.
 * Procedures are started on driver threads, and their result is left in response_. The remaining
 * helpers find windows by layout name and write or read data files. They convert test text from
 * UTF-8 to Windows-1252 and back.
 */
#include "tests/support/program_fixture.h"

#include "app/startup.h"
#include "framework/settings/global_ini.h"
#include "framework/window/procedure.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "tests/support/driver_fault.h"

namespace razazo {

void ProgramTest::SetUp() {
  driver_ = std::make_unique<TestDriver>();
  // A failed ASSERT leaves started_ false, so TearDown skips ShutDown for a program that never
  // started.
  ASSERT_TRUE(StartUp()) << "the runtime version check refused the start";
  started_ = true;
}

void ProgramTest::TearDown() {
  // Destroying the driver first ends its threads and windows while the program is still started.
  driver_.reset();
  InjectWriteFault(0);
  if (started_) ShutDown();
  started_ = false;
}

void ProgramTest::EndProgram() {
  if (started_) ShutDown();
  started_ = false;
}

std::string ProgramTest::StartProcedure(std::string_view name, RequestCode request) {
  // The entry is checked here, so an unknown name gives a message at once instead of a failing
  // thread.
  if (!FindProcedureEntry(name)) return "Die Prozedur " + std::string(name) + " gibt es nicht";
  // Cleared so that a result from an earlier procedure cannot be read as this one's.
  response_.reset();
  std::string procedure(name);
  // The name is copied into a string, because the string_view may not outlive the thread that runs
  // the lambda later.
  driver_->Start([this, procedure, request] { response_ = CallProcedure(procedure, request); },
                 procedure);
  return {};
}

// The last match is kept, so with several windows of one layout the one latest in OpenWindows()
// order is returned.
Window* ProgramTest::FindWindow(const WindowLayout& layout) const {
  Window* found = nullptr;
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == layout.name) found = w;
  return found;
}

int ProgramTest::CountWindows(const WindowLayout& layout) const {
  int n = 0;
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == layout.name) ++n;
  return n;
}

void ProgramTest::Seed(const RecordLayout& layout, const std::vector<FieldValues>& records) {
  SeedDataFile(layout, records);
}

void SeedDataFile(const RecordLayout& layout, const std::vector<FieldValues>& records) {
  RecordBuffer buffer(layout);
  DataFile file(layout, buffer);
  // A missing file is created and then opened again. Any other open error falls through to the
  // IsOpen assertion below.
  if (file.Open() == kErrFileNotFound) {
    ASSERT_EQ(file.Create(), kErrNone) << ERROR();
    ASSERT_EQ(file.Open(), kErrNone) << ERROR();
  }
  ASSERT_TRUE(file.IsOpen()) << ERROR() << " " << FILEERRORMSG();
  for (const FieldValues& record : records) {
    buffer.Clear();
    for (const auto& [field, value] : record) {
      // A negative index means the layout has no such field. The assertion stops the seeding
      // there.
      ASSERT_GE(layout.FieldIndex(field), 0) << layout.label() << " has no field " << field;
      // Test values are written in UTF-8 and stored as Windows-1252 text.
      buffer.Set(layout.FieldIndex(field), Value::Text(Utf8ToCp1252(value)));
    }
    ASSERT_EQ(file.Add(), kErrNone) << ERROR() << " " << FILEERRORMSG();
  }
  file.Close();
}

std::vector<RecordBuffer> ProgramTest::Records(const RecordLayout& layout) {
  std::vector<RecordBuffer> out;
  RecordBuffer buffer(layout);
  DataFile file(layout, buffer);
  // A file that cannot be opened yields an empty vector, not a failure.
  if (file.Open() != kErrNone) return out;
  file.SetRecordOrder();
  while (file.Next() == kErrNone) out.push_back(buffer);
  file.Close();
  return out;
}

std::filesystem::path ProgramTest::SettingsFile() const {
  return scratch.config_home() / "razazo" / kSettingsFileName;
}

std::string FieldText(const RecordBuffer& record, std::string_view field) {
  // Clip comes before the conversion, which turns the stored Windows-1252 text into UTF-8 for
  // comparison with test literals.
  return Cp1252ToUtf8(Clip(record.GetText(field)));
}

}  // namespace razazo

// razazo script FILE: runs the program headless in the working directory and plays the script
// through the headless driver (see platform/headless.h for the lines a script may hold).
#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/cli.h"
#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "app/startup.h"
#include "calc/job_io.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/headless.h"
#include "platform/record.h"
#include "platform/threads.h"

namespace razazo {

namespace {

std::string FieldValue(std::string_view label, std::string* value) {
  size_t colon = label.find(':');
  const RecordLayout* layout =
      colon == std::string_view::npos ? nullptr : FindLayout(label.substr(0, colon));
  if (!layout || layout->FieldIndex(label) < 0) return "unbekanntes Feld " + std::string(label);
  Value v = RecordOf(*layout).Get(label);
  *value = Cp1252ToUtf8(Clip(v.AsText()));
  return {};
}

// Counts with a file object of its own, so that the program's files and buffers stay as they are.
std::string RecordCount(std::string_view label, long* count) {
  const RecordLayout* layout = FindLayout(label);
  if (!layout) return "unbekannte Datei " + std::string(label);
  RecordBuffer buffer(*layout);
  DataFile file(*layout, buffer);
  int code = file.Open(kAccessReadOnly | kDenyNone);
  if (code == 2) {
    *count = 0;  // a file that was never created holds no records
    return {};
  }
  if (code != 0)
    return "die Datei " + file.Name() + " lässt sich nicht lesen (Fehler " + std::to_string(code) +
           ")";
  *count = static_cast<long>(file.Records());
  file.Close();
  return {};
}

}  // namespace

int RunScriptCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "razazo script: Aufruf: razazo script DATEI\n");
    return kExitUsage;
  }
  std::ifstream in;
  std::string why = OpenInputFile(args[0], in);
  if (!why.empty()) {
    std::fprintf(stderr, "razazo script: das Skript %s %s\n", ShortQuote(args[0], 80).c_str(),
                 why.c_str());
    return kExitUsage;
  }
  if (!StartUp()) return kExitFailed;
  RegisterProcedures();
  int code = RunScriptStream(in, std::cout);
  ShutDown();
  return code;
}

int RunScriptStream(std::istream& in, std::ostream& out) {
  int code = 0;
  std::string ended;  // outlives the driver, whose end may still raise a message
  {
    HeadlessDriver driver;
    // A fatal message ends the program once answered. Here the script must learn of it, so
    // the thread that raised it stops and waits until the driver ends every thread.
    GlobalErrors().SetHaltHandler([&ended](int, const std::string& title) {
      ended = "das Programm hat sich nach der Meldung \"" + Cp1252ToUtf8(title) + "\" beendet";
      Scheduler& scheduler = Scheduler::Get();
      if (!scheduler.OnThread()) return;
      for (;;) scheduler.Suspend();  // unwinds when the driver ends the thread
    });
    ScriptHooks hooks;
    hooks.start_frame = [&driver] { return driver.StartNamed("Main"); };
    hooks.field_value = FieldValue;
    hooks.record_count = RecordCount;
    hooks.program_ended = [&ended] { return ended; };
    code = RunScript(in, out, driver, hooks);
  }  // the driver ends every thread still running: their windows close, their files too
  GlobalErrors().SetHaltHandler(nullptr);
  return code;
}

}  // namespace razazo

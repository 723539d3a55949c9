// `razazo print PrintAKA|PrintAKAlief|PrintAKArech --order ID` as a user runs it: the document
// of a stored order as a PDF, and a clear refusal of an order that is not stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;
// SetUp seeds order AI7 and one calculation line tied to it by AUFID; the print commands read both
// from the directory given by --data.
class DocumentCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedDataFile(AuftragLayout(), {{{"AUFID", "AI7"},
                                    {"KUND1", "Druckerei Weiß"},
                                    {"ANNR", "A-7"},
                                    {"RECNR", "R-7"},
                                    {"STEUNR", "98/765/43210"},
                                    {"MWST", "19"},
                                    {"GEPR", "100"},
                                    {"GEMWST", "19"},
                                    {"GEBRUTTO", "119"}}});
    SeedDataFile(AkalkLayout(), {{{"KALKID", "AK1"},
                                  {"AUFID", "AI7"},
                                  {"ETBEZ", "Rund 5cm durchm"},
                                  {"EST", "80"},
                                  {"KSTP", "1.25"},
                                  {"KGESP", "100"}}});
  }
  // Runs `print` on the scratch data; output and errors are captured under config_home, so they
  // stay out of the data directory.
  CommandOutcome Run(const std::string& args) {
    return RunCommand(std::string("'") + RAZAZO_PROGRAM + "' --data '" + scratch.path().string() +
                          "' print " + args,
                      scratch.config_home() / "out.txt", scratch.config_home() / "err.txt");
  }
  ScratchWorkDir scratch;
};

// pdftotext writes the PDF's text to stdout ("-"). Amounts appear in German format: GEPR 100 as
// "100,00 EUR" and GEBRUTTO 119 as "119,00".
TEST_F(DocumentCommand, WritesTheInvoiceOfAStoredOrder) {
  fs::path pdf = scratch.path() / "rechnung.pdf";
  CommandOutcome r = Run("PrintAKArech --order AI7 --pdf '" + pdf.string() + "'");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  CommandOutcome text =
      RunCommand("pdftotext '" + pdf.string() + "' -", scratch.config_home() / "t.txt",
                 scratch.config_home() / "e.txt");
  for (const char* shown : {"Druckerei Weiß", "Rechnungsnr.:", "R-7", "Steuer-Nr.:", "98/765/43210",
                            "Rund 5cm durchm", "100,00 EUR", "119,00"})
    EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
}

// An unknown id and an id containing spaces exit with 1 and name the missing order. A missing
// --order, and a document name outside the three, exit with 2 and print usage text.
TEST_F(DocumentCommand, RefusesAnUnknownOrderAndADocumentWithoutOrder) {
  fs::path pdf = scratch.path() / "angebot.pdf";
  struct Case {
    std::string args;
    int exit_code;
    std::string said;
  };
  const Case cases[] = {
      {"PrintAKA --order AI8 --pdf '" + pdf.string() + "'", 1,
       "es gibt keinen gespeicherten Auftrag mit der Id \"AI8\""},
      {"PrintAKAlief --order 'AI7 AI7 AI7 AI7' --pdf '" + pdf.string() + "'", 1,
       "es gibt keinen gespeicherten Auftrag"},
      {"PrintAKA --pdf '" + pdf.string() + "'", 2, "--order ID"},
      {"PrintLOH:Keyloid --order AI7", 2, "Aufruf"},
  };
  for (const Case& c : cases) {
    CommandOutcome r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << "\n" << r.err;
    // Every case shares one PDF path, so a file left by any case would fail the checks for the
    // cases after it.
    EXPECT_FALSE(fs::exists(pdf)) << c.args;
  }
}

}  // namespace
}  // namespace razazo

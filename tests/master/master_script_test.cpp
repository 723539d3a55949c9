// A new installation as a person meets it: `razazo script` enters wage rates, a branch's fixed
// costs, an outside service, standard texts of all four categories and the VAT rate with the tax
// number through the menu; a second run of the program finds all of it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// Each test runs the real program in a scratch directory, with its own config home, and feeds it a
// script file.
class MasterScript : public ::testing::Test {
 protected:
  // Writes the script into the scratch directory and runs `script` there, with XDG_CONFIG_HOME
  // pointing into the scratch area; output and errors go to out.txt and err.txt.
  CommandOutcome Run(const std::string& script) {
    std::ofstream(dir / "skript.txt", std::ios::binary) << script;
    return RunCommand("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" +
                          scratch.config_home().string() + "' '" + RAZAZO_PROGRAM +
                          "' script skript.txt",
                      dir / "out.txt", dir / "err.txt");
  }
  // Declared before dir, because dir is initialised from scratch.path() and members are built in
  // declaration order.
  ScratchWorkDir scratch{"razazo-master-script-"};
  const fs::path dir = scratch.path();
};

// One standard text of a category, typed through the list's form.
std::string Text(const std::string& name, int radio, const std::string& line1) {
  return "press 2\nwindow Neue Standardtexte\ntype 4 " + name + "\npress " + std::to_string(radio) +
         "\ntype 15 " + line1 + "\npress 23\nwindow \"  Standardtexte\"\n";
}

// The first run enters each kind of record and checks the form's computed fixed-cost fields and
// the record count of each data file. The second run is a new process that must find everything in
// the lists, then changes the VAT rate from 19 to 16 and still counts one mwst record.
TEST_F(MasterScript, WhatANewInstallationEntersIsThereAfterARestart) {
  const std::string enter = R"(frame
menu Lohnkosten
press 2
window NEUE LÖHNE
type 4 Facharbeiter
type 6 15
press 7
window " ÜBERSICHT  LOHNKOSTEN"
expect cell 1 1 2 15,00
press 7
menu Fixkosten
press 2
window NEU FIXKOSTEN
type 4 1000
type 12 200
type 20 150
type 22 50
press 16
press 10
expect text 9 1.400,00
expect text 27 70,0000
expect text 42 8,7500
expect text 44 0,14583
expect text 41 20
expect text 48 480
press 61
window " Übersicht Fixkosten / Stammbetrieb ....Betriebsteile"
press 7
menu Fremdleistungen
press 2
window NEUE Fremdleistung
expect text 10 m²
type 4 Druck
type 6 Druckerei Meier
type 8 12,5
press 33
window Übersicht FREMDKOSTEN
press 7
menu Standard-Texte
)" + Text("Einleitung 1", 7, "Vielen Dank für Ihre Anfrage.") +
                            Text("Zahlung 1", 8, "Zahlbar innerhalb von 14 Tagen.") +
                            Text("Gruss", 9, "Mit freundlichen Grüßen") +
                            Text("Info 1", 10, "Lieferung frei Haus.") + R"(press 7
menu Steuernr. / MwSt
press 3
window Adding a mwst Record
type 4 19
type 6 12/345/67890
press 7
window "Details  MwSt / Steuer-Nr.  "
press 7
expect count lohn 1
expect count fixbe 1
expect count fremd 1
expect count fremneu 1
expect count text 4
expect count mwst 1
)";
  // A nonzero exit means a script step failed; its output and errors are printed.
  CommandOutcome first = Run(enter);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;

  CommandOutcome again = Run(R"(frame
menu Lohnkosten
expect cell 1 1 1 Facharbeiter
expect cell 1 1 2 15,00
press 7
menu Fixkosten
expect cell 1 1 1 Stammhaus
expect cell 1 1 2 1.400,00
expect cell 1 1 3 70,0000
expect cell 1 1 4 5
expect cell 1 1 5 8
press 7
menu Fremdleistungen
expect cell 1 1 1 Druck
expect cell 1 1 2 Druckerei Meier
expect cell 1 1 7 12,50
expect cell 1 1 8 m²
press 7
menu Standard-Texte
expect rows 1 4
expect cell 1 1 2 Einleitung
expect cell 1 2 2 Unterschrift
expect cell 1 2 3 Mit freundlichen Grüßen
expect cell 1 3 2 Zahlungsbedingung
expect cell 1 4 2 Zusatzinfo
press 7
menu Steuernr. / MwSt
expect cell 1 1 1 19
expect cell 1 1 2 12/345/67890
press 3
window Changing a mwst Record
type 4 16
press 7
window "Details  MwSt / Steuer-Nr.  "
expect cell 1 1 1 16
expect count mwst 1
)");
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
}

}  // namespace
}  // namespace razazo

/*
 * Tests how start-up builds the nine data-file managers from the dictionary: their settings and
 * keys, that no file appears before the first record operation, and that a foreign kalk.tps is
 * refused and left untouched. Further tests cover the relation rules linking auftrag, akalk and
 * mwst (cascading AUFID updates, clearing on delete) and how window layouts bind use names to
 * record fields and registered globals. Each test brackets its work with GlobalErrors
 * Initialize/Shutdown and SetUpDataFiles/ShutDownDataFiles. The global record buffers outlive a
 * test, so tests that fill them clear them at the end.
 */
#include "app/dictionary/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/dictionary/dictionary.h"
#include "platform/encoding.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

TEST(DataFiles, SettingUpTheNineManagersOpensNoFile) {
  ScratchWorkDir scratch("razazo-setup-");
  const fs::path& dir = scratch.path();
  GlobalErrors().Initialize();
  SetUpDataFiles();

  // Each label is paired with its key descriptions in declaration order. They are compared as
  // vectors, so the order matters.
  const std::vector<std::pair<const char*, std::vector<std::string>>> expected = {
      {"kalk",
       {"KAL:Keyfrid", "KAL:Keyloid", "KAL:Keyfiid", "KAL:Keyauf", "KAL:KeyDomh", "KAL:KeyStck",
        "KAL:KeyFlaeche"}},
      {"fremd", {"FRE:Keyfrid", "FRE:Keyfremdneu"}},
      {"lohn", {"LOH:Keyloid", "LOH:Keylbez"}},
      {"fixbe", {"FIX:Keyfiid"}},
      {"fremneu", {"FRN:Keyfrid", "FRN:Keyfremdneu"}},
      {"auftrag",
       {"AUF:Keystatid", "AUF:Keyanr", "AUF:Keyaufid", "AUF:KeyKund", "AUF:Keystr", "AUF:Keyort",
        "AUF:Keymwst"}},
      {"akalk",
       {"AKA:Keyfrid", "AKA:Keyloid", "AKA:Keyfiid", "AKA:Keyauf", "AKA:KeyDomh", "AKA:KeyStck",
        "AKA:KeyFlaeche"}},
      {"text", {"TEX:Keytxtbez"}},
      {"mwst", {"MWS:Keymwst"}},
  };
  for (const auto& [label, keys] : expected) {
    SCOPED_TRACE(label);
    FileManager* m = AccessOf(label);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->DisplayName(), label);
    // Every one of the nine managers must carry the same settings.
    EXPECT_EQ(m->CREATEIFMISSING, 1);
    EXPECT_EQ(m->RECOVERWAIT, 10);
    EXPECT_EQ(m->DEFEROPEN, 1);
    EXPECT_EQ(m->ACCESSMODE, 0x42);
    EXPECT_EQ(m->HASAUTOINC, 0);
    // The manager works on the global record buffer of its layout, not on a copy.
    EXPECT_EQ(m->RECORDADDRESS, &RecordOf(*FindLayout(label)));
    std::vector<std::string> got;
    for (const auto& k : m->KEYLIST) got.push_back(k.PDESCRIPTION);
    EXPECT_EQ(got, keys);
    // After set-up the file is not open yet.
    EXPECT_FALSE(m->DATAFILE->IsOpen());
  }
  // Lookup by the three-letter prefix and by layout reaches the same manager as the accessor
  // functions.
  EXPECT_EQ(&KalkAccess(), AccessOf("KAL"));
  EXPECT_EQ(&MwstAccess(), &AccessOf(MwstLayout()));
  EXPECT_EQ(AccessOf("nix"), nullptr);
  // The directory is still empty, so set-up created no file.
  EXPECT_TRUE(fs::is_empty(dir));

  // The first record operation creates the file, under its label.
  RecordingPresenter boxes;
  ScopedMessagePresenter scoped(boxes);
  LohnAccess().Open();
  // On the newly created, empty file, Next reports SeverityNotice and the manager is at its end.
  EXPECT_EQ(LohnAccess().Next(), SeverityNotice);
  EXPECT_EQ(LohnAccess().AtEnd(), 1);
  EXPECT_TRUE(fs::exists(dir / "lohn.tps"));
  LohnAccess().Close();
  // Creating the file shows no message box.
  EXPECT_TRUE(boxes.shown.empty());

  ShutDownDataFiles();
  GlobalErrors().Shutdown();
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

TEST(DataFiles, ForeignKalkFileIsRefusedAndLeftUnchanged) {
  ScratchWorkDir scratch("razazo-foreign-");
  const fs::path& dir = scratch.path();
  std::string foreign;
  // 4096 bytes of a fixed pattern serve as content that is no data file of the program.
  for (int i = 0; i < 4096; ++i) foreign.push_back(static_cast<char>(i * 7 % 256));
  std::ofstream(dir / "kalk.tps", std::ios::binary) << foreign;

  RecordingPresenter boxes;
  ScopedMessagePresenter scoped(boxes);
  GlobalErrors().Initialize();
  std::vector<std::string> halts;
  // The handler collects halts instead of ending the test process.
  GlobalErrors().SetHaltHandler([&halts](int, const std::string& t) { halts.push_back(t); });
  SetUpDataFiles();
  KalkRecord().SetReal("EST", 5);
  KalkAccess().Open();
  // The open fails fatally with exactly one "File Access Error" box naming the file by its label.
  EXPECT_EQ(KalkAccess().Next(), SeverityFatal);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].request.title, "File Access Error");
  EXPECT_NE(boxes.shown[0].request.text.find("File (kalk) could not be opened.  Error: "),
            std::string::npos);
  EXPECT_EQ(halts, std::vector<std::string>{"File Access Error"});
  KalkAccess().Close();
  ShutDownDataFiles();
  // The handler captures the local vector by reference, so it is removed before that vector goes
  // out of scope.
  GlobalErrors().SetHaltHandler(nullptr);
  GlobalErrors().Shutdown();

  std::string after = ReadFileBytes(dir / "kalk.tps");
  // The refused file keeps every byte.
  EXPECT_EQ(after, foreign);
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

// The rules between orders, their positions and the VAT file, as the dictionary declares them
// and start-up sets them up.
TEST(DataFiles, TheManagersLinkOrdersPositionsAndVat) {
  GlobalErrors().Initialize();
  SetUpDataFiles();
  RelationManager& auf = *RelationOf("auftrag");
  // auftrag has two relations. The first links mwst without a key of its own; the second reaches
  // akalk through AKA:Keyauf, cascading updates and clearing on delete.
  ASSERT_EQ(auf.RELATIONS.size(), 2u);
  EXPECT_EQ(auf.RELATIONS[0].FILE, RelationOf("mwst"));
  EXPECT_EQ(auf.RELATIONS[0].HISKEY, nullptr);
  EXPECT_EQ(auf.RELATIONS[1].FILE, RelationOf("akalk"));
  EXPECT_EQ(auf.RELATIONS[1].HISKEY->label, "AKA:Keyauf");
  EXPECT_EQ(auf.RELATIONS[1].UPDATEMODE, RuleCascade);
  EXPECT_EQ(auf.RELATIONS[1].DELETEMODE, RuleClear);
  ASSERT_EQ(auf.RELATIONS[1].FIELDS->size(), 1u);
  AuftragRecord().SetText("AUFID", "AI5");
  // The link's left side reads AUFID live from AuftragRecord. Only three characters are compared,
  // so padding after the value does not matter.
  EXPECT_EQ(auf.RELATIONS[1].FIELDS->entries()[0].LEFT.Get().AsText().substr(0, 3), "AI5");
  RelationManager& mws = RelationOf(MwstLayout());
  ASSERT_EQ(mws.RELATIONS.size(), 1u);
  EXPECT_EQ(mws.RELATIONS[0].HISKEY->label, "AUF:Keymwst");
  EXPECT_EQ(mws.RELATIONS[0].UPDATEMODE, RuleNone);
  ASSERT_EQ(RelationOf("akalk")->RELATIONS.size(), 1u);
  EXPECT_EQ(RelationOf("akalk")->RELATIONS[0].FILE, &auf);
  for (const char* plain : {"kalk", "fremd", "fremneu", "lohn", "fixbe", "text"})
    EXPECT_TRUE(RelationOf(plain)->RELATIONS.empty()) << plain;
  EXPECT_EQ(RelationOf("auftrag")->OWNFILE, &AuftragAccess());
  EXPECT_EQ(RelationOf("nix"), nullptr);
  ShutDownDataFiles();
  GlobalErrors().Shutdown();
  // The global auftrag buffer outlives the test and would otherwise carry AI5 into the next one.
  AuftragRecord().Clear();
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

// Reads akalk through its own RecordBuffer and DataFile, apart from the global manager, and maps
// each KALKID to its AUFID. It returns an empty map if the file cannot be opened.
std::map<std::string, std::string> PositionOrders() {
  RecordBuffer rec(AkalkLayout());
  DataFile file(AkalkLayout(), rec);
  std::map<std::string, std::string> out;
  if (file.Open() != kErrNone) return out;
  file.SetRecordOrder();
  while (file.Next() == kErrNone)
    out[std::string(Clip(rec.GetText("KALKID")))] = std::string(Clip(rec.GetText("AUFID")));
  file.Close();
  return out;
}

TEST(DataFiles, AnOrdersNewIdReachesItsPositionsAndDeletingItKeepsThemWithoutOrder) {
  ScratchWorkDir scratch("razazo-orders-");
  RecordingPresenter boxes;
  ScopedMessagePresenter scoped(boxes);
  GlobalErrors().Initialize();
  SetUpDataFiles();
  ASSERT_EQ(AuftragRelation().Open(), SeverityNone);
  AuftragRecord().Clear();
  AuftragRecord().SetText("AUFID", "AI1");
  ASSERT_EQ(AuftragAccess().Insert(), SeverityNone);
  // K3 belongs to AI2, an order never inserted. It is the control row that the changes to AI1 must
  // not touch.
  for (auto [kalkid, aufid] : {std::pair{"K1", "AI1"}, {"K2", "AI1"}, {"K3", "AI2"}}) {
    AkalkRecord().Clear();
    AkalkRecord().SetText("KALKID", kalkid);
    AkalkRecord().SetText("AUFID", aufid);
    ASSERT_EQ(AkalkAccess().Insert(), SeverityNone);
  }

  AuftragRecord().Clear();
  AuftragRecord().SetText("AUFID", "AI1");
  ASSERT_EQ(AuftragAccess().GetByKey(AuftragLayout().KeyIndex("Keyaufid")), SeverityNone);
  // This records the current AUFID, AI1, before the buffer changes it. The cascade then moves
  // exactly the positions of AI1 to AI9.
  AuftragRelation().RememberLinkValues();
  AuftragRecord().SetText("AUFID", "AI9");
  EXPECT_EQ(AuftragRelation().Update(false), SeverityNone);
  using Orders = std::map<std::string, std::string>;
  EXPECT_EQ(PositionOrders(), (Orders{{"K1", "AI9"}, {"K2", "AI9"}, {"K3", "AI2"}}));

  EXPECT_EQ(AuftragRelation().Delete(false), SeverityNone);
  // Deleting the order blanks AUFID in its positions but keeps the positions themselves.
  EXPECT_EQ(PositionOrders(), (Orders{{"K1", ""}, {"K2", ""}, {"K3", "AI2"}}));
  EXPECT_TRUE(boxes.shown.empty());
  AuftragRelation().Close();
  ShutDownDataFiles();
  GlobalErrors().Shutdown();
  ClearAllRecords();
}

// Layouts name their use variables by the dictionary's field labels; SetUpDataFiles installs
// the resolver that finds them in the global record buffers.
TEST(DataFiles, WindowLayoutsFindFieldLabelsAndRegisteredGlobals) {
  // A static layout outlives the window the driver opens from it. Being built here, not through
  // LayoutDeclaration, it is never checked or registered.
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$usenames";
    l.title = "Namen";
    l.controls = {Control(kControlEntry).Use("LOH:LBEZ").Picture("s50"),
                  Control(kControlEntry).Use("TestRunningNet").Picture("n10.`2"),
                  Control(kControlEntry).Use("LOH:GIBTESNICHT").Picture("s5")};
    return l;
  }();
  // Static, so the bound variable still exists when the driver writes to it. The value of 99.5
  // afterwards shows that the control writes to this very variable.
  static double running_net = 1234.5;
  RegisterUseName("TestRunningNet", UseReal(running_net));
  GlobalErrors().Initialize();
  DataFilesScope files;
  LohnRecord().SetText("LBEZ", "Aushilfe");
  TestDriver d;
  // The window's event loop runs until WaitEvent reports the window closed.
  d.Start([] {
    Window& w = Window::Open(layout);
    while (w.WaitEvent()) {
    }
  });
  Window* w = d.Target();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ShownText(1), "Aushilfe");
  // Picture n10.`2 shows 1234.5 with a dot grouping thousands, a decimal comma and two decimals:
  // "1.234,50".
  EXPECT_EQ(w->ShownText(2), "1.234,50");
  EXPECT_FALSE(w->control(3).use);  // unknown names stay unbound
  // An empty answer means the typed text was accepted. "99,5" with a decimal comma is stored as
  // 99.5.
  ASSERT_EQ(d.Type(2, "99,5"), "");
  EXPECT_DOUBLE_EQ(running_net, 99.5);
  ASSERT_EQ(d.Type(1, "Meister"), "");
  // Typing into control 1 writes through to LBEZ of the global wage record, which is cleared
  // afterwards for the next test.
  EXPECT_EQ(Clip(LohnRecord().GetText("LBEZ")), "Meister");
  LohnRecord().Clear();
}

}  // namespace
}  // namespace razazo

#include "app/dictionary/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/dictionary/dictionary.h"
#include "platform/message_box.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

TEST(DataFiles, SettingUpTheNineManagersOpensNoFile) {
  ScratchWorkDir scratch("razazo-setup-");
  const fs::path& dir = scratch.path();
  GlobalErrors().Initialize();
  SetUpDataFiles();

  const std::vector<std::pair<const char*, std::vector<std::string>>> expected = {
      {"kalk", {"KAL:Keyfrid", "KAL:Keyloid", "KAL:Keyfiid", "KAL:Keyauf", "KAL:KeyDomh",
                "KAL:KeyStck", "KAL:KeyFlaeche"}},
      {"fremd", {"FRE:Keyfrid", "FRE:Keyfremdneu"}},
      {"lohn", {"LOH:Keyloid", "LOH:Keylbez"}},
      {"fixbe", {"FIX:Keyfiid"}},
      {"fremneu", {"FRN:Keyfrid", "FRN:Keyfremdneu"}},
      {"auftrag", {"AUF:Keystatid", "AUF:Keyanr", "AUF:Keyaufid", "AUF:KeyKund", "AUF:Keystr",
                   "AUF:Keyort", "AUF:Keymwst"}},
      {"akalk", {"AKA:Keyfrid", "AKA:Keyloid", "AKA:Keyfiid", "AKA:Keyauf", "AKA:KeyDomh",
                 "AKA:KeyStck", "AKA:KeyFlaeche"}},
      {"text", {"TEX:Keytxtbez"}},
      {"mwst", {"MWS:Keymwst"}},
  };
  for (const auto& [label, keys] : expected) {
    SCOPED_TRACE(label);
    FileManager* m = AccessOf(label);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->DisplayName(), label);
    EXPECT_EQ(m->CREATEIFMISSING, 1);
    EXPECT_EQ(m->RECOVERWAIT, 10);
    EXPECT_EQ(m->DEFEROPEN, 1);
    EXPECT_EQ(m->ACCESSMODE, 0x42);
    EXPECT_EQ(m->HASAUTOINC, 0);
    EXPECT_EQ(m->RECORDADDRESS, &RecordOf(*FindLayout(label)));
    std::vector<std::string> got;
    for (const auto& k : m->KEYLIST) got.push_back(k.PDESCRIPTION);
    EXPECT_EQ(got, keys);
    EXPECT_FALSE(m->DATAFILE->IsOpen());
  }
  EXPECT_EQ(&KalkAccess(), AccessOf("KAL"));
  EXPECT_EQ(&MwstAccess(), &AccessOf(MwstLayout()));
  EXPECT_EQ(AccessOf("nix"), nullptr);
  EXPECT_TRUE(fs::is_empty(dir));

  // The first record operation creates the file, under its label.
  RecordingPresenter boxes;
  ScopedMessagePresenter scoped(boxes);
  LohnAccess().Open();
  EXPECT_EQ(LohnAccess().Next(), SeverityNotice);
  EXPECT_EQ(LohnAccess().AtEnd(), 1);
  EXPECT_TRUE(fs::exists(dir / "lohn.tps"));
  LohnAccess().Close();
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
  for (int i = 0; i < 4096; ++i) foreign.push_back(static_cast<char>(i * 7 % 256));
  std::ofstream(dir / "kalk.tps", std::ios::binary) << foreign;

  RecordingPresenter boxes;
  ScopedMessagePresenter scoped(boxes);
  GlobalErrors().Initialize();
  std::vector<std::string> halts;
  GlobalErrors().SetHaltHandler([&halts](int, const std::string& t) { halts.push_back(t); });
  SetUpDataFiles();
  KalkRecord().SetReal("EST", 5);
  KalkAccess().Open();
  EXPECT_EQ(KalkAccess().Next(), SeverityFatal);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].request.title, "File Access Error");
  EXPECT_NE(boxes.shown[0].request.text.find("File (kalk) could not be opened.  Error: "),
            std::string::npos);
  EXPECT_EQ(halts, std::vector<std::string>{"File Access Error"});
  KalkAccess().Close();
  ShutDownDataFiles();
  GlobalErrors().SetHaltHandler(nullptr);
  GlobalErrors().Shutdown();

  std::string after = ReadFileBytes(dir / "kalk.tps");
  EXPECT_EQ(after, foreign);
}

}  // namespace
}  // namespace razazo

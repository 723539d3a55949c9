/*
 * Tests IniManager and the GetIni and PutIni helpers against a real settings file in a scratch
 * directory: where the file lies, entries found whatever their case, unknown lines kept, writes
 * through a temporary file, the sector index saved at Shutdown and restored at Initialize, and
 * window placement. The fixture points the configuration folder at the scratch directory and reads
 * or seeds the file's raw bytes; FakeWindow records what loading a placement applies. Each test
 * calls Initialize before reading or writing.
 */
#include "framework/settings/ini_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

class IniTest : public ::testing::Test {
 protected:
  // Read in binary so line endings come back exactly as written; a missing file gives an empty
  // string.
  std::string Contents() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Creates the folders first and writes in binary, so a "\r\n" in the text reaches the file
  // unchanged.
  void Write(const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // The settings folder is the scratch directory's own (XDG_CONFIG_HOME).
  ScratchWorkDir scratch{"razazo-ini-"};
  // Declared after scratch, so scratch is built first and config_home() is ready; it must equal
  // what SettingsFilePath returns for the bare name.
  const fs::path path = scratch.config_home() / "razazo" / "brimsel_qor.INI";
};

struct FakeWindow : PlacedWindow {
  bool iconized = false, maximized = false, resizable = true;
  int x = 0, y = 0, w = 0, h = 0;
  bool Iconized() const override { return iconized; }
  bool Maximized() const override { return maximized; }
  bool Resizable() const override { return resizable; }
  int X() const override { return x; }
  int Y() const override { return y; }
  int Width() const override { return w; }
  int Height() const override { return h; }
  void SetMaximized(bool m) override { maximized = m; }
  void SetPosition(int nx, int ny) override { x = nx, y = ny; }
  void SetSize(int nw, int nh) override { w = nw, h = nh; }
};

// With XDG_CONFIG_HOME unset the folder falls back to HOME/.config; HOME is put back afterwards,
// and an absolute name is used as it stands.
TEST_F(IniTest, SettingsFileLiesInTheUsersConfigurationFolder) {
  EXPECT_EQ(SettingsFilePath("brimsel_qor.INI"), path.string());
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string saved_home = home ? home : "";
  setenv("HOME", "/home/werkstatt", 1);
  EXPECT_EQ(SettingsFilePath("brimsel_qor.INI"), "/home/werkstatt/.config/razazo/brimsel_qor.INI");
  setenv("HOME", saved_home.c_str(), 1);
  EXPECT_EQ(SettingsFilePath("/tmp/x.INI"), "/tmp/x.INI");
}

// Reading a missing file yields "---Unknown---" from ReadEntry and "" from ReadEntryOrEmpty.
TEST_F(IniTest, MissingFileBehavesAsEmpty) {
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  EXPECT_TRUE(ini.SECTORS.empty());
  EXPECT_EQ(ini.ReadEntry("_PreviewWindow_", "XPos"), "---Unknown---");
  EXPECT_EQ(ini.ReadEntryOrEmpty("_PreviewWindow_", "XPos"), "");
  FakeWindow w;
  w.x = 7;
  ini.LoadWindowPlacement("_PreviewWindow_", w);
  // No saved placement leaves the window as it was.
  EXPECT_EQ(w.x, 7);
  ini.Shutdown();
  EXPECT_FALSE(fs::exists(path));  // reading and an empty index create nothing
}

TEST_F(IniTest, AnIndexThatBecameEmptyIsWrittenBack) {
  Write("[__Dont_Touch_Me__]\nSectors=1\nSectors_1=a,b,c\n");
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  ASSERT_EQ(ini.SECTORS.size(), 1u);
  // Clearing the index must still rewrite it at Shutdown; otherwise the old sector would come back
  // at the next start.
  ini.SECTORS.clear();
  ini.Shutdown();
  IniManager again;
  again.Initialize("brimsel_qor.INI");
  EXPECT_TRUE(again.SECTORS.empty());
}

// A damaged count must not keep the program from starting: a file of three lines cannot hold
// more than three entries, whatever its count says.
TEST_F(IniTest, AHugeIndexCountReadsNoMoreEntriesThanTheFileHasLines) {
  Write("[__Dont_Touch_Me__]\nSectors=99999999999\nSectors_1=Kunde,Liste,A\n");
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  ASSERT_LE(ini.SECTORS.size(), 3u);
  ASSERT_FALSE(ini.SECTORS.empty());
  EXPECT_EQ(ini.SECTORS[0][0], "Kunde");
  // Cleared so Shutdown writes an empty index over the damaged count.
  ini.SECTORS.clear();
  ini.Shutdown();
}

TEST_F(IniTest, WritesAndReadsEntriesWithoutRegardToCase) {
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  ASSERT_TRUE(ini.WriteEntry("_PreviewWindow_", "XPos", "120"));
  ASSERT_TRUE(ini.WriteEntry("_PreviewWindow_", "YPos", "40"));
  ASSERT_TRUE(ini.WriteEntry("Other", "XPos", "1"));
  // Lower-case names find the existing entry and change its value in place, keeping the file's own
  // spelling "_PreviewWindow_" and "XPos".
  ASSERT_TRUE(ini.WriteEntry("_previewwindow_", "xpos", "130"));
  EXPECT_EQ(ini.ReadEntry("_PreviewWindow_", "XPOS"), "130");
  EXPECT_EQ(ini.ReadEntry("Other", "XPos"), "1");
  EXPECT_EQ(Contents(), "[_PreviewWindow_]\nXPos=130\nYPos=40\n\n[Other]\nXPos=1\n");
}

TEST_F(IniTest, UnknownAndMalformedLinesAreKeptAndIgnored) {
  Write(
      "; Kommentar\r\ngarbage without equals\n[_PreviewWindow_\nXPos=5\n[Fenster]\n"
      "  Width =  300 \nkaputt\n");
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  // Spaces around the key and value are trimmed when reading, yet the line itself stays in the
  // file unchanged.
  EXPECT_EQ(ini.ReadEntry("Fenster", "Width"), "300");
  // "[_PreviewWindow_" is no section header: its XPos belongs to no section.
  EXPECT_EQ(ini.ReadEntry("_PreviewWindow_", "XPos"), "---Unknown---");
  ASSERT_TRUE(ini.WriteEntry("Fenster", "Height", "200"));
  // The "\r" of the first line is dropped on rewrite, and the new entry goes right after the
  // section's last entry, ahead of the line "kaputt".
  EXPECT_EQ(Contents(),
            "; Kommentar\ngarbage without equals\n[_PreviewWindow_\nXPos=5\n[Fenster]\n"
            "  Width =  300 \nHeight=200\nkaputt\n");
}

TEST_F(IniTest, AFailedWriteLeavesTheOldFileWhole) {
  Write("[A]\nX=1\n");
  // A directory in the place of the temporary file makes the write fail before the rename.
  fs::create_directory(path.string() + ".tmp" + std::to_string(getpid()));
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  EXPECT_FALSE(ini.WriteEntry("A", "X", "2"));
  EXPECT_EQ(Contents(), "[A]\nX=1\n");
  // The value in memory also stays the old one.
  EXPECT_EQ(ini.ReadEntry("A", "X"), "1");
}

TEST_F(IniTest, ProcessKilledWhileWritingLeavesOldOrNewFile) {
  Write("[A]\nX=old\n");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child rewrites the entry forever, alternating 900 'n' and 900 'm'; it is killed at an
    // arbitrary moment after about 30 ms.
    for (int i = 0;; ++i) PutIni("A", "X", std::string(900, "nm"[i % 2]), "brimsel_qor.INI");
  }
  usleep(30000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::string value = GetIni("A", "X", "", "brimsel_qor.INI");
  EXPECT_TRUE(value == "old" || value == std::string(900, 'n') || value == std::string(900, 'm'))
      << value.size();
  // The file must hold exactly one whole entry: the old one or a complete new one.
  EXPECT_EQ(Contents(), "[A]\nX=" + value + "\n");  // nothing but the one whole entry
}

TEST_F(IniTest, SectorsAreSavedAtShutdownAndLoadedAtStart) {
  {
    IniManager ini;
    ini.Initialize("brimsel_qor.INI");
    ini.SECTORS.push_back({"Kunde", "Liste", "A"});
    ini.SECTORS.push_back({"Lager", "", "B"});
    ini.Shutdown();
  }
  EXPECT_EQ(Contents(),
            "[__Dont_Touch_Me__]\nSectors=2\nSectors_1=Kunde,Liste,A\nSectors_2=Lager,,B\n");
  IniManager again;
  again.Initialize("brimsel_qor.INI");
  ASSERT_EQ(again.SECTORS.size(), 2u);
  EXPECT_EQ(again.SECTORS[1], (IniManager::Sector{"Lager", "", "B"}));
  std::vector<std::string> found;
  // Empty arguments match anything; found receives each match's first field and is replaced, not
  // appended to, on each call.
  again.ListSectors("", "", "B", found);
  EXPECT_EQ(found, std::vector<std::string>{"Lager"});
  again.ListSectors("", "", "", found);
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(IniTest, ReadEntryPartSplitsAtCommas) {
  Write("[S]\nE=eins,zwei,,vier\n");
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  const std::pair<int, std::string> cases[] = {
      {1, "eins"}, {2, "zwei"}, {3, ""}, {4, "vier"}, {5, ""}};
  // An empty field between commas and a part past the end both give "".
  for (const auto& [n, expected] : cases) EXPECT_EQ(ini.ReadEntryPart("S", "E", n), expected) << n;
}

TEST_F(IniTest, WindowPlacementRoundTrip) {
  IniManager ini;
  ini.Initialize("brimsel_qor.INI");
  FakeWindow normal;
  normal.x = 10, normal.y = 20, normal.w = 600, normal.h = 400;
  ini.SaveWindowPlacement("_PreviewWindow_", normal);

  // Maximised: only "Maximize" changes; the normal position stays.
  FakeWindow maxed = normal;
  maxed.maximized = true;
  maxed.x = 0;
  ini.SaveWindowPlacement("_PreviewWindow_", maxed);
  EXPECT_EQ(ini.ReadEntry("_PreviewWindow_", "Maximize"), "Yes");
  EXPECT_EQ(ini.ReadEntry("_PreviewWindow_", "XPos"), "10");

  // Iconised: nothing changes.
  FakeWindow icon;
  icon.iconized = true;
  ini.SaveWindowPlacement("_PreviewWindow_", icon);
  EXPECT_EQ(ini.ReadEntry("_PreviewWindow_", "Maximize"), "Yes");

  FakeWindow fresh;
  // Loading restores both the maximised state and the saved normal position and size.
  ini.LoadWindowPlacement("_PreviewWindow_", fresh);
  EXPECT_TRUE(fresh.maximized);
  EXPECT_EQ(fresh.x, 10);
  EXPECT_EQ(fresh.w, 600);

  // A window that is not resizable saves and restores only its position.
  FakeWindow dialog;
  dialog.resizable = false;
  dialog.x = 5, dialog.y = 6, dialog.w = 99, dialog.h = 99;
  ini.SaveWindowPlacement("_PreviewAskPagesWindow_", dialog);
  EXPECT_EQ(ini.ReadEntry("_PreviewAskPagesWindow_", "Width"), "---Unknown---");
  FakeWindow loaded;
  loaded.resizable = false;
  loaded.w = 1;
  loaded.maximized = true;
  ini.LoadWindowPlacement("_PreviewAskPagesWindow_", loaded);
  // Loading clears maximized, sets the saved position and leaves the width untouched.
  EXPECT_FALSE(loaded.maximized);
  EXPECT_EQ(loaded.x, 5);
  EXPECT_EQ(loaded.y, 6);
  EXPECT_EQ(loaded.w, 1);
}

TEST(SectorNames, MakeAndSplit) {
  // The three names are joined in reverse order, with "$" after the first and "$$" before the
  // last.
  EXPECT_EQ(IniManager::MakeSectorName("a", "b", "c"), "c$b$$a");
  EXPECT_EQ(IniManager::SplitSectorName("c$b$$a"), (IniManager::Sector{"c", "b", "a"}));
  // In "c$$$a" the first "$" ends "c", an empty second field follows, and "$$" comes before "a".
  EXPECT_EQ(IniManager::SplitSectorName("c$$$a"), (IniManager::Sector{"c", "", "a"}));
  // An over-long name is cut to 100 characters in its first field.
  EXPECT_EQ(IniManager::SplitSectorName(std::string(150, 'x'))[0].size(), 100u);
}

}  // namespace
}  // namespace razazo

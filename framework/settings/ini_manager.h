#pragma once
// The settings file: sections in brackets with entry=value lines, as GETINI and PUTINI read and
// write them. It keeps window positions from one run to the next and an index of named entries
// (the sectors), loaded at start-up and written back at the end.
//
// A file name without a directory lies in the user's configuration folder:
// $XDG_CONFIG_HOME/razazo/, or ~/.config/razazo/ when that is not set.
// Sections and entries are found without regard to case; blanks around names and values do not
// count. Lines that are neither a section nor an entry are kept as they are and ignored. Every
// write replaces the whole file through a temporary file, so a crash leaves either the old or
// the new file, never half of one; a write that changes nothing leaves the file untouched.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace razazo {

// Where a settings file of that name lies (see above); a name with a '/' is taken as it is.
std::string SettingsFilePath(std::string_view file_name);

// GETINI: the value, or `fallback` when the file, the section or the entry is missing.
std::string GetIni(std::string_view section, std::string_view entry, std::string_view fallback,
                   std::string_view file_name);
// PUTINI: sets the entry, adding the section and the entry when missing. False when the file
// could not be written (the old file is then left as it was).
bool PutIni(std::string_view section, std::string_view entry, std::string_view value,
            std::string_view file_name);

// A window whose placement is kept in the settings file.
class PlacedWindow {
 public:
  virtual ~PlacedWindow() = default;
  virtual bool Iconized() const = 0;
  virtual bool Maximized() const = 0;
  virtual bool Resizable() const = 0;
  virtual int X() const = 0;
  virtual int Y() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetMaximized(bool maximized) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual void SetSize(int width, int height) = 0;
};

class IniManager {
 public:
  // A sector entry: three free texts of up to 100 characters.
  using Sector = std::array<std::string, 3>;
  using Queue = std::vector<Sector>;

  IniManager() = default;
  virtual ~IniManager() = default;
  IniManager(const IniManager&) = delete;
  IniManager& operator=(const IniManager&) = delete;

  // Stores the file name (cut to 260 characters), calls the set-up hook, loads the sectors.
  void Initialize(std::string_view file_name);
  // Writes the sector index back (unless it is empty and none was ever stored) and drops it.
  void Shutdown();

  // GETINI with "---Unknown---" as default (a missing count therefore reads as 0).
  std::string ReadEntry(std::string_view section, std::string_view entry) const;
  std::string ReadEntryOrEmpty(std::string_view section, std::string_view entry) const;
  // The n-th part (1-based) of the value split at ",".
  std::string ReadEntryPart(std::string_view section, std::string_view entry, int n) const;
  bool WriteEntry(std::string_view section, std::string_view entry, std::string_view value);

  // entry = number of rows; entry_i = the first `parts` texts of row i joined by ",".
  bool SaveQueue(std::string_view section, std::string_view entry, const Queue& queue,
                 int parts = 3);
  // Adds the rows saved by SaveQueue to the queue.
  void LoadQueue(std::string_view section, std::string_view entry, Queue& queue,
                 int parts = 3) const;

  void SaveWindowPlacement(std::string_view section, const PlacedWindow& window);
  void LoadWindowPlacement(std::string_view section, PlacedWindow& window) const;

  // Clears `result`, then adds the first part of every sector whose parts equal each given
  // text that is not empty.
  void ListSectors(std::string_view first, std::string_view second, std::string_view third,
                   std::vector<std::string>& result) const;
  static std::string MakeSectorName(std::string_view a, std::string_view b, std::string_view c);
  // The part before the first "$", the part between it and the first "$$", the part after.
  static Sector SplitSectorName(std::string_view name);

  const std::string& FILENAME() const { return file_name_; }
  Queue SECTORS;

 protected:
  virtual void SetupHook() {}

 private:
  std::string file_name_;
};

}  // namespace razazo

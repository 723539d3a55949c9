/*
 * Keeps an INI-style settings file with no cache: GetIni reads the whole file on every call, and
 * PutIni reads it, edits the line list in memory and replaces the file through ReplaceFile only
 * when the text changed. IniManager binds both to one file name and builds on them: reads with
 * fallbacks, comma-split parts, numbered queues of three-part sectors, and window placement.
 * Initialize must run first, since it sets the file name every other member passes on and loads
 * SECTORS. Shutdown writes SECTORS back and clears it.
 */
#include "framework/settings/ini_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace razazo {
namespace {

// Fallback of ReadEntry: strtol reads it as 0, which LoadQueue relies on for a missing count, and
// Shutdown compares against it to tell whether an index was ever stored.
constexpr const char* kUnknown = "---Unknown---";
// Byte limits applied through Cut: values read by GetIni, the file name, each sector part, and one
// saved queue row.
constexpr size_t kValueLimit = 1000;
constexpr size_t kFileNameLimit = 260;
constexpr size_t kSectorPartLimit = 100;
constexpr size_t kWorkArea = 5000;
constexpr const char* kSectorSection = "__Dont_Touch_Me__";
constexpr const char* kSectorEntry = "Sectors";

// Text of only spaces, tabs and CRs gives an empty view; otherwise e >= b. Example: "  ab \r"
// gives b=2, e=3, so the result is "ab".
std::string_view TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Only ASCII bytes compare without case; bytes of 0x80 and above must match exactly, so non-ASCII
// letters in another case count as a different name.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

// "[name]" -> name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  // The name ends at the first ']' and the rest of the line is ignored; "[]" yields an empty name.
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(t.substr(1, close - 1));
}

// "entry=value" -> entry; nullopt for a line without "=" or a comment.
std::optional<std::string_view> EntryName(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  // A line starting with '[' is never an entry, even one SectionName rejected: "[a=b" has no ']'
  // and counts as neither.
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimBlanks(t.substr(0, eq));
}

// Only called on lines EntryName accepted, so '=' is present; the value is everything after the
// first '=', so "a=b=c" gives "b=c".
std::string_view EntryValue(std::string_view line) {
  size_t eq = line.find('=');
  return TrimBlanks(line.substr(eq + 1));
}

// Opened in binary and each trailing CR dropped, so CRLF and LF files read alike; PutIni writes
// "\n" only. A missing file gives no lines and *exists false.
std::vector<std::string> ReadLines(const std::string& path, bool* exists) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Parents are made first by recursing on the part before the last '/'; slash > 0 stops at the
// root. EEXIST covers another process creating the directory between stat and mkdir.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes all of `text` to a temporary file next to `path`, flushes it to disk and puts it in
// place of the old file in one step.
bool ReplaceFile(const std::string& path, const std::string& text) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (!MakeDirs(dir)) return false;
  // The process id in the name keeps two processes from sharing one temporary; rename within one
  // directory swaps the file in one step.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  // write may take fewer bytes than asked, so the loop resumes at `done`; EINTR just retries.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // fsync before rename so the file that takes the old one's place already holds its data; a
  // failed close also counts, and any failure removes the temporary and keeps the old file.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  // Syncing the directory makes the rename itself durable; a failure here is ignored and the call
  // still returns true.
  if (!dir.empty()) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
      fsync(dfd);
      close(dfd);
    }
  }
  return true;
}

// The limit counts bytes; shorter input is copied whole.
std::string Cut(std::string_view s, size_t limit) { return std::string(s.substr(0, limit)); }

}  // namespace

// Example: XDG_CONFIG_HOME unset and HOME=/home/u turn "brimsel_qor.INI" into
// "/home/u/.config/razazo/brimsel_qor.INI". A relative XDG value is ignored; an unset or empty
// HOME gives "./.config".
std::string SettingsFilePath(std::string_view file_name) {
  if (file_name.find('/') != std::string_view::npos) return std::string(file_name);
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/razazo/" + std::string(file_name);
}

std::string GetIni(std::string_view section, std::string_view entry, std::string_view fallback,
                   std::string_view file_name) {
  // Every section of the given name is searched, so with duplicated sections the first matching
  // entry line in file order wins.
  std::vector<std::string> lines = ReadLines(SettingsFilePath(file_name), nullptr);
  bool in_section = false;
  for (const std::string& line : lines) {
    if (auto s = SectionName(line)) {
      in_section = SameName(*s, TrimBlanks(section));
      continue;
    }
    if (!in_section) continue;
    if (auto e = EntryName(line); e && SameName(*e, TrimBlanks(entry)))
      return Cut(EntryValue(line), kValueLimit);
  }
  return std::string(fallback);
}

bool PutIni(std::string_view section, std::string_view entry, std::string_view value,
            std::string_view file_name) {
  std::string path = SettingsFilePath(file_name);
  bool exists = false;
  std::vector<std::string> lines = ReadLines(path, &exists);
  std::string before;
  // Rebuilt from the parsed lines (CRs dropped, final newline added) so comparing with `text`
  // shows whether the edit changed anything.
  for (const std::string& l : lines) before += l + "\n";
  std::string_view want_section = TrimBlanks(section);
  std::string_view want_entry = TrimBlanks(entry);
  std::string new_line = std::string(want_entry) + "=" + std::string(TrimBlanks(value));

  bool in_section = false;
  bool found_section = false;
  // Example: lines "[A]", "x=1", "", "[B]" with a new entry for A give insert_at 2, before the
  // blank line.
  size_t insert_at = lines.size();  // after the last entry line of the section
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (auto s = SectionName(lines[i])) {
      // Only the first section of the wanted name is edited; the loop never reaches a later
      // duplicate.
      if (in_section) break;  // the section ended without the entry
      in_section = SameName(*s, want_section);
      if (in_section) {
        found_section = true;
        insert_at = i + 1;
      }
      continue;
    }
    if (!in_section) continue;
    if (auto e = EntryName(lines[i])) {
      if (SameName(*e, want_entry)) {
        // The entry keeps its spelling and case from the file, but the line is rebuilt without its
        // blanks around '='.
        lines[i] = std::string(*e) + "=" + std::string(TrimBlanks(value));  // keeps its spelling
        done = true;
      } else {
        insert_at = i + 1;
      }
    }
  }
  if (!done) {
    if (found_section) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), new_line);
    } else {
      // A new section gets a blank line before it unless the file is empty or already ends blank.
      if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(want_section) + "]");
      lines.push_back(new_line);
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // A value already stored causes no write; a missing file always yields new text, since a section
  // line is added.
  if (exists && text == before) return true;  // nothing to change: no write at all
  return ReplaceFile(path, text);
}

// ---- IniManager ---------------------------------------------------------------------------

void IniManager::Initialize(std::string_view file_name) {
  // The name is set before SetupHook and LoadQueue, which read through it; SECTORS is cleared
  // because LoadQueue appends.
  file_name_ = Cut(file_name, kFileNameLimit);
  SECTORS.clear();
  SetupHook();
  LoadQueue(kSectorSection, kSectorEntry, SECTORS, 3);
}

void IniManager::Shutdown() {
  // An empty index that was never stored reads as empty already; writing it would only create
  // a settings file nobody asked for.
  if (!SECTORS.empty() || ReadEntry(kSectorSection, kSectorEntry) != kUnknown)
    SaveQueue(kSectorSection, kSectorEntry, SECTORS, 3);
  SECTORS.clear();
}

std::string IniManager::ReadEntry(std::string_view section, std::string_view entry) const {
  return GetIni(section, entry, kUnknown, file_name_);
}

std::string IniManager::ReadEntryOrEmpty(std::string_view section, std::string_view entry) const {
  return GetIni(section, entry, "", file_name_);
}

// Example: "a,b,c" with n=2 gives start=2, end=3, so "b"; n=4 runs out of commas and gives "". A
// missing entry's part 1 is "---Unknown---".
std::string IniManager::ReadEntryPart(std::string_view section, std::string_view entry,
                                      int n) const {
  std::string value = ReadEntry(section, entry);
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) return {};
    start = comma + 1;
  }
  size_t end = value.find(',', start);
  return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IniManager::WriteEntry(std::string_view section, std::string_view entry,
                            std::string_view value) {
  return PutIni(section, entry, value, file_name_);
}

bool IniManager::SaveQueue(std::string_view section, std::string_view entry, const Queue& queue,
                           int parts) {
  // The count goes first, rows follow as entry_1..entry_n; `&& ok` stands last so each row is
  // still written after a failure. Each row reads and rewrites the whole file.
  bool ok = WriteEntry(section, entry, std::to_string(queue.size()));
  for (size_t i = 0; i < queue.size(); ++i) {
    std::string value = queue[i][0];
    // Capped at 3 because a Sector has three slots; parts=1 saves only the first text.
    for (int p = 1; p < parts && p < 3; ++p) value += "," + queue[i][p];
    ok = WriteEntry(section, std::string(entry) + "_" + std::to_string(i + 1),
                    Cut(value, kWorkArea)) &&
         ok;
  }
  return ok;
}

void IniManager::LoadQueue(std::string_view section, std::string_view entry, Queue& queue,
                           int parts) const {
  // A missing or malformed count reads as 0 (the runtime's conversion of a non-number).
  long n = std::strtol(ReadEntry(section, entry).c_str(), nullptr, 10);
  if (n > 0) {
    // Each entry takes a line of its own, so a damaged count beyond the file's lines names
    // entries that cannot be there; reading them all would keep the program from starting.
    n = std::min(n, static_cast<long>(ReadLines(SettingsFilePath(file_name_), nullptr).size()));
  }
  // Each part of each row reads the file anew, so n rows of 3 parts read it 3n times; parts beyond
  // `parts` stay empty.
  for (long i = 1; i <= n; ++i) {
    std::string name = std::string(entry) + "_" + std::to_string(i);
    Sector s;
    for (int p = 0; p < parts && p < 3; ++p)
      s[p] = Cut(ReadEntryPart(section, name, p + 1), kSectorPartLimit);
    queue.push_back(std::move(s));
  }
}

void IniManager::SaveWindowPlacement(std::string_view section, const PlacedWindow& window) {
  // An iconized window saves nothing; a maximized one saves only Maximize=Yes, so the last normal
  // position and size remain for restoring.
  if (window.Iconized()) return;
  WriteEntry(section, "Maximize", window.Maximized() ? "Yes" : "No");
  if (window.Maximized()) return;
  WriteEntry(section, "XPos", std::to_string(window.X()));
  WriteEntry(section, "YPos", std::to_string(window.Y()));
  if (window.Resizable()) {
    WriteEntry(section, "Height", std::to_string(window.Height()));
    WriteEntry(section, "Width", std::to_string(window.Width()));
  }
}

void IniManager::LoadWindowPlacement(std::string_view section, PlacedWindow& window) const {
  std::string m = ReadEntryOrEmpty(section, "Maximize");
  // A window never saved reads "" and is left alone; only exactly "Yes" or "No" applies.
  if (m != "Yes" && m != "No") return;
  bool maximize = m == "Yes";
  // Restored first so the position and size apply to the normal state; it is maximized again at
  // the end when asked.
  if (!maximize && window.Maximized()) window.SetMaximized(false);
  // Missing or non-numeric values read as 0, so an XPos without YPos puts the window at y 0.
  auto number = [this, section](const char* entry) {
    return static_cast<int>(std::strtol(ReadEntryOrEmpty(section, entry).c_str(), nullptr, 10));
  };
  if (!ReadEntryOrEmpty(section, "XPos").empty()) {
    window.SetPosition(number("XPos"), number("YPos"));
    if (window.Resizable()) window.SetSize(number("Width"), number("Height"));
  }
  if (window.Maximized() != maximize) window.SetMaximized(maximize);
}

// Empty criteria match anything; the compare is exact and case-sensitive, unlike names in the
// file.
void IniManager::ListSectors(std::string_view first, std::string_view second,
                             std::string_view third, std::vector<std::string>& result) const {
  result.clear();
  const std::string_view want[3] = {first, second, third};
  for (const Sector& s : SECTORS) {
    bool match = true;
    for (int p = 0; p < 3 && match; ++p)
      if (!want[p].empty() && s[p] != want[p]) match = false;
    if (match) result.push_back(s[0]);
  }
}

// Parts go in reverse order: ("a","b","c") gives "c$b$$a".
std::string IniManager::MakeSectorName(std::string_view a, std::string_view b, std::string_view c) {
  return std::string(c) + "$" + std::string(b) + "$$" + std::string(a);
}

// Example: "c$b$$a" gives first=1, dd=3, parts {"c","b","a"}; "x$y" gives {"x","y",""}; a name
// without '$' fills part 0 only.
IniManager::Sector IniManager::SplitSectorName(std::string_view name) {
  Sector parts;
  size_t first = name.find('$');
  if (first == std::string_view::npos) {
    parts[0] = Cut(name, kSectorPartLimit);
    return parts;
  }
  parts[0] = Cut(name.substr(0, first), kSectorPartLimit);
  size_t dd = name.find("$$", first + 1);
  if (dd == std::string_view::npos) {
    parts[1] = Cut(name.substr(first + 1), kSectorPartLimit);
    return parts;
  }
  parts[1] = Cut(name.substr(first + 1, dd - first - 1), kSectorPartLimit);
  parts[2] = Cut(name.substr(dd + 2), kSectorPartLimit);
  return parts;
}

}  // namespace razazo

/*
 * Carries out the check, export and import commands on the data files, one file per record layout.
 * CheckDataFiles walks every layout, opens each existing file read-only, asks SQLite for an
 * integrity check and a record count, rebuilds damaged files or keys with --repair, and finally
 * looks for positions without a stored order. ExportDataFile reads a file through DataFile in
 * record or key order and turns each field into UTF-8 CSV text. ImportDataFile reads the whole CSV
 * first, maps its header to fields, converts every value with StoreValue and adds all rows inside
 * one transaction that is rolled back at the first refused row. Reason describes the driver's most
 * recent error, so callers take it before further file calls.
 */
#include "app/data_tools.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <istream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "calc/job_io.h"
#include "platform/datetime.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"

namespace razazo {
namespace {

// Passed to LogoutGuard when the import opens its transaction.
constexpr int kImportLockSeconds = 5;

// Any kind of directory entry counts; used to report a missing file before any open is tried.
bool Exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// The driver's reason for the last failure, in words.
std::string Reason() {
  // A busy file gets advice to retry later. A driver error with its own message gives that
  // message, and anything else gives the error text followed by its code in brackets.
  if (ERRCODE() == kErrFileBusy)
    return "die Datei wird gerade von einer anderen Station geändert; später noch einmal versuchen";
  std::string own = FILEERRORMSG();
  if (ERRCODE() == kErrDriver && !own.empty()) return own;
  return ERROR() + " (" + std::to_string(ERRCODE()) + ")";
}

// Comma-separated key labels, listed when --key names no key of the layout.
std::string KeyLabels(const RecordLayout& layout) {
  std::string text;
  for (const Key& k : layout.keys()) text += (text.empty() ? "" : ", ") + k.label;
  return text;
}

// ---- Check ---------------------------------------------------------------------------------

// The database's own integrity check over the attached file.
struct Integrity {
  // Set only when the check returns an "ok" row and runs to its end.
  bool ok = false;
  bool busy = false;  // another station is writing: nothing could be said
  int findings = 0;   // complaints of the check (up to 20 are counted)
};

Integrity IntegrityOf(DataFile& file) {
  Integrity result;
  sqlite3* db = DataConnection();
  if (!db) return result;
  std::string sql = "PRAGMA \"" + file.SchemaAlias() + "\".integrity_check(20)";
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      std::string line = text ? reinterpret_cast<const char*>(text) : "";
      if (line == "ok")
        result.ok = true;
      else
        ++result.findings;
    }
  }
  // The low byte of an extended code is its primary code, so every variant of SQLITE_BUSY counts.
  // The code is that of the last prepare or step.
  result.busy = (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
  // A check that did not run to its end is never ok, even after an "ok" row. A busy stop adds no
  // finding, and any other stop adds one.
  if (rc != SQLITE_DONE) {
    result.ok = false;
    if (!result.busy) ++result.findings;
  }
  // Also reached when prepare failed; finalizing a null statement does nothing.
  sqlite3_finalize(stmt);
  return result;
}

// Counted with SQL, so that it works on a file whose keys must be rebuilt.
int64_t CountRecords(DataFile& file) {
  sqlite3* db = DataConnection();
  if (!db) return -1;
  std::string sql =
      "SELECT count(*) FROM \"" + file.SchemaAlias() + "\".\"" + DataFile::TableName() + "\"";
  sqlite3_stmt* stmt = nullptr;
  // Stays -1 when there is no connection or the query fails. The caller then reads the
  // connection's error code to tell a busy file from other failures.
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

std::string RecordsText(int64_t n) {
  // Singular only for exactly one: 0 gives "0 Datensätze", 1 gives "1 Datensatz".
  return std::to_string(n) + (n == 1 ? " Datensatz" : " Datensätze");
}

// Shown for each file another station is writing. Such a file makes the check end with
// kCheckInUse, unless another file is damaged.
constexpr const char* kInUse =
    "IN BENUTZUNG: eine andere Station ändert die Datei gerade; später noch einmal prüfen";

// The files that stand for a change not yet finished or taken back, named: while there are
// any, .razazo.db must stay (its name leads to them).
std::string PendingChanges() {
  std::string names;
  // Names from PendingChangeFiles in the working directory, joined with commas; empty when there
  // are none.
  for (const std::string& n : PendingChangeFiles(".")) names += (names.empty() ? "" : ", ") + n;
  return names;
}

// ---- CSV -----------------------------------------------------------------------------------

std::string CsvField(const std::string& utf8) {
  // A value is quoted when it holds a comma, a quote, CR or LF, or begins with a space or tab.
  // Quotes inside are doubled, so a"b becomes "a""b".
  bool quote = utf8.find_first_of(",\"\r\n") != std::string::npos ||
               (!utf8.empty() && (utf8.front() == ' ' || utf8.front() == '\t'));
  if (!quote) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

template <typename T>
std::string ShortestFixed(T v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Room for the fixed form of even the largest or smallest double; should to_chars still fail,
  // RealText writes the value.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return RealText(static_cast<double>(v));
  return std::string(buf, end);
}

// Pads to at least two digits: 7 gives 07, and 123 stays 123.
std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// Field numbers count from 1, buffer indexes from 0. Text fields are converted from Windows-1252
// to UTF-8, decimals keep the field's number of decimals, and dates and times take the forms that
// StoreValue reads back.
std::string FieldText(const RecordBuffer& rec, const Field& f) {
  int i = f.number - 1;
  switch (f.type) {
    case FieldType::kString:
    case FieldType::kCString:
      return Cp1252ToUtf8(Clip(rec.Get(i).AsText()));
    case FieldType::kDecimal:
      return rec.Get(i).AsDecimal().ToFixed(f.decimals);
    case FieldType::kReal:
      return ShortestFixed(rec.Get(i).AsReal());
    case FieldType::kSReal:
      return ShortestFixed(static_cast<float>(rec.Get(i).AsReal()));
    case FieldType::kDate: {
      int64_t day = rec.Get(i).AsLong();
      YearMonthDay ymd = YmdFromDate(static_cast<int32_t>(day));
      // Day 0 is an empty date and gives an empty cell. A negative day, or one YmdFromDate cannot
      // place, gives the raw number, e.g. -5.
      if (day < 1 || ymd.year == 0) return day == 0 ? "" : std::to_string(day);
      std::string year = std::to_string(ymd.year);
      while (year.size() < 4) year = "0" + year;
      return year + "-" + TwoDigits(ymd.month) + "-" + TwoDigits(ymd.day);
    }
    case FieldType::kTime: {
      int64_t t = rec.Get(i).AsLong();
      // Times are stored as hundredths of a second since midnight plus one, so 0 means no time and
      // gives an empty cell.
      if (t <= 0) return "";
      // Example: 4500001 becomes 4500000 hundredths, which is 12:30:00.00.
      t -= 1;
      return TwoDigits(static_cast<int>(t / 360000)) + ":" +
             TwoDigits(static_cast<int>(t / 6000 % 60)) + ":" +
             TwoDigits(static_cast<int>(t / 100 % 60)) + "." + TwoDigits(static_cast<int>(t % 100));
    }
    default:
      return std::to_string(rec.Get(i).AsLong());
  }
}

struct CsvRow {
  // Rows may span several lines inside quotes; this is the first line, used in messages.
  int line = 0;  // line on which the row starts
  std::vector<std::string> values;
};

// Reads every row; on a syntax error returns false with the line and reason, on a read error
// false with line 0.
bool ParseCsv(std::istream& in, std::vector<CsvRow>& rows, int& bad_line, std::string& reason) {
  // The whole stream is read into memory first, in 64 KiB chunks, until a read comes up short.
  std::string data;
  char chunk[1 << 16];
  do {
    in.read(chunk, sizeof chunk);
    data.append(chunk, static_cast<size_t>(in.gcount()));
  } while (in);
  // Reaching the end sets only eofbit and failbit. badbit means a read error, as StandardInput
  // reports one, and is not treated as a shorter file.
  if (in.bad()) {
    bad_line = 0;
    reason = "die CSV-Datei lässt sich nicht zu Ende lesen";
    return false;
  }
  size_t i = 0;
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a byte order mark is no data
  // Counts physical lines, including line breaks inside quoted values, so that messages name the
  // line where the problem lies.
  int line = 1;
  while (i < data.size()) {
    CsvRow row;
    row.line = line;
    std::string value;
    bool row_done = false;
    bool any = false;
    while (!row_done) {
      value.clear();
      // Only a quote as the first character opens a quoted value. Inside it, a doubled quote
      // stands for one quote, and line breaks are kept.
      if (i < data.size() && data[i] == '"') {
        ++i;
        for (;;) {
          if (i >= data.size()) {
            bad_line = row.line;
            reason = "Anführungszeichen nicht geschlossen";
            return false;
          }
          char c = data[i++];
          if (c == '"') {
            if (i < data.size() && data[i] == '"') {
              value += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          value += c;
        }
        // After the closing quote, only a comma, a line end or the end of data may follow: "ab"c
        // is refused.
        if (i < data.size() && data[i] != ',' && data[i] != '\n' && data[i] != '\r') {
          bad_line = line;
          reason = "Zeichen nach dem schließenden Anführungszeichen";
          return false;
        }
        any = true;
      } else {
        // An unquoted value runs to the next comma, CR or LF, and a quote inside it is refused.
        while (i < data.size() && data[i] != ',' && data[i] != '\n' && data[i] != '\r') {
          if (data[i] == '"') {
            bad_line = line;
            reason = "Anführungszeichen mitten im Wert (der Wert muss ganz in \"...\" stehen)";
            return false;
          }
          value += data[i++];
        }
        // any stays false for a line holding nothing but one empty unquoted value, so that line is
        // dropped. A comma or a quoted value, even "", makes the row count.
        any = any || !value.empty();
      }
      row.values.push_back(value);
      if (i >= data.size()) {
        row_done = true;
      } else if (data[i] == ',') {
        ++i;
        any = true;
      } else {
        // CRLF, a lone LF and a lone CR each end a row.
        if (data[i] == '\r') ++i;
        if (i < data.size() && data[i] == '\n') ++i;
        ++line;
        row_done = true;
      }
    }
    if (any) rows.push_back(std::move(row));  // empty lines carry no record
  }
  return true;
}

// ---- Import conversions --------------------------------------------------------------------

std::optional<int64_t> ParseInteger(std::string_view s) {
  // from_chars takes neither a plus sign nor trailing text, and refuses a value outside int64_t:
  // "+5" and "5 " both give nullopt.
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A finite number with '.' as decimal point; *why says what else it is.
std::optional<double> ParseReal(std::string_view s, std::string* why) {
  // One plus sign is dropped, because from_chars accepts only a minus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Leftover text, or nothing parsed, means no number: "1,5" stops at the comma.
  if (end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    *why = "ist keine Zahl";
    return std::nullopt;
  }
  // E.g. "1e400".
  if (ec == std::errc::result_out_of_range) {
    *why = "liegt außerhalb des Zahlenbereichs";
    return std::nullopt;
  }
  if (!std::isfinite(v)) {
    // "nan" and "inf" would read as numbers, but a key cannot order them and a price is none.
    *why = "ist keine endliche Zahl";
    return std::nullopt;
  }
  return v;
}

// The whole of `s` as a number of digits, optionally signed; nullopt otherwise.
std::optional<int> ParseSmall(std::string_view s) {
  // Used for the parts of dates and times: "07" gives 7, and an empty part gives nullopt.
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits "a<sep>b<sep>c" into its parts.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  // Always yields at least one part: an empty string gives one empty part, and "a--b" gives "a",
  // "" and "b".
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t at = s.find(sep, start);
    size_t length = at == std::string_view::npos ? std::string_view::npos : at - start;
    parts.push_back(s.substr(start, length));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Puts one CSV value into its field; returns the reason when it does not fit, else "".
std::string StoreValue(RecordBuffer& rec, const Field& f, std::string_view utf8) {
  // Text fields keep their blanks as given, while every other type is read with surrounding blanks
  // trimmed. An empty trimmed value stores zero for numbers, dates and times.
  int i = f.number - 1;
  std::string_view t =
      (f.type == FieldType::kString || f.type == FieldType::kCString) ? utf8 : Trim(utf8);
  switch (f.type) {
    case FieldType::kString:
    case FieldType::kCString: {
      // Text must be valid UTF-8 and have a Windows-1252 form without loss. Its length is counted
      // after Clip, and a kCString field takes one character fewer than its size.
      if (!IsUtf8(utf8)) return "ist kein gültiges UTF-8";
      bool lossy = false;
      std::string text = Utf8ToCp1252(utf8, &lossy);
      if (lossy) return "enthält Zeichen, die es in Windows-1252 nicht gibt";
      int room = f.type == FieldType::kString ? f.size : f.size - 1;
      if (static_cast<int>(Clip(text).size()) > room)
        return "ist zu lang (höchstens " + std::to_string(room) + " Zeichen)";
      rec.Set(i, Value::Text(text));
      return "";
    }
    case FieldType::kDecimal: {
      if (t.empty()) {
        rec.Set(i, Value::Long(0));
        return "";
      }
      std::optional<Decimal> d = Decimal::Parse(t);
      if (!d) return "ist keine Zahl";
      // Rounding to the field's decimals must not change the value: with 2 decimals, 1.235 is
      // refused and 1.23 is accepted.
      if (d->RoundToDecimals(f.decimals) != *d)
        return "hat mehr als " + std::to_string(f.decimals) + " Nachkommastellen";
      // Set reports false when the value has more digits than the field's size allows.
      if (!rec.Set(i, Value::Dec(*d)))
        return "passt nicht in " + std::to_string(f.size) + " Stellen";
      return "";
    }
    case FieldType::kReal:
    case FieldType::kSReal: {
      if (t.empty()) {
        rec.Set(i, Value::Real(0));
        return "";
      }
      std::string why;
      std::optional<double> v = ParseReal(t, &why);
      if (!v) return why;
      // A kSReal value must fit a float: 1e39 is refused there, while a kReal field takes it.
      if (f.type == FieldType::kSReal && std::isfinite(*v) &&
          std::fabs(*v) > std::numeric_limits<float>::max())
        return "ist zu groß";
      rec.Set(i, Value::Real(*v));
      return "";
    }
    case FieldType::kDate: {
      if (t.empty()) {
        rec.Set(i, Value::Long(0));
        return "";
      }
      // Needs exactly three parts, each a whole number, with a year from 1 to 9999. DateFromYmd
      // returns 0 for a day that does not exist, and that is refused.
      std::vector<std::string_view> ymd = SplitAt(t, '-');
      std::optional<int> y, m, d;
      if (ymd.size() == 3) y = ParseSmall(ymd[0]), m = ParseSmall(ymd[1]), d = ParseSmall(ymd[2]);
      if (!y || !m || !d || *y < 1 || *y > 9999) return "ist kein Datum der Form JJJJ-MM-TT";
      int32_t day = DateFromYmd(*y, *m, *d);
      if (day == 0) return "ist kein gültiges Datum";
      rec.Set(i, Value::Long(day));
      return "";
    }
    case FieldType::kTime: {
      if (t.empty()) {
        rec.Set(i, Value::Long(0));
        return "";
      }
      // HH:MM, HH:MM:SS or HH:MM:SS.hh
      std::vector<std::string_view> hms = SplitAt(t, ':');
      // The seconds part may carry hundredths after one dot; more than one dot is refused below.
      std::vector<std::string_view> sec =
          hms.size() == 3 ? SplitAt(hms[2], '.') : std::vector<std::string_view>{};
      // Seconds and hundredths default to 0, so HH:MM alone is a valid time.
      std::optional<int> h, mi, se = 0, cs = 0;
      if (hms.size() == 2 || hms.size() == 3) h = ParseSmall(hms[0]), mi = ParseSmall(hms[1]);
      if (hms.size() == 3 && sec.size() <= 2) {
        se = ParseSmall(sec[0]);
        // Hundredths need exactly two digits: 12:30:05.5 is refused, while 12:30:05.50 is
        // accepted.
        if (sec.size() == 2) cs = sec[1].size() == 2 ? ParseSmall(sec[1]) : std::nullopt;
      }
      if (hms.size() == 3 && sec.size() > 2) se = std::nullopt;
      if (!h || !mi || !se || !cs || *h < 0 || *h > 23 || *mi < 0 || *mi > 59 || *se < 0 ||
          *se > 59 || *cs < 0 || *cs > 99)
        return "ist keine Uhrzeit der Form HH:MM:SS.hh";
      int hours = *h, minutes = *mi, seconds = *se, hundredths = *cs;
      // Stored plus one, the form FieldText reads. 12:30 gives (12*60+30)*60*100+1 = 4500001, and
      // midnight gives 1 rather than the 0 of an empty time.
      rec.Set(i, Value::Long(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths + 1));
      return "";
    }
    default: {
      if (t.empty()) {
        rec.Set(i, Value::Long(0));
        return "";
      }
      std::optional<int64_t> v = ParseInteger(t);
      if (!v) return "ist keine ganze Zahl";
      int64_t lo = 0, hi = 0;
      // The range follows the field type: kLong is signed 32-bit, kShort signed 16-bit, kByte 0 to
      // 255, and any other type here 0 to 65535. For example, 256 in a kByte field is refused.
      switch (f.type) {
        case FieldType::kLong:
          lo = INT32_MIN, hi = INT32_MAX;
          break;
        case FieldType::kShort:
          lo = INT16_MIN, hi = INT16_MAX;
          break;
        case FieldType::kByte:
          lo = 0, hi = UINT8_MAX;
          break;
        default:
          lo = 0, hi = UINT16_MAX;
          break;
      }
      if (*v < lo || *v > hi)
        return "liegt nicht zwischen " + std::to_string(lo) + " und " + std::to_string(hi);
      rec.Set(i, Value::Long(*v));
      return "";
    }
  }
}

// Returns null after naming every known layout label on err.
const RecordLayout* LayoutOrComplain(std::string_view label, std::ostream& err) {
  const RecordLayout* layout = FindLayout(label);
  if (!layout) {
    std::string all;
    for (const RecordLayout* l : AllLayouts()) all += (all.empty() ? "" : ", ") + l->label();
    err << "razazo: unbekannte Datei " << ShortQuote(label, 60, '\'') << " (" << all << ")\n";
  }
  return layout;
}

}  // namespace

namespace {

// Positions whose AKA:AUFID is not blank and names no stored order, one text each (at most
// kOrphansNamed, then how many more). Nothing when either file is missing or cannot be read.
constexpr size_t kOrphansNamed = 20;
// Opens both files read-only and walks the positions by the Keyauf key. The order is looked up
// only when a position's id differs from the previous one, so a run of positions with the same id
// costs one lookup.
std::vector<std::string> OrphanedPositions() {
  RecordBuffer pos(AkalkLayout());
  RecordBuffer ord(AuftragLayout());
  DataFile positions(AkalkLayout(), pos);
  DataFile orders(AuftragLayout(), ord);
  std::vector<std::string> found;
  // If either file is missing, the result is empty, as it is after a failed open or a failed Set.
  if (!Exists(positions.Name()) || !Exists(orders.Name())) return found;
  if (positions.Open(kAccessReadOnly | kDenyNone) != kErrNone ||
      orders.Open(kAccessReadOnly | kDenyNone) != kErrNone)
    return found;
  const int aufid = AkalkLayout().FieldIndex("AUFID");
  const int kalkid = AkalkLayout().FieldIndex("KALKID");
  const int order_id = AuftragLayout().FieldIndex("AUFID");
  const int by_order = AuftragLayout().KeyIndex("Keyaufid");
  // Cuts trailing blanks. An all-blank id becomes empty, because npos plus one wraps to 0.
  auto clip = [](std::string t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
  size_t more = 0;
  std::string last_id;
  bool last_stored = true;
  if (positions.Set(AkalkLayout().KeyIndex("Keyauf")) == kErrNone) {
    while (positions.Next() == kErrNone) {
      const std::string id = clip(pos.GetText(aufid));
      if (id.empty()) continue;
      if (id != last_id) {
        ord.Clear();
        ord.SetText(order_id, id);
        // Only kErrNoRecords means missing. Any other result, a read error too, counts as stored
        // and reports nothing.
        last_stored = orders.Get(by_order) != kErrNoRecords;
        last_id = id;
      }
      if (last_stored) continue;
      if (found.size() < kOrphansNamed) {
        found.push_back(positions.Name() + ": die Position " +
                        Cp1252ToUtf8(clip(pos.GetText(kalkid))) + " gehört zum Auftrag " +
                        Cp1252ToUtf8(id) + ", den es nicht gibt");
      } else {
        ++more;
      }
    }
  }
  // Beyond 20 named positions, one line says how many more there are.
  if (more)
    found.push_back(positions.Name() + ": und " + std::to_string(more) +
                    " weitere Positionen ohne gespeicherten Auftrag");
  return found;
}

}  // namespace

// Writes one line per layout's file to out, then the problems to err. Returns 1 when any file is
// damaged, kCheckInUse when none is but another station was writing, and 0 otherwise. Files are
// opened read-only and shared; only --repair reopens one for writing or removes kMainDatabaseName.
int CheckDataFiles(bool repair, std::ostream& out, std::ostream& err) {
  std::vector<std::string> bad;
  bool in_use = false;
  // .razazo.db: found damaged (by the first file that opens), then either made anew (removed:
  // the driver makes it again) or left, and then no file can be checked.
  bool main_damaged = false;
  for (const RecordLayout* layout : AllLayouts()) {
    RecordBuffer rec(*layout);
    DataFile file(*layout, rec);
    const std::string name = file.Name();
    auto line = [&](const std::string& text) {
      // The file name is padded to 13 columns so that the states line up.
      out << std::left << std::setw(13) << name << text << "\n";
    };
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
      line("fehlt (wird beim ersten Öffnen leer angelegt)");
      continue;
    }
    // A zero-byte regular file is reported, not opened.
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
      line("leer (0 Bytes, wird beim ersten Öffnen angelegt)");
      continue;
    }
    // Once kMainDatabaseName is found damaged and left as it is, no further file is opened.
    if (main_damaged) {
      line("nicht geprüft, solange " + std::string(kMainDatabaseName) + " beschädigt ist");
      continue;
    }
    int rc = file.Open(kAccessReadOnly | kDenyNone);
    // An open that reports kMainDatabaseName damaged is handled here. With --repair and no pending
    // change, the database is removed and the open retried, and the new result goes through the
    // checks below. Otherwise the damage is reported once and every later file is skipped.
    if (rc == kErrDriver && FILEERRORCODE() == kDriverCodeMainDamaged) {
      std::string pending = PendingChanges();
      if (repair && pending.empty() && std::remove(kMainDatabaseName) == 0) {
        out << std::left << std::setw(13) << kMainDatabaseName
            << "war beschädigt, neu angelegt (sie enthält keine Daten)\n";
        rc = file.Open(kAccessReadOnly | kDenyNone);
      } else {
        main_damaged = true;
        std::string why =
            pending.empty()
                ? "sie enthält keine Daten und darf gelöscht werden, wenn kein Programm läuft "
                  "(razazo check --repair legt sie neu an)"
                : "nicht neu angelegt: eine unterbrochene Änderung steht noch aus (" + pending +
                      "); erst ein Programm die Dateien öffnen lassen, dann erneut prüfen";
        out << std::left << std::setw(13) << kMainDatabaseName << "BESCHÄDIGT: " << why << "\n";
        bad.push_back(std::string(kMainDatabaseName) +
                      " (Verwaltungsdatei der Transaktionen) ist beschädigt: " + why);
        line("nicht geprüft, solange " + std::string(kMainDatabaseName) + " beschädigt ist");
        continue;
      }
    }
    if (rc == kErrFileBusy) {
      line(kInUse);
      in_use = true;
      continue;
    }
    // Invalid keys still allow the integrity check and the count, which read the records with SQL.
    if (rc != kErrNone && rc != kErrKeysInvalid) {
      std::string reason = Reason();
      line("UNBRAUCHBAR: " + reason);
      bad.push_back(name + ": " + reason);
      continue;
    }
    const std::string recovered = file.Recovered() ? ", unterbrochene Änderung zurückgenommen" : "";
    Integrity integrity = IntegrityOf(file);
    int64_t count = CountRecords(file);
    // A busy integrity check, or a count that failed because the database was busy, says nothing
    // about the file; it is reported as in use, not as damaged.
    if (integrity.busy ||
        (count < 0 && (sqlite3_extended_errcode(DataConnection()) & 0xff) == SQLITE_BUSY)) {
      file.Close();
      line(kInUse);
      in_use = true;
      continue;
    }
    // Damaged pages take precedence over invalid keys, since the rebuild covers both.
    if (!integrity.ok) {
      // Damaged pages: a rebuild of the file from its records repairs what lies in the keys
      // or in pages no longer used, and tells when the records themselves are damaged.
      file.Close();
      if (!repair) {
        line("BESCHÄDIGT: die Prüfung findet fehlerhafte Seiten" + recovered +
             " (razazo check --repair baut die Datei aus ihren Datensätzen neu auf)");
        bad.push_back(name + ": fehlerhafte Seiten");
        continue;
      }
      int open = file.Open(kAccessReadWrite | kDenyNone);
      // The rebuild is tried when the file opens normally or with invalid keys. Any other open
      // error takes the rebuild's place in the checks below.
      int rebuilt = open == kErrKeysInvalid || open == kErrNone ? file.Rebuild() : open;
      // A rebuild that reports success is checked again, and only a second clean check counts as
      // repaired.
      if (rebuilt == kErrNone) integrity = IntegrityOf(file);
      if (rebuilt == kErrFileBusy || (rebuilt == kErrNone && integrity.busy)) {
        file.Close();
        line(kInUse);
        in_use = true;
        continue;
      }
      if (rebuilt != kErrNone || !integrity.ok) {
        file.Close();
        line(
            "BESCHÄDIGT über die Schlüssel hinaus, ein Neuaufbau rettet die Datei nicht; sie "
            "aus einer Sicherung zurückholen");
        bad.push_back(name + ": über die Schlüssel hinaus beschädigt, nicht reparierbar");
        continue;
      }
      count = file.Records();
      file.Close();
      line("aus den Datensätzen neu aufgebaut (fehlerhafte Seiten entfernt), " +
           RecordsText(count) + recovered);
      continue;
    }
    if (rc == kErrKeysInvalid) {
      // Sound keys of an older version, sorted by code (umlauts after Z), or damaged ones: the
      // same BUILD serves both.
      const bool old_order = file.KeyOrderOutdated();
      file.Close();
      if (!repair) {
        if (old_order) {
          line("SCHLÜSSEL IN ALTER SORTIERUNG (Umlaute nach Z), " + RecordsText(count) + recovered +
               " (razazo check --repair sortiert sie deutsch: Ä wie A, ß wie ss)");
          bad.push_back(name + ": Schlüssel in alter Sortierung");
        } else {
          line("SCHLÜSSEL BESCHÄDIGT, " + RecordsText(count) + recovered +
               " (razazo check --repair baut sie neu auf)");
          bad.push_back(name + ": Schlüssel beschädigt");
        }
        continue;
      }
      int open = file.Open(kAccessReadWrite | kDenyNone);
      int build = open == kErrKeysInvalid || open == kErrNone ? file.Build() : open;
      if (build == kErrFileBusy) {
        file.Close();
        line(kInUse);
        in_use = true;
        continue;
      }
      if (build != kErrNone) {
        // Taken before Close, so the reported error is that of Build.
        std::string reason = Reason();
        file.Close();
        line("SCHLÜSSEL BESCHÄDIGT, Neuaufbau fehlgeschlagen: " + reason);
        bad.push_back(name + ": Schlüssel nicht neu aufgebaut: " + reason);
        continue;
      }
      count = file.Records();
      file.Close();
      line(
          (old_order ? "Schlüssel deutsch sortiert neu aufgebaut, " : "Schlüssel neu aufgebaut, ") +
          RecordsText(count) + recovered);
      continue;
    }
    file.Close();
    line("in Ordnung, " + RecordsText(count) + recovered);
  }
  // Orphaned positions are looked for only when every file passed and none was busy. Each one
  // counts as damage.
  if (bad.empty() && !in_use) {
    std::vector<std::string> orphans = OrphanedPositions();
    for (const std::string& o : orphans) bad.push_back(o);
  }
  // Standard output is flushed before the problems go to err, so that on a shared terminal the
  // per-file lines come first.
  out.flush();
  for (const std::string& b : bad) err << "razazo: " << b << "\n";
  // Damage outranks a busy file: when both occur, the result is 1.
  if (!bad.empty()) return 1;
  if (in_use) {
    err << "razazo: eine andere Station ändert gerade Dateien; später noch einmal prüfen\n";
    return kCheckInUse;
  }
  return 0;
}

// Checks the file and key names before anything is opened. Then writes a header of field names and
// one CSV line per record, in record order or in the order of the named key. Returns 0, or 1 with
// a message on err.
int ExportDataFile(std::string_view label, std::string_view key_label, std::ostream& out,
                   std::ostream& err) {
  const RecordLayout* layout = LayoutOrComplain(label, err);
  if (!layout) return 1;
  int key = -1;
  if (!key_label.empty()) {
    key = layout->KeyIndex(key_label);
    if (key < 0) {
      err << "razazo: " << layout->label() << " hat keinen Schlüssel "
          << ShortQuote(key_label, 60, '\'') << " (" << KeyLabels(*layout) << ")\n";
      return 1;
    }
  }
  RecordBuffer rec(*layout);
  DataFile file(*layout, rec);
  if (!Exists(file.Name())) {
    err << "razazo: die Datei " << file.Name() << " fehlt\n";
    return 1;
  }
  if (file.Open(kAccessReadOnly | kDenyNone) != kErrNone) {
    err << "razazo: " << file.Name() << " lässt sich nicht lesen: " << Reason() << "\n";
    return 1;
  }
  std::string header;
  // Field names go out unquoted; the values below pass through CsvField.
  for (const Field& f : layout->fields()) header += (header.empty() ? "" : ",") + f.name;
  out << header << "\n";
  int rc = key >= 0 ? file.Set(key) : file.SetRecordOrder();
  // Reads until Next fails. kErrNoRecords marks the normal end; any other code is a read error,
  // reported after the output is flushed.
  while (rc == kErrNone && (rc = file.Next()) == kErrNone) {
    std::string line;
    for (const Field& f : layout->fields())
      line += (f.number > 1 ? "," : "") + CsvField(FieldText(rec, f));
    out << line << "\n";
  }
  std::string reason = rc == kErrNoRecords ? "" : Reason();
  file.Close();
  out.flush();
  if (!reason.empty()) {
    err << "razazo: Lesefehler in " << file.Name() << ": " << reason << "\n";
    return 1;
  }
  // Checked after the flush, so a write error anywhere in the output counts.
  if (!out) {
    err << "razazo: die Ausgabe konnte nicht geschrieben werden\n";
    return 1;
  }
  return 0;
}

// The whole CSV is parsed and its header checked before the file is opened, so a syntax error or
// an unknown field leaves the file untouched. Rows are then stored one by one inside a
// transaction, and the first refused row rolls them all back. Returns 0, or 1 with the line and
// reason on err.
int ImportDataFile(std::string_view label, std::istream& csv, std::ostream& out,
                   std::ostream& err) {
  const RecordLayout* layout = LayoutOrComplain(label, err);
  if (!layout) return 1;
  std::vector<CsvRow> rows;
  int bad_line = 0;
  std::string reason;
  if (!ParseCsv(csv, rows, bad_line, reason)) {
    err << "razazo: " << (bad_line > 0 ? "Zeile " + std::to_string(bad_line) + ": " : "") << reason
        << "; nichts übernommen\n";
    return 1;
  }
  // Input with not even a header is refused. A header alone imports 0 records and still succeeds.
  if (rows.empty()) {
    err << "razazo: die CSV-Datei ist leer (die erste Zeile nennt die Felder); nichts übernommen\n";
    return 1;
  }
  // The header: which field each column fills.
  std::vector<const Field*> columns;
  for (const std::string& name : rows[0].values) {
    // Header names are matched with surrounding blanks trimmed, and each field may appear only
    // once.
    const Field* f = layout->FindField(Trim(name));
    if (!f) {
      err << "razazo: Zeile " << rows[0].line << ": " << layout->label() << " hat kein Feld "
          << ShortQuote(name, 60, '\'') << "; nichts übernommen\n";
      return 1;
    }
    for (const Field* seen : columns) {
      if (seen == f) {
        err << "razazo: Zeile " << rows[0].line << ": das Feld " << f->name
            << " steht zweimal in der Kopfzeile; nichts übernommen\n";
        return 1;
      }
    }
    columns.push_back(f);
  }

  RecordBuffer rec(*layout);
  DataFile file(*layout, rec);
  int rc = file.Open(kAccessReadWrite | kDenyNone);
  // Only a missing file is created and then opened again. Every other open error is reported, with
  // a hint when the keys are invalid.
  if (rc == kErrFileNotFound && file.Create() == kErrNone)
    rc = file.Open(kAccessReadWrite | kDenyNone);
  if (rc != kErrNone) {
    err << "razazo: " << file.Name() << " lässt sich nicht zum Schreiben öffnen: " << Reason()
        << (rc == kErrKeysInvalid ? " (razazo check --repair baut die Schlüssel neu auf)" : "")
        << "; nichts übernommen\n";
    return 1;
  }
  int added = 0;
  {
    // Scoped so that the guard is gone before the file is closed.
    LogoutGuard transaction(kImportLockSeconds, {&file});
    if (transaction.error() != kErrNone) {
      err << "razazo: " << file.Name() << " ist gesperrt: " << Reason() << "; nichts übernommen\n";
      file.Close();
      return 1;
    }
    for (size_t r = 1; r < rows.size(); ++r) {
      const CsvRow& row = rows[r];
      std::string problem;
      // A row with more or fewer values than the header is refused without converting any value.
      if (row.values.size() != columns.size()) {
        problem = std::to_string(row.values.size()) + " Werte, die Kopfzeile nennt " +
                  std::to_string(columns.size()) + " Felder";
      }
      // Cleared for each row, so fields without a column hold what Clear leaves rather than the
      // previous row's values.
      rec.Clear();
      for (size_t c = 0; problem.empty() && c < columns.size(); ++c) {
        std::string why = StoreValue(rec, *columns[c], row.values[c]);
        if (!why.empty())
          problem = columns[c]->name + " " + ShortQuote(row.values[c], 60, '\'') + " " + why;
      }
      if (problem.empty()) {
        int add = file.Add();
        // On a duplicate, the message names the first unique key that Duplicate confirms.
        if (add == kErrDuplicateKey) {
          problem = "doppelter Wert im eindeutigen Schlüssel";
          file.GetByPointer(kNoRecord);  // no stored record may escape the test as "current"

          for (const Key& k : layout->keys()) {
            if (k.unique && file.Duplicate(k.number - 1)) {
              problem += " " + k.label;
              break;
            }
          }
        } else if (add != kErrNone) {
          problem = "nicht gespeichert: " + Reason();
        }
      }
      if (!problem.empty()) {
        // Rolled back before closing, so no row of this CSV remains, including those already
        // added.
        transaction.Rollback();
        file.Close();
        err << "razazo: Zeile " << row.line << ": " << problem << "; nichts übernommen\n";
        return 1;
      }
      ++added;
    }
    // A failed commit is also reported as nothing imported.
    if (transaction.Commit() != kErrNone) {
      std::string why = Reason();
      file.Close();
      err << "razazo: Abschluss fehlgeschlagen: " << why << "; nichts übernommen\n";
      return 1;
    }
  }
  file.Close();
  // Reports the number of rows added, which is every data row after the header.
  out << RecordsText(added) << " in " << file.Name() << " übernommen\n";
  return 0;
}

}  // namespace razazo

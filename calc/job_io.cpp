#include "calc/job_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>

#include "app/dictionary/dictionary.h"
#include "platform/encoding.h"

namespace razazo {

// ---- messages about outside input --------------------------------------------------------------

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are none.
size_t Utf8Length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

std::string Hex(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("\\x") + digits[c >> 4] + digits[c & 15];
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ShortQuote(std::string_view text, std::size_t max_chars, char quote) {
  std::string out(1, quote);
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++chars) {
    if (chars == max_chars) return out + "…" + quote;
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += Hex(c);
      ++i;
    } else if (n > 1) {
      out.append(text, i, n);
      i += n;
    } else {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7F) {
        out += Hex(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    }
  }
  return out + quote;
}

namespace {

using Json = nlohmann::json;

const RecordLayout& LayoutOf(CalcVariant v) {
  return v == CalcVariant::kOrderPosition ? AkalkLayout() : KalkLayout();
}

// What a job is told when its "variant" names neither record.
constexpr char kUnknownVariant[] = "\"variant\" muss \"kalk\" oder \"akalk\" sein";

std::optional<CalcVariant> VariantNamed(std::string_view name) {
  if (name == "kalk") return CalcVariant::kStandalone;
  if (name == "akalk") return CalcVariant::kOrderPosition;
  return std::nullopt;
}

const char* VariantName(CalcVariant v) {
  return v == CalcVariant::kOrderPosition ? "akalk" : "kalk";
}

// A field named without prefix, as the user gives it; nullptr when the record has none.
const Field* FieldNamed(const RecordLayout& layout, std::string_view name) {
  if (name.find(':') != std::string_view::npos) return nullptr;
  return layout.FindField(name);
}

// A name from the input as a message shows it: a field by its own name, anything else quoted.
std::string NameShown(std::string_view name) {
  const Field* f = FieldNamed(KalkLayout(), name);
  if (!f) f = FieldNamed(AkalkLayout(), name);
  return f ? f->name : ShortQuote(name);
}

std::string UnknownField(std::string_view name, CalcVariant v) {
  return "unbekanntes Feld " + ShortQuote(name) + " (Felder eines " + VariantName(v) +
         "-Satzes, ohne Präfix)";
}

std::string OutOfRange(const Field& f, std::string_view number) {
  return "Feld " + f.name + ": " + ShortQuote(number) + " liegt außerhalb des Zahlenbereichs";
}

// Stores a number into a numeric field; the error text when it does not fit.
std::optional<std::string> SetNumber(RecordBuffer& r, const Field& f, const Value& v) {
  if (!IsNumeric(f.type)) {
    return "Feld " + f.name + " erwartet einen Text, keine Zahl";
  }
  // A number too large for the field can have thousands of digits: quoted shortened.
  if (f.type == FieldType::kSReal && std::fabs(v.AsReal()) > std::numeric_limits<float>::max()) {
    return "Feld " + f.name + ": " + ShortQuote(v.AsText()) + " passt nicht in das Feld";
  }
  if (!r.Set(f.number - 1, v)) {
    return "Feld " + f.name + ": " + ShortQuote(v.AsText()) + " passt nicht in das Feld";
  }
  return std::nullopt;
}

// Stores a number given as text ('.' as decimal point, as read) into a decimal field: refused
// when it has more decimals than the field, as `razazo import` refuses it.
std::optional<std::string> SetDecimalText(RecordBuffer& r, const Field& f, std::string_view text) {
  std::optional<Decimal> d = Decimal::Parse(text);
  if (!d) return OutOfRange(f, text);
  if (d->RoundToDecimals(f.decimals) != *d) {
    return "Feld " + f.name + ": " + ShortQuote(text) + " hat mehr als " +
           std::to_string(f.decimals) + " Nachkommastellen";
  }
  return SetNumber(r, f, Value::Dec(*d));
}

// Stores a UTF-8 text into a text field; the error text when it cannot hold it unchanged.
std::optional<std::string> SetText(RecordBuffer& r, const Field& f, std::string_view utf8) {
  if (IsNumeric(f.type)) return "Feld " + f.name + " erwartet eine Zahl, keinen Text";
  if (!IsUtf8(utf8)) return "Feld " + f.name + ": der Text ist kein gültiges UTF-8";
  bool lossy = false;
  std::string text = Utf8ToCp1252(utf8, &lossy);
  if (lossy)
    return "Feld " + f.name + ": der Text enthält Zeichen, die nicht gespeichert werden können";
  if (static_cast<int>(Clip(text).size()) > f.size) {
    return "Feld " + f.name + ": der Text ist länger als " + std::to_string(f.size) + " Zeichen";
  }
  r.SetText(f.number - 1, text);
  return std::nullopt;
}

template <typename T>
std::string Shortest(T v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// The exact text of a numeric field. `finite` is false for NaN and infinity.
std::string NumberText(const RecordBuffer& r, const Field& f, bool* finite) {
  *finite = true;
  Value v = r.Get(f.number - 1);
  switch (f.type) {
    case FieldType::kReal:
    case FieldType::kSReal: {
      double d = v.AsReal();
      if (!std::isfinite(d)) {
        *finite = false;
        return RealText(d);
      }
      if (d == 0) return "0";  // no "-0"
      return f.type == FieldType::kSReal ? Shortest(static_cast<float>(d)) : Shortest(d);
    }
    case FieldType::kDecimal:
      return v.AsDecimal().ToString();
    default:
      return std::to_string(v.AsLong());
  }
}

std::string TextOf(const RecordBuffer& r, const Field& f) {
  return Cp1252ToUtf8(Clip(r.GetText(f.number - 1)));
}

std::string JsonString(std::string_view utf8) {
  return Json(std::string(utf8)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string StoppedAt(const PricedJob& job) { return job.result.stopped ? job.result.focus : ""; }

// Notes a priced job whose record holds numbers that are not finite.
void NoteNotFinite(PricingOutcome& outcome, int line, const std::string& fields) {
  if (fields.empty()) return;
  ++outcome.not_finite_jobs;
  if (outcome.not_finite.size() < kNotFiniteListed) outcome.not_finite.push_back({line, fields});
}

// Reads at most `limit` + 1 bytes; false when the stream reports a read error.
bool ReadAtMost(std::istream& in, size_t limit, std::string* text) {
  char buf[1 << 14];
  while (text->size() <= limit) {
    in.read(buf, sizeof buf);
    text->append(buf, static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  return !in.bad();
}

// ---- JSON ---------------------------------------------------------------------------------------

struct JsonScalar {
  enum class Kind { kNull, kInteger, kUnsigned, kFloat, kText } kind = Kind::kNull;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double real = 0;
  std::string text;  // the string, or a floating number as written
};

constexpr char kNotAnObject[] =
    "die Eingabe muss ein JSON-Objekt mit Feldern sein, z. B. {\"EST\": 100}";

// Collects the fields of the one flat object a job is, and stops at the first thing that is
// not: a nested value, a key given twice, a number beyond a double's range.
class JobReader final : public nlohmann::json_sax<Json> {
 public:
  std::vector<std::pair<std::string, JsonScalar>> items;
  std::string error;

  bool null() override { return Add({}); }
  bool boolean(bool) override { return Refuse("ein Wahrheitswert"); }
  bool number_integer(number_integer_t v) override {
    JsonScalar s;
    s.kind = JsonScalar::Kind::kInteger;
    s.integer = v;
    return Add(std::move(s));
  }
  bool number_unsigned(number_unsigned_t v) override {
    JsonScalar s;
    s.kind = JsonScalar::Kind::kUnsigned;
    s.unsigned_integer = v;
    return Add(std::move(s));
  }
  bool number_float(number_float_t v, const string_t& written) override {
    // The parser refuses infinity; a number too small for a double reads as 0 and is refused
    // here alike, rather than stored as a value nobody gave.
    if (v == 0 && written.substr(0, written.find_first_of("eE")).find_first_of("123456789") !=
                      std::string::npos) {
      return OutOfRangeNumber(written);
    }
    JsonScalar s;
    s.kind = JsonScalar::Kind::kFloat;
    s.real = v;
    s.text = written;
    return Add(std::move(s));
  }
  bool string(string_t& v) override {
    JsonScalar s;
    s.kind = JsonScalar::Kind::kText;
    s.text = std::move(v);
    return Add(std::move(s));
  }
  bool binary(binary_t&) override { return Refuse("ein Binärwert"); }
  bool start_object(std::size_t) override {
    if (in_object_ || done_) return Refuse("ein Objekt");
    in_object_ = true;
    return true;
  }
  bool key(string_t& k) override {
    if (!keys_.insert(k).second) {
      error = "der Schlüssel " + ShortQuote(k) + " steht zweimal in der Eingabe";
      return false;
    }
    key_ = k;
    return true;
  }
  bool end_object() override {
    in_object_ = false;
    done_ = true;
    return true;
  }
  bool start_array(std::size_t) override { return Refuse("eine Liste"); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    if (e.id == 406) return OutOfRangeNumber(token);  // a number beyond a double's range
    error = "die Eingabe ist kein gültiges JSON (Byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  bool Refuse(const std::string& what) {
    if (!in_object_) {
      error = kNotAnObject;
    } else if (key_ == "variant") {
      error = kUnknownVariant;
    } else {
      error = "Feld " + NameShown(key_) + ": " + what + " ist weder Zahl noch Text";
    }
    return false;
  }
  bool Add(JsonScalar v) {
    if (!in_object_) {
      error = kNotAnObject;
      return false;
    }
    items.emplace_back(key_, std::move(v));
    return true;
  }
  bool OutOfRangeNumber(const std::string& token) {
    error = (in_object_ ? "Feld " + NameShown(key_) + ": " : std::string()) + ShortQuote(token) +
            " liegt außerhalb des Zahlenbereichs";
    return false;
  }

  bool in_object_ = false;
  bool done_ = false;
  std::string key_;
  std::set<std::string> keys_;
};

// Stores one JSON value into its field; the error text when it does not fit.
std::optional<std::string> SetJsonValue(RecordBuffer& record, const Field& f, const JsonScalar& v) {
  switch (v.kind) {
    case JsonScalar::Kind::kNull:
      return std::nullopt;  // as if left out
    case JsonScalar::Kind::kInteger:
      return SetNumber(record, f, Value::Long(v.integer));
    case JsonScalar::Kind::kUnsigned:
      return SetNumber(record, f, Value::Real(static_cast<double>(v.unsigned_integer)));
    case JsonScalar::Kind::kFloat:
      if (f.type == FieldType::kDecimal) return SetDecimalText(record, f, v.text);
      return SetNumber(record, f, Value::Real(v.real));
    case JsonScalar::Kind::kText:
      return SetText(record, f, v.text);
  }
  return std::nullopt;
}

// ---- CSV ------------------------------------------------------------------------------------

using Row = std::vector<std::string>;

// Where the bytes of a price list come from: the caller's stream, or the copy of it in a
// temporary file. A read error is remembered, not thrown.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes into `buf`; 0 at the end or after a read error (failed()).
  virtual size_t Read(char* buf, size_t n) = 0;
  bool failed() const { return failed_; }

 protected:
  bool failed_ = false;
};

class StreamSource final : public ByteSource {
 public:
  // `copy` (may be null) receives every byte read, for a second pass over a pipe.
  StreamSource(std::istream& in, std::FILE* copy) : in_(in), copy_(copy) {}
  size_t Read(char* buf, size_t n) override {
    if (!in_.good()) return 0;
    in_.read(buf, static_cast<std::streamsize>(n));
    size_t got = static_cast<size_t>(in_.gcount());
    if (in_.bad()) {
      failed_ = true;
      return 0;
    }
    if (copy_ && got > 0 && std::fwrite(buf, 1, got, copy_) != got) {
      failed_ = true;
      return 0;
    }
    return got;
  }

 private:
  std::istream& in_;
  std::FILE* copy_;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  size_t Read(char* buf, size_t n) override {
    size_t got = std::fread(buf, 1, n, file_);
    if (got == 0 && std::ferror(file_)) failed_ = true;
    return got;
  }

 private:
  std::FILE* file_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Splits CSV text into rows of cells, one row at a time: memory holds one row, not the file.
class CsvReader {
 public:
  explicit CsvReader(ByteSource& source) : source_(source) {}

  // Reads the first line to learn the separator: ';' when it holds one, else ','.
  char DetectSeparator() {
    while (buf_.find('\n', pos_) == std::string::npos && buf_.size() <= kMaxCsvRowBytes &&
           Fill(true)) {
    }
    if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a byte order mark is no data
    size_t end = buf_.find('\n', pos_);
    sep_ = buf_.find(';', pos_) < end ? ';' : ',';
    return sep_;
  }

  // The next row that is not empty. Returns 1 with the row, 0 at the end, -1 on an error
  // (`error` says which line and why).
  int Next(Row* row, int* row_line, std::string* error) {
    row->clear();
    std::string cell;
    bool quoted = false, cell_started = false;
    size_t bytes = 0;
    *row_line = line_;
    for (;;) {
      int c = Get();
      if (c < 0) {
        if (source_.failed()) {
          *error = "die Preisliste kann nicht zu Ende gelesen werden";
          return -1;
        }
        if (quoted) {
          *error = "CSV-Zeile " + std::to_string(*row_line) +
                   ": ein Anführungszeichen wird nicht geschlossen";
          return -1;
        }
        if (cell.empty() && row->empty() && !cell_started) return 0;
        row->push_back(std::move(cell));
        return 1;
      }
      if (++bytes > kMaxCsvRowBytes) {
        *error = "CSV-Zeile " + std::to_string(*row_line) + ": die Zeile ist länger als " +
                 std::to_string(kMaxCsvRowBytes >> 20) + " MiB";
        return -1;
      }
      char ch = static_cast<char>(c);
      if (quoted) {
        if (ch == '"') {
          if (Peek() == '"') {
            cell += '"';
            Get();
          } else {
            quoted = false;
          }
        } else {
          if (ch == '\n') ++line_;
          cell += ch;
        }
        continue;
      }
      if (ch == '"') {
        quoted = true;
        cell_started = true;
      } else if (ch == sep_) {
        row->push_back(std::move(cell));
        cell.clear();
        cell_started = true;
      } else if (ch == '\r') {
        // part of a CRLF line end
      } else if (ch == '\n') {
        ++line_;
        row->push_back(std::move(cell));
        cell.clear();
        bool empty = row->size() == 1 && Trim((*row)[0]).empty() && !cell_started;
        if (!empty) return 1;
        row->clear();
        cell_started = false;
        bytes = 0;
        *row_line = line_;
      } else {
        cell += ch;
      }
    }
  }

 private:
  bool Fill(bool append) {
    char chunk[1 << 16];
    size_t got = source_.Read(chunk, sizeof chunk);
    if (got == 0) return false;
    if (!append) {
      buf_.clear();
      pos_ = 0;
    }
    buf_.append(chunk, got);
    return true;
  }
  int Get() {
    if (pos_ >= buf_.size() && !Fill(false)) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  int Peek() {
    if (pos_ >= buf_.size() && !Fill(false)) return -1;
    return static_cast<unsigned char>(buf_[pos_]);
  }

  ByteSource& source_;
  std::string buf_;
  size_t pos_ = 0;
  char sep_ = ',';
  int line_ = 1;
};

std::string CsvCell(const std::string& s, char sep) {
  if (s.find_first_of(std::string("\"\r\n") + sep) == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number a cell spells under its separator's rule, written with '.' as decimal point and
// without grouping ("1234.5", "-2e3"); nullopt when it spells none.
//   ','  sign, digits, optionally '.' and digits, optionally an exponent
//   ';'  the same with ',' for the point, and '.' allowed between groups of three digits
std::optional<std::string> NumberCell(std::string_view cell, char sep) {
  std::string_view s = Trim(cell);
  const char point = sep == ';' ? ',' : '.';
  std::string out;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  size_t digits = 0, group = 0;
  bool grouped = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      out += s[i];
      ++digits;
      ++group;
    } else if (sep == ';' && s[i] == '.') {
      // "1.234.567": the first group 1 to 3 digits, every later one exactly 3
      if (grouped ? group != 3 : (group == 0 || group > 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return std::nullopt;
  if (i < s.size() && s[i] == point) {
    out += '.';
    ++i;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) out += s[i];
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    out += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    size_t exp_digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++exp_digits) out += s[i];
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

// Stores a number cell into its field; the error text when it does not fit.
std::optional<std::string> SetNumberCell(RecordBuffer& record, const Field& f,
                                         const std::string& cell, char sep) {
  if (Trim(cell).empty()) return std::nullopt;  // left at 0
  std::optional<std::string> number = NumberCell(cell, sep);
  if (!number) {
    return "Feld " + f.name + ": " + ShortQuote(cell) + " ist keine Zahl (" +
           (sep == ';' ? "mit ';' zwischen den Zellen: Dezimalkomma, '.' nur zwischen "
                         "Dreiergruppen von Ziffern, z. B. 1.234,5"
                       : "mit ',' zwischen den Zellen: Dezimalpunkt, keine Tausendertrennzeichen, "
                         "z. B. 1234.5") +
           ")";
  }
  if (f.type == FieldType::kDecimal) return SetDecimalText(record, f, *number);
  double v = 0;
  const char* end = number->data() + number->size();
  auto [ptr, ec] = std::from_chars(number->data(), end, v);
  if (ec != std::errc() || ptr != end) return OutOfRange(f, cell);
  return SetNumber(record, f, Value::Real(v));
}

// The header of a price list: which field each column names, and the variant column.
struct CsvHeader {
  std::vector<std::string> names;
  int variant_col = -1;
};

// Reads the header row; the error text when it names something that is no field.
std::optional<std::string> ReadHeader(const Row& header, CsvHeader* h) {
  std::set<std::string> seen;
  for (size_t c = 0; c < header.size(); ++c) {
    std::string name(Trim(header[c]));
    if (name == "variant") {
      h->variant_col = static_cast<int>(c);
    } else if (!FieldNamed(KalkLayout(), name) && !FieldNamed(AkalkLayout(), name)) {
      return "CSV-Kopfzeile, Spalte " + std::to_string(c + 1) + ": " +
             UnknownField(name, CalcVariant::kStandalone);
    }
    if (!seen.insert(Cp1252Upper(name)).second)
      return "CSV-Kopfzeile: Spalte " + ShortQuote(name) + " kommt doppelt vor";
    h->names.push_back(name);
  }
  return std::nullopt;
}

// One row of a price list as a job; the error text (with the row's line) when it is refused.
std::optional<std::string> RowJob(const CsvHeader& h, const Row& row, int line, char sep,
                                  CalcVariant* variant, std::optional<RecordBuffer>* record) {
  std::string where = "CSV-Zeile " + std::to_string(line);
  if (row.size() != h.names.size()) {
    return where + ": " + std::to_string(row.size()) + (row.size() == 1 ? " Zelle" : " Zellen") +
           ", die Kopfzeile hat " + std::to_string(h.names.size()) + " Spalten";
  }
  *variant = CalcVariant::kStandalone;
  if (h.variant_col >= 0) {
    std::string_view v = Trim(row[static_cast<size_t>(h.variant_col)]);
    if (!v.empty()) {
      auto named = VariantNamed(v);
      if (!named) return where + ": " + kUnknownVariant;
      *variant = *named;
    }
  }
  const RecordLayout& layout = LayoutOf(*variant);
  record->emplace(layout);
  RecordBuffer& r = **record;
  r.Clear();
  for (size_t c = 0; c < row.size(); ++c) {
    if (static_cast<int>(c) == h.variant_col) continue;
    const Field* f = FieldNamed(layout, h.names[c]);
    // KALKBEZ in a position row or ETBEZ in a standalone one: the same sixth field.
    if (!f) f = &layout.fields()[5];
    std::optional<std::string> problem =
        IsNumeric(f->type) ? SetNumberCell(r, *f, row[c], sep) : SetText(r, *f, Clip(row[c]));
    if (problem) return where + ", " + *problem;
  }
  return std::nullopt;
}

}  // namespace

PricedJob PriceJob(RecordBuffer record, CalcVariant variant) {
  PricedJob job(std::move(record));
  job.variant = variant;
  RecordingPresenter recorder;
  {
    ScopedMessagePresenter guard(recorder);
    job.result = Calculate(job.record, variant);
  }
  for (const auto& s : recorder.shown) job.messages.push_back(s.request);
  return job;
}

PricingOutcome PriceJsonJob(std::istream& in, std::ostream& out) {
  PricingOutcome outcome;
  std::string text;
  if (!ReadAtMost(in, kMaxJsonJobBytes, &text)) {
    outcome.error = "die Eingabe kann nicht gelesen werden";
    return outcome;
  }
  if (text.size() > kMaxJsonJobBytes) {
    outcome.error = "die Eingabe ist länger als " + std::to_string(kMaxJsonJobBytes >> 20) +
                    " MiB; ein Auftrag ist ein JSON-Objekt mit Feldern";
    return outcome;
  }
  JobReader reader;
  if (!Json::sax_parse(text, &reader)) {
    outcome.error = reader.error.empty() ? "die Eingabe ist kein gültiges JSON" : reader.error;
    return outcome;
  }

  CalcVariant variant = CalcVariant::kStandalone;
  for (const auto& [name, value] : reader.items) {
    if (name != "variant") continue;
    std::optional<CalcVariant> v;
    if (value.kind == JsonScalar::Kind::kText) v = VariantNamed(value.text);
    if (!v) {
      outcome.error = kUnknownVariant;
      return outcome;
    }
    variant = *v;
  }
  const RecordLayout& layout = LayoutOf(variant);
  RecordBuffer record(layout);
  record.Clear();
  std::set<int> given;
  for (const auto& [name, value] : reader.items) {
    if (name == "variant") continue;
    const Field* f = FieldNamed(layout, name);
    if (!f) {
      outcome.error = UnknownField(name, variant);
      return outcome;
    }
    if (!given.insert(f->number).second) {
      outcome.error = "Feld " + f->name + " steht zweimal in der Eingabe";
      return outcome;
    }
    if (std::optional<std::string> problem = SetJsonValue(record, *f, value)) {
      outcome.error = *problem;
      return outcome;
    }
  }

  PricedJob job = PriceJob(std::move(record), variant);
  std::string o = "{\"record\": {";
  std::string not_finite;
  bool first = true;
  for (const Field& f : layout.fields()) {
    o += first ? "" : ", ";
    first = false;
    o += JsonString(f.name) + ": ";
    if (IsNumeric(f.type)) {
      bool finite;
      std::string n = NumberText(job.record, f, &finite);
      o += finite ? n : JsonString(n);
      if (!finite) not_finite += (not_finite.empty() ? "" : ", ") + f.name;
    } else {
      o += JsonString(TextOf(job.record, f));
    }
  }
  o += "}, \"messages\": [";
  for (size_t i = 0; i < job.messages.size(); ++i) {
    o += i ? ", " : "";
    o += "{\"title\": " + JsonString(job.messages[i].title) +
         ", \"text\": " + JsonString(job.messages[i].text) + "}";
  }
  std::string stopped = StoppedAt(job);
  o +=
      "], \"stopped_at\": " + (stopped.empty() ? std::string("null") : JsonString(stopped)) + "}\n";
  out << o;
  NoteNotFinite(outcome, 0, not_finite);
  outcome.ok = true;
  return outcome;
}

PricingOutcome PriceCsvJobs(std::istream& in, std::ostream& out) {
  PricingOutcome outcome;
  // A second pass needs the input again: seek back where the stream can, else keep a copy.
  std::streampos start = in.tellg();
  std::unique_ptr<std::FILE, FileCloser> copy;
  if (start == std::streampos(-1)) {
    in.clear();
    copy.reset(std::tmpfile());
    if (!copy) {
      outcome.error = "für die Preisliste lässt sich keine Zwischendatei anlegen";
      return outcome;
    }
  }

  // Pass 1: every row read and stored into its record, so that a bad row stops the run
  // before anything is written; and whether every row is a position.
  StreamSource first_source(in, copy.get());
  CsvReader first(first_source);
  const char sep = first.DetectSeparator();
  Row row;
  int line = 0;
  int got = first.Next(&row, &line, &outcome.error);
  if (got < 0) return outcome;
  if (got == 0) {
    outcome.error = "CSV: die Datei ist leer; die erste Zeile nennt die Felder";
    return outcome;
  }
  CsvHeader header;
  if (auto problem = ReadHeader(row, &header)) {
    outcome.error = *problem;
    return outcome;
  }
  bool any_row = false, all_positions = true;
  CalcVariant variant;
  std::optional<RecordBuffer> record;
  while ((got = first.Next(&row, &line, &outcome.error)) > 0) {
    if (auto problem = RowJob(header, row, line, sep, &variant, &record)) {
      outcome.error = *problem;
      return outcome;
    }
    any_row = true;
    all_positions = all_positions && variant == CalcVariant::kOrderPosition;
  }
  if (got < 0) return outcome;

  // Pass 2: the same rows again, priced and written one at a time.
  std::unique_ptr<ByteSource> source;
  if (copy) {
    if (std::fflush(copy.get()) != 0 || std::fseek(copy.get(), 0, SEEK_SET) != 0) {
      outcome.error = "die Zwischendatei der Preisliste lässt sich nicht lesen";
      return outcome;
    }
    source = std::make_unique<FileSource>(copy.get());
  } else {
    in.clear();
    in.seekg(start);
    if (!in) {
      outcome.error = "die Preisliste lässt sich nicht ein zweites Mal lesen";
      return outcome;
    }
    source = std::make_unique<StreamSource>(in, nullptr);
  }
  CsvReader second(*source);
  second.DetectSeparator();
  if (second.Next(&row, &line, &outcome.error) <= 0) {
    if (outcome.error.empty()) outcome.error = "die Preisliste hat sich beim Lesen geändert";
    return outcome;
  }

  // The designation column carries the position's name when every row is a position.
  std::string o = "variant";
  for (const Field& f :
       LayoutOf(any_row && all_positions ? CalcVariant::kOrderPosition : CalcVariant::kStandalone)
           .fields()) {
    o += sep + f.name;
  }
  o += std::string(1, sep) + "stopped_at" + sep + "messages\n";
  out << o;
  while (out && (got = second.Next(&row, &line, &outcome.error)) > 0) {
    if (auto problem = RowJob(header, row, line, sep, &variant, &record)) {
      // Only when the input changed between the passes.
      outcome.error = *problem;
      return outcome;
    }
    PricedJob job = PriceJob(std::move(*record), variant);
    const bool german = sep == ';';
    o = VariantName(variant);
    std::string not_finite;
    for (const Field& f : job.record.layout().fields()) {
      std::string cell;
      if (IsNumeric(f.type)) {
        bool finite;
        cell = NumberText(job.record, f, &finite);
        if (!finite) {
          not_finite += (not_finite.empty() ? "" : ", ") + f.name;
        } else if (german) {
          for (char& ch : cell)
            if (ch == '.') ch = ',';
        }
      } else {
        cell = TextOf(job.record, f);
      }
      o += sep + CsvCell(cell, sep);
    }
    std::string messages;
    for (const auto& m : job.messages) messages += (messages.empty() ? "" : " / ") + m.text;
    o += sep + CsvCell(StoppedAt(job), sep) + sep + CsvCell(messages, sep) + "\n";
    out << o;
    NoteNotFinite(outcome, line, not_finite);
  }
  if (got < 0) return outcome;
  outcome.ok = true;
  return outcome;
}

}  // namespace razazo

#include "calc/job_io.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "app/dictionary/dictionary.h"
#include "platform/encoding.h"
#include "platform/picture.h"

namespace razazo {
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

std::string UnknownField(std::string_view name, CalcVariant v) {
  return "unbekanntes Feld \"" + std::string(name) + "\" (Felder eines " + VariantName(v) +
         "-Satzes, ohne Präfix)";
}

// Stores a number into a numeric field; the error text when it does not fit.
std::optional<std::string> SetNumber(RecordBuffer& r, const Field& f, const Value& v) {
  if (!IsNumeric(f.type)) {
    return "Feld " + f.name + " erwartet einen Text, keine Zahl";
  }
  if (f.type == FieldType::kSReal && std::fabs(v.AsReal()) > std::numeric_limits<float>::max()) {
    return "Feld " + f.name + ": " + v.AsText() + " passt nicht in das Feld";
  }
  if (!r.Set(f.number - 1, v)) {
    return "Feld " + f.name + ": " + v.AsText() + " passt nicht in das Feld";
  }
  return std::nullopt;
}

// Stores a UTF-8 text into a text field; the error text when it cannot hold it unchanged.
std::optional<std::string> SetText(RecordBuffer& r, const Field& f, std::string_view utf8) {
  if (IsNumeric(f.type)) return "Feld " + f.name + " erwartet eine Zahl, keinen Text";
  bool lossy = false;
  std::string text = Utf8ToCp1252(utf8, &lossy);
  if (lossy) return "Feld " + f.name + ": der Text enthält Zeichen, die nicht gespeichert werden können";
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
    case FieldType::kDecimal: return v.AsDecimal().ToString();
    default: return std::to_string(v.AsLong());
  }
}

std::string TextOf(const RecordBuffer& r, const Field& f) {
  return Cp1252ToUtf8(Clip(r.GetText(f.number - 1)));
}

std::string JsonString(std::string_view utf8) {
  return Json(std::string(utf8)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string StoppedAt(const PricedJob& job) { return job.result.stopped ? job.result.focus : ""; }

// --- CSV -------------------------------------------------------------------------------------

using Row = std::vector<std::string>;

// Splits CSV text into rows of cells; false when a quote is not closed.
bool ReadCsv(const std::string& text, char sep, std::vector<Row>* rows, std::vector<int>* lines) {
  Row row;
  std::string cell;
  bool quoted = false, cell_started = false;
  int line = 1, row_line = 1;
  auto end_row = [&] {
    row.push_back(cell);
    bool empty = row.size() == 1 && Trim(row[0]).empty() && !cell_started;
    if (!empty) {
      rows->push_back(row);
      lines->push_back(row_line);
    }
    row.clear();
    cell.clear();
    cell_started = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      cell_started = true;
    } else if (c == sep) {
      row.push_back(cell);
      cell.clear();
      cell_started = true;
    } else if (c == '\r') {
      // part of a CRLF line end
    } else if (c == '\n') {
      end_row();
      ++line;
      row_line = line;
    } else {
      cell += c;
    }
  }
  if (quoted) return false;
  if (!cell.empty() || !row.empty() || cell_started) end_row();
  return true;
}

std::string CsvCell(const std::string& s, char sep) {
  if (s.find_first_of(std::string("\"\r\n") + sep) == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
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

bool PriceJsonJob(std::istream& in, std::ostream& out, std::string* error) {
  Json input;
  try {
    input = Json::parse(in);
  } catch (const Json::parse_error& e) {
    *error = "die Eingabe ist kein gültiges JSON (Byte " + std::to_string(e.byte) + ")";
    return false;
  }
  if (!input.is_object()) {
    *error = "die Eingabe muss ein JSON-Objekt mit Feldern sein, z. B. {\"EST\": 100}";
    return false;
  }
  CalcVariant variant = CalcVariant::kStandalone;
  if (auto it = input.find("variant"); it != input.end()) {
    std::optional<CalcVariant> v;
    if (it->is_string()) v = VariantNamed(it->get<std::string>());
    if (!v) {
      *error = kUnknownVariant;
      return false;
    }
    variant = *v;
  }
  const RecordLayout& layout = LayoutOf(variant);
  RecordBuffer record(layout);
  record.Clear();
  for (const auto& [name, value] : input.items()) {
    if (name == "variant") continue;
    const Field* f = FieldNamed(layout, name);
    if (!f) {
      *error = UnknownField(name, variant);
      return false;
    }
    std::optional<std::string> problem;
    switch (value.type()) {
      case Json::value_t::null: break;  // as if left out
      case Json::value_t::number_integer:
        problem = SetNumber(record, *f, Value::Long(value.get<int64_t>()));
        break;
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        problem = SetNumber(record, *f, Value::Real(value.get<double>()));
        break;
      case Json::value_t::string:
        problem = SetText(record, *f, value.get<std::string>());
        break;
      default:
        problem = "Feld " + f->name + ": " + std::string(value.type_name()) +
                  " ist weder Zahl noch Text";
    }
    if (problem) {
      *error = *problem;
      return false;
    }
  }

  PricedJob job = PriceJob(std::move(record), variant);
  std::string o = "{\"record\": {";
  bool first = true;
  for (const Field& f : layout.fields()) {
    o += first ? "" : ", ";
    first = false;
    o += JsonString(f.name) + ": ";
    if (IsNumeric(f.type)) {
      bool finite;
      std::string n = NumberText(job.record, f, &finite);
      o += finite ? n : JsonString(n);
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
  o += "], \"stopped_at\": " + (stopped.empty() ? std::string("null") : JsonString(stopped)) +
       "}\n";
  out << o;
  return true;
}

bool PriceCsvJobs(std::istream& in, std::ostream& out, std::string* error) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string first_line = text.substr(0, text.find('\n'));
  char sep = first_line.find(';') != std::string::npos ? ';' : ',';
  // A spreadsheet saving with ';' writes decimal commas, and reads them back.
  bool german = sep == ';';
  std::vector<Row> rows;
  std::vector<int> lines;
  if (!ReadCsv(text, sep, &rows, &lines)) {
    *error = "CSV: ein Anführungszeichen wird nicht geschlossen";
    return false;
  }
  if (rows.empty()) {
    *error = "CSV: die Datei ist leer; die erste Zeile nennt die Felder";
    return false;
  }

  // Header: field names (checked against `kalk`; the designation may be named either way).
  const Row& header = rows[0];
  int variant_col = -1;
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (size_t c = 0; c < header.size(); ++c) {
    std::string name(Trim(header[c]));
    if (name == "variant") {
      variant_col = static_cast<int>(c);
    } else if (!FieldNamed(KalkLayout(), name) && !FieldNamed(AkalkLayout(), name)) {
      *error = "CSV-Kopfzeile, Spalte " + std::to_string(c + 1) + ": " +
               UnknownField(name, CalcVariant::kStandalone);
      return false;
    }
    if (!seen.insert(Cp1252Upper(name)).second) {
      *error = "CSV-Kopfzeile: Spalte \"" + name + "\" kommt doppelt vor";
      return false;
    }
    names.push_back(name);
  }
  Picture number = *Picture::Parse(german ? "n40.`15" : "n40.15");

  std::string o;
  auto put_row = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) o += (i ? std::string(1, sep) : "") + CsvCell(cells[i], sep);
    o += "\n";
  };
  std::vector<std::vector<std::string>> priced;
  bool all_positions = rows.size() > 1;

  for (size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::string where = "CSV-Zeile " + std::to_string(lines[r]);
    if (row.size() > header.size()) {
      *error = where + ": mehr Zellen als die Kopfzeile Spalten hat";
      return false;
    }
    CalcVariant variant = CalcVariant::kStandalone;
    if (variant_col >= 0 && static_cast<size_t>(variant_col) < row.size() &&
        !Trim(row[static_cast<size_t>(variant_col)]).empty()) {
      auto v = VariantNamed(Trim(row[static_cast<size_t>(variant_col)]));
      if (!v) {
        *error = where + ": " + kUnknownVariant;
        return false;
      }
      variant = *v;
    }
    const RecordLayout& layout = LayoutOf(variant);
    RecordBuffer record(layout);
    record.Clear();
    for (size_t c = 0; c < row.size(); ++c) {
      if (static_cast<int>(c) == variant_col) continue;
      const Field* f = FieldNamed(layout, names[c]);
      if (!f) {
        // KALKBEZ in a position row or ETBEZ in a standalone one: the same sixth field.
        f = &layout.fields()[5];
      }
      std::optional<std::string> problem;
      if (IsNumeric(f->type)) {
        PictureInput in = number.ParseInput(row[c]);
        if (!in.ok()) {
          *error = where + ", Feld " + f->name + ": \"" + row[c] + "\" ist keine Zahl";
          return false;
        }
        problem = SetNumber(record, *f, in.value);
      } else {
        problem = SetText(record, *f, Clip(row[c]));
      }
      if (problem) {
        *error = where + ", " + *problem;
        return false;
      }
    }
    PricedJob job = PriceJob(std::move(record), variant);
    all_positions = all_positions && variant == CalcVariant::kOrderPosition;
    std::vector<std::string> cells{VariantName(variant)};
    for (const Field& f : layout.fields()) {
      if (IsNumeric(f.type)) {
        bool finite;
        std::string n = NumberText(job.record, f, &finite);
        if (german && finite) {
          for (char& ch : n)
            if (ch == '.') ch = ',';
        }
        cells.push_back(n);
      } else {
        cells.push_back(TextOf(job.record, f));
      }
    }
    cells.push_back(StoppedAt(job));
    std::string messages;
    for (const auto& m : job.messages) messages += (messages.empty() ? "" : " / ") + m.text;
    cells.push_back(messages);
    priced.push_back(std::move(cells));
  }
  // The designation column carries the position's name when every row is a position.
  std::vector<std::string> out_header{"variant"};
  for (const Field& f : LayoutOf(all_positions ? CalcVariant::kOrderPosition
                                               : CalcVariant::kStandalone).fields()) {
    out_header.push_back(f.name);
  }
  out_header.push_back("stopped_at");
  out_header.push_back("messages");
  put_row(out_header);
  for (const auto& cells : priced) put_row(cells);
  out << o;
  return true;
}

}  // namespace razazo

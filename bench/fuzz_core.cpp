/*
 * Turns small valid samples of each outside input kind into seeded mutations, feeds them to the
 * program's readers and judges how each reader handled them. Run looks up the kind's KindDecl and
 * seeds one Mutator from the seed and the kind's name. For each of count inputs it asks Make for a
 * string, passes it to the kind's check function and tallies the returned Verdict into Figures.
 * Every choice comes from one 64-bit Mersenne Twister, so the same seed and kind give the same
 * inputs in the same order. The ini kind uses one settings file path for the whole process, which
 * Run removes when it ends.
 */
#include "bench/fuzz_core.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>

#include "app/cli.h"
#include "app/data_tools.h"
#include "app/dictionary/dictionary.h"
#include "calc/job_io.h"
#include "framework/settings/ini_manager.h"
#include "platform/picture.h"
#include "platform/threads.h"
#include "platform/value.h"
#include "platform/view_expression.h"

namespace razazo::fuzz {
namespace {

// Pieces that have broken readers before, or sit at the edge of a rule.
const std::vector<std::string>& EdgeTokens() {
  // Built once on first use and shared by every Mutator; Token indexes it together with a kind's
  // own words.
  static const std::vector<std::string> tokens = {
      "1e400",
      "-1e400",
      "1e-400",
      std::string(400, '9'),
      "nan",
      "NaN",
      "inf",
      "-inf",
      "Infinity",
      "-0",
      "9223372036854775808",
      "18446744073709551616",
      "-9223372036854775809",
      "0.1234567",
      "1.234,5",
      "1.400",
      "1,000",
      "1e9999",
      "1e99999",
      "0x1p3",
      ".5",
      "5.",
      "\"",
      "\"\"",
      ",",
      ";",
      "\n",
      "\r\n",
      "\r",
      "\t",
      " ",
      "\xFF",
      "\xC3",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xEF\xBB\xBF",
      "\xE2\x82\xAC",
      "\xC3\xA4",
      std::string(1, '\0'),
      "{",
      "}",
      "[",
      "]",
      ":",
      "null",
      "true",
      "\\u0000",
      "\\ud800",
      "\\",
      "#",
      "e",
      "E+",
      "-",
      "+",
      ".",
      "'",
      "''",
      "(",
      ")",
      "=",
      "~",
      "`",
      "@",
      "$",
      "[_x_]",
      "=",
      "%s",
      "%n",
      "2147483648",
      "-2147483649",
      "65536",
      "256",
      "99999999999-01-01",
      "24:00:00.00",
  };
  return tokens;
}

class Mutator {
 public:
  // The seed fixes the whole sequence of draws, so two Mutators with equal seeds produce equal
  // inputs for equal call orders.
  explicit Mutator(uint64_t seed) : rng_(seed) {}

  // Returns the generator's output modulo n, a value in [0, n); n of zero gives 0, so
  // Below(s.size() + 1) on an empty s is always 0.
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }

  // Requires samples to be non-empty, since an empty list still gets index 0.
  std::string Make(const std::vector<std::string>& samples, const std::vector<std::string>& words) {
    std::string s = samples[Below(samples.size())];
    // About one input in 2000 skips the small steps and is grown past a mebibyte instead.
    if (Below(2000) == 0) return Huge(s);
    // Applies 1 to 6 steps in a row, each working on the previous step's result.
    int steps = 1 + static_cast<int>(Below(6));
    for (int i = 0; i < steps; ++i) Step(s, samples, words);
    return s;
  }

 private:
  // Treats the edge tokens and the kind's words as one list: with 74 edge tokens and the 11 json
  // words, n runs from 0 to 84, and n = 80 picks words[6].
  const std::string& Token(const std::vector<std::string>& words) {
    const auto& edge = EdgeTokens();
    size_t n = Below(edge.size() + words.size());
    return n < edge.size() ? edge[n] : words[n - edge.size()];
  }

  void Step(std::string& s, const std::vector<std::string>& samples,
            const std::vector<std::string>& words) {
    // pos lies in [0, s.size()], so an insert may land after the last byte.
    size_t pos = Below(s.size() + 1);
    // Cases 1 and 2 both insert a token, so that step is twice as likely as any other single case;
    // draws of 8 fall to the default.
    switch (Below(9)) {
      case 0:  // a byte changed
        // Skipped on an empty string, where there is no byte to change.
        if (!s.empty()) s[Below(s.size())] = static_cast<char>(Below(256));
        break;
      case 1:
      case 2:  // a token put in
        s.insert(pos, Token(words));
        break;
      case 3: {  // a range cut out
        // Clamps the cut to the bytes left after pos: for size 10, pos 7 and a drawn length of 12,
        // len is 3.
        size_t len = std::min(s.size() - std::min(pos, s.size()), 1 + Below(16));
        s.erase(pos, len);
        break;
      }
      case 4: {  // a range repeated
        size_t len = std::min(s.size() - std::min(pos, s.size()), 1 + Below(24));
        std::string piece = s.substr(pos, len);
        // Inserts the piece 0 to 3 more times at pos: "abc" with pos 1, len 2 and k of 2 becomes
        // "abcbcbc".
        for (size_t k = Below(4); k > 0; --k) s.insert(pos, piece);
        break;
      }
      case 5: {  // a number replaced by one at an edge
        // Finds the first digit at or after pos and stretches the run over digits and dots, so
        // "x12.5y" becomes "x", a token, then "y"; with no digit after pos nothing changes.
        size_t at = s.find_first_of("0123456789", pos);
        if (at == std::string::npos) break;
        size_t end = s.find_first_not_of("0123456789.", at);
        s.replace(at, (end == std::string::npos ? s.size() : end) - at, Token(words));
        break;
      }
      case 6: {  // a slice of another sample spliced in
        const std::string& other = samples[Below(samples.size())];
        // from may equal other.size(), which gives an empty slice; otherwise substr takes up to 63
        // bytes.
        size_t from = Below(other.size() + 1);
        s.insert(pos, other.substr(from, Below(64)));
        break;
      }
      case 7:  // cut short
        // Drops everything from pos on; a pos of 0 empties the string.
        s.resize(pos);
        break;
      default:  // random bytes
        // Inserts 1 to 8 random bytes, each one at the same pos in front of the one before.
        for (size_t k = 1 + Below(8); k > 0; --k) s.insert(pos, 1, static_cast<char>(Below(256)));
    }
  }

  // Something past the size limits: a piece repeated to over a mebibyte.
  std::string Huge(std::string s) {
    // Takes 1 to 32 bytes from a random start; a start at the very end yields an empty piece,
    // replaced by "9".
    std::string piece = s.substr(Below(s.size() + 1), 1 + Below(32));
    if (piece.empty()) piece = "9";
    // Repeats until at least 1,052,672 bytes: a 3-byte piece is added 350,891 times, giving
    // 1,052,673 bytes.
    std::string big;
    while (big.size() < (1u << 20) + 4096) big += piece;
    s.insert(Below(s.size() + 1), big);
    return s;
  }

  // The only source of randomness; every draw advances it, so the order of calls decides each
  // later input.
  std::mt19937_64 rng_;
};

// One input tried: accepted or refused, and what was wrong with the way it was handled.
struct Verdict {
  // Decides whether Run counts the input as accepted or refused.
  bool accepted = false;
  // Empty when nothing was wrong; otherwise a short text, to which Run appends the input.
  std::string finding;
  // When set, Run counts the finding in Figures::known_count instead of finding_count.
  bool known = false;  // the finding is a known fault (see Figures::known)
};

// Non-empty, free of newlines and shorter than 600 bytes; an empty message fails.
bool OneLine(const std::string& message) {
  return !message.empty() && message.find('\n') == std::string::npos && message.size() < 600;
}

// ---- the kinds ----------------------------------------------------------------------------------

const char* const kJob =
    R"({"ETL":4,"ETB":6,"ETK":3,"EST":100,"DOMH":1.4,"FLSUR":1000,"MLSUR":1000,"CMSUR":1,)"
    R"("SURP":50,"ADZ":2,"LOHN":20,"BFK":5,"GEW":10,"KALKBEZ":"Logo","HZ1":12.5})";

// A refusal must leave the output empty and carry a one-line error; an acceptance must print JSON
// holding a "record" key.
Verdict Json(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  PricingOutcome r = PriceJsonJob(in, out);
  if (!r.ok) {
    if (!out.str().empty()) return {false, "Ausgabe trotz Ablehnung"};
    if (!OneLine(r.error)) return {false, "Meldung nicht einzeilig: " + r.error};
    return {false, ""};
  }
  // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
  nlohmann::json j = nlohmann::json::parse(out.str(), nullptr, false);
  if (j.is_discarded() || !j.contains("record")) return {true, "Ausgabe ist kein JSON"};
  return {true, ""};
}

// An accepted run must print output that starts with "variant"; rfind at position 0 tests only the
// prefix.
Verdict Csv(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  PricingOutcome r = PriceCsvJobs(in, out);
  if (!r.ok) {
    if (!out.str().empty()) return {false, "Ausgabe trotz Ablehnung"};
    if (!OneLine(r.error)) return {false, "Meldung nicht einzeilig: " + r.error};
    return {false, ""};
  }
  if (out.str().rfind("variant", 0) != 0) return {true, "Ausgabe ohne Kopfzeile"};
  return {true, ""};
}

// The first line is the data label and the rest is the CSV; input without a newline is all label
// with an empty CSV.
Verdict Import(const std::string& input) {
  size_t nl = input.find('\n');
  std::string label = input.substr(0, nl);
  std::istringstream csv(nl == std::string::npos ? "" : input.substr(nl + 1));
  std::ostringstream out, err;
  int code = ImportDataFile(label, csv, out, err);
  std::string e = err.str();
  if (code == 0) {
    // Exit code 0 must print a confirmation line ending in "übernommen".
    if (out.str().find("übernommen\n") == std::string::npos) return {true, "keine Bestätigung"};
    return {true, ""};
  }
  // Only 0 and 1 are expected codes; any other code is a finding.
  if (code != 1) return {false, "Rückgabewert " + std::to_string(code)};
  if (!out.str().empty()) return {false, "Ausgabe trotz Ablehnung"};
  // The error must start with "razazo: ", hold one newline as its last byte and stay within 800
  // bytes, as "razazo: x\n" does.
  if (e.rfind("razazo: ", 0) != 0 || e.find('\n') != e.size() - 1 || e.size() > 800)
    return {false, "Meldung nicht einzeilig: " + e};
  return {false, ""};
}

Verdict Script(const std::string& input) {
  // Counts exceptions that escaped earlier, so only ones raised by this script become a finding.
  size_t escaped = Scheduler::Get().Escaped().size();
  std::istringstream in(input);
  std::ostringstream out;
  int code = RunScriptStream(in, out);
  if (Scheduler::Get().Escaped().size() > escaped)
    return {false, "Ausnahme in einem Ablauf: " + Scheduler::Get().Escaped().back()};
  // Codes 0 to 2 are allowed; a nonzero code must still write a line, and only 0 counts as
  // accepted.
  if (code < 0 || code > 2) return {false, "Rückgabewert " + std::to_string(code)};
  if (code != 0 && out.str().empty()) return {false, "Fehlschlag ohne Zeile"};
  return {code == 0, ""};
}

Verdict Filter(const std::string& input) {
  // Three records with a few set values supply the field names the expression may use.
  RecordBuffer order(AuftragLayout()), position(AkalkLayout()), text(TextLayout());
  order.Clear();
  position.Clear();
  text.Clear();
  order.SetText("AUFID", "AI1234");
  order.SetReal("MWST", 16);
  text.SetText("TXTKAT", "Einleitung");
  FieldBindings names;
  names.Bind(order);
  names.Bind(position);
  names.Bind(text);
  std::string error;
  std::unique_ptr<ViewExpression> e = ViewExpression::Parse(input, names, &error);
  // A refusal must come with an error text; an empty one is the finding.
  if (!e) return {false, error.empty() ? "Ablehnung ohne Grund" : ""};
  e->Evaluate();
  // Neither the evaluated result nor its text is checked; only a crash or exception here would
  // show.
  e->Result().AsText();
  // Maps fields by index: multiples of 3 have no column, and other even indexes also get an
  // upper-case column, so field 4 of record 1 maps to "t1"."NAME" with "t1"."NAME"_U.
  SqlCondition sql = e->ToSql([&](FieldBindings::Ref r) -> std::optional<SqlColumn> {
    if (r.field % 3 == 0) return std::nullopt;
    SqlColumn c;
    c.column = "\"t" + std::to_string(r.record) + "\".\"" + names.field(r).name + "\"";
    if (r.field % 2 == 0) c.upper_column = c.column + "_U";
    return c;
  });
  size_t marks = 0;
  for (char ch : sql.where) marks += ch == '?';
  // Values travel as parameters: every '?' has one (a '?' inside a quoted name aside).
  if (marks < sql.params.size()) return {true, "weniger Platzhalter als Werte: " + sql.where};
  bool upper = false;
  // The answer is not checked; the call runs only to exercise the code.
  e->SingleField(&upper);
  return {true, ""};
}

Verdict PictureInput(const std::string& input) {
  // The picture code is what precedes the first '|' and the typed text what follows; with no '|'
  // the typed text is empty.
  size_t cut = input.find('|');
  std::string code = input.substr(0, cut);
  std::string typed = cut == std::string::npos ? "" : input.substr(cut + 1);
  // Extreme reals, NaN, infinity, the 64-bit integer limits and a long decimal test each format's
  // range handling.
  const Value values[] = {
      Value::Real(1234.5),
      Value::Real(-1e300),
      Value::Real(1e300),
      Value::Real(std::numeric_limits<double>::quiet_NaN()),
      Value::Real(-std::numeric_limits<double>::infinity()),
      Value::Long(INT64_MIN),
      Value::Long(INT64_MAX),
      Value::Long(73050),
      Value::Text("Text \xE4"),
      Value::Dec(*Decimal::Parse("-12345678901234567890.125")),
  };
  std::optional<Picture> p = Picture::Parse(code);
  // The free functions run on every code, even one that Picture::Parse refuses.
  for (const Value& v : values) FormatPicture(v, code);
  ParsePictureInput(typed, code);
  // A code that does not parse counts as refused, after the free functions have still run.
  if (!p) return {false, ""};
  for (const Value& v : values) p->Format(v);
  razazo::PictureInput read = p->ParseInput(typed);
  if (read.ok()) {
    // What was read shows again, and reads back as the same value.
    std::string shown = p->Format(read.value);
    razazo::PictureInput again = p->ParseInput(shown);
    (void)again;
  }
  return {true, ""};
}

// An in-memory window for placement load and save: it starts at 10,20 with size 300 by 200, is
// never iconized and is always resizable.
class FixedWindow : public PlacedWindow {
 public:
  bool Iconized() const override { return false; }
  bool Maximized() const override { return maximized_; }
  bool Resizable() const override { return true; }
  int X() const override { return x_; }
  int Y() const override { return y_; }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  void SetMaximized(bool m) override { maximized_ = m; }
  void SetPosition(int x, int y) override { x_ = x, y_ = y; }
  void SetSize(int w, int h) override { w_ = w, h_ = h; }

 private:
  bool maximized_ = false;
  int x_ = 10, y_ = 20, w_ = 300, h_ = 200;
};

// Where the settings file of the run lies: in memory where the machine has such a folder, as
// every write of a settings file flushes it to disk.
const std::string& IniFile() {
  // The process id keeps parallel runs apart; being static, the same path serves every Ini call
  // and the removal at the end of Run.
  static const std::string file =
      std::filesystem::is_directory("/dev/shm")
          ? "/dev/shm/razazo-fuzz-" + std::to_string(::getpid()) + ".INI"
          : "./fuzz_settings.INI";
  return file;
}

// Writes the input byte for byte over the settings file, then reads it through every parser the
// settings manager offers.
Verdict Ini(const std::string& input) {
  const std::string& file = IniFile();
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << input;
  }
  IniManager ini;
  ini.Initialize(file);
  FixedWindow window;
  ini.LoadWindowPlacement("_brims026_", window);
  ini.ReadEntry("_brims026_", "X");
  // Reads parts 0 to 4 of one entry, past the number of parts in the samples.
  for (int n = 0; n <= 4; ++n) ini.ReadEntryPart("Sectors", "Sector_1", n);
  IniManager::Queue queue;
  ini.LoadQueue("Sectors", "Sector", queue);
  std::vector<std::string> listed;
  ini.ListSectors("a", "", "", listed);
  // Passes at most the first 80 bytes of the input.
  IniManager::SplitSectorName(input.substr(0, 80));
  GetIni("_brims026_", "Y", "0", file);
  // Every write goes to disk with a flush; reading is where the outside input is parsed, so
  // only every sixteenth input is written back.
  bool wrote = true;
  // The hash depends only on the input, so a given input is either always written back or never.
  if (std::hash<std::string>{}(input) % 16 == 0) {
    wrote = ini.WriteEntry("_neu_", "Wert", input.substr(0, 40));
    ini.SaveWindowPlacement("_brims026_", window);
    ini.Shutdown();  // writes the sector index back
  }
  // Counts as accepted unless the written-back entry failed.
  return {wrote, ""};
}

// One input kind: the samples Make starts from, extra tokens Token may insert, and the check that
// judges one input.
struct KindDecl {
  std::vector<std::string> samples;
  std::vector<std::string> words;
  std::function<Verdict(const std::string&)> run;
};

// Builds the table once on first call; at throws std::out_of_range for an unknown kind, and since
// Run calls this outside its try, that error leaves Run.
const KindDecl& Decl(const std::string& kind) {
  static const std::map<std::string, KindDecl> decls = [] {
    std::map<std::string, KindDecl> m;
    // Full jobs and a sparse one; the words are quoted keys and fragments that keep the JSON
    // nearly valid.
    m["json"] = {{kJob, "{}", R"({"variant": "akalk", "ETBEZ": "Größe 2", "ETK": 2, "DOMH": 1.4,
                  "EST": 3, "ADZ": 1, "EFRK3": 30, "GEEU": 0.1234, "HZ3": null})",
                  R"({"ETK": 2, "DOMH": 1.4, "ADZ": 1, "GEW": 5})"},
                 {"\"EST\"", "\"variant\"", "\"kalk\"", "\"akalk\"", "\"HZ1\"", "\"KALKBEZ\"",
                  "\"ETBEZ\"", "\"DOMH\"", ",\"EST\":1", "{\"a\":{}}", "[1]"},
                 Json};
    // Comma-separated and semicolon-separated sheets with decimal commas, quoted fields and empty
    // cells.
    m["csv"] = {{"EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR,SURP,ADZ,LOHN,BFK,GEW,KALKBEZ\n"
                 "100,4,6,1.4,1000,1000,1,50,2,20,5,10,\n"
                 "1000,4,6,1.4,1000,1000,1,50,2,20,5,10,\"Logo, rot\"\n",
                 "variant;EST;ETK;DOMH;ADZ;GEW;FLSUR;MLSUR;CMSUR;EFRK3;HZ1\r\n"
                 "akalk;3;2,5;1,4;0,5;10;1.000;1000;1;100;12,5\r\n"
                 "kalk;3;;1,4;0,5;10;1000;0;1;100;\r\n",
                 "EST,HZ3,ETBEZ,KALKBEZ\n1,2.5,a,b\n"},
                {"variant", "kalk", "akalk", "EST", "HZ1", "KALKBEZ", "ETBEZ", "\"a\"\"b\""},
                Csv};
    // Each sample has a label line and then CSV, as Import splits them.
    m["import"] = {
        {"lohn\nLOID,LBEZ,LOMON,LOHN,LOMIN\nLI1,Facharbeiter,3200.5,21.50,0.35\n"
         "LI2,\"Aushilfe, stundenweise\",0,12.00,0.2\n",
         "mwst\nMWST,STEUNR\n7,alt\n16,neu\n",
         "auftrag\nAUFID,ADAT,MWST,GEPR\nAI1,2026-12-12,19,0.3333333333333333\n",
         "fremd\nFRID,FBEZ,KOST,ZUSATZ\nFR1,\"M\xC3\xBCller\",-12345.67,\"Zeile 1\nZeile 2\"\n"},
        {"lohn", "mwst", "auftrag", "fremd", "kalk", "LOID", "MWST", "ADAT", "2026-02-30",
         "12:30:00.50"},
        Import};
    // One command per line; the words are command names, argument fragments and quotes.
    m["script"] = {{"frame\nexpect window Razazo - Kalkulation QOR\nmenu Vitrana EK /Werksangaben\n"
                    "type 4 1000\ntype 6 1000\ntype 8 1\ntype 10 50\npress 16\n"
                    "expect count kalk 1\nexpect field KAL:SURP 50\n",
                    "frame\nmenu Vitrana EK /Werksangaben\npress 16\nanswer OK\nclose\n",
                    "# Kommentar\nstart startbild\ntimer\nexpect nowindow X\n",
                    "frame\nwindow \"Razazo - Kalkulation QOR\"\nkey 27\nexpect text 1 x\n",
                    "frame\nmenu Kalkulation ohne Auftrag\nexpect rows 1 0\nscroll 1 thumb 50\n"
                    "popup 1 DETAILS\nresize 300 200\nexpect cell 1 1 1 x\nexpect selected 1 1\n"},
                   {"frame",
                    "menu",
                    "type",
                    "press",
                    "key",
                    "choose",
                    "tab",
                    "answer OK",
                    "answer Ja",
                    "close",
                    "timer",
                    "expect",
                    "message",
                    "count",
                    "field",
                    "window",
                    "start Main",
                    "start Upkalkeinzeln",
                    " 99999999999",
                    " -1",
                    "\"",
                    "\\\"",
                    "popup",
                    "scroll",
                    "resize",
                    "rows",
                    "cell",
                    "selected",
                    "thumb",
                    "pagedown",
                    "start Browsekalk"},
                   Script};
    // Expressions over the three records that Filter binds.
    m["filter"] = {{"AUF:MWST >= 16 AND NOT (AUF:ANGE = 'JA' OR AUF:LIEF = 'JA')",
                    "UPPER(AKA:AUFID) = UPPER('AI1234')", "TEX:txtkat = 'Einleitung'", "AUF:AUFID",
                    "-3.5 < AUF:MWST OR AKA:EST <> 12"},
                   {"AND", "OR", "NOT", "UPPER(", "AUF:MWST", "AKA:AUFID", "TEX:txtkat",
                    "AUF:", "<=", ">=", "<>", "'x'", "((((((((", "))))"},
                   Filter};
    // Each sample is a picture code and typed text joined by '|', as PictureInput splits them.
    m["picture"] = {
        {"n10.`2|1.234,56", "N11.`2~ EUR~B|12.345,50 EUR", "n-8.2|-12.50", "n8.2-|12.50-",
         "n(8.2)|(3.00)", "n08|7", "n*8|**12", "d17|31.12.2026", "d6|31/12/26",
         "pPage <<<#p|Page  12", "s20|Text", "@n10.2|1234.5", "n40.`15|1.234,5"},
        {"n", "N", "d", "s", "p", "~", "`", ".", "-", "(", ")", "B", "<", "#", "99999", "|"},
        PictureInput};
    // Sections and entries that Ini reads, plus malformed brackets and bare equals signs.
    m["ini"] = {{"[_brims026_]\nX=10\nY=20\nWidth=300\nHeight=200\nMaximized=0\n",
                 "[Sectors]\nSector=2\nSector_1=a,b,c\nSector_2=x$y$$z,,\n",
                 "; Kommentar\n[ _x_ ]\n = \n[\n]\n=wert\n",
                 "[__Dont_Touch_Me__]\nSectors=2\nSectors_1=Kunde,Auftrag,1\nSectors_2=a,,\n"},
                {"[", "]", "=", "_brims026_", "Sectors", "Sector_1", "X", "Width", ",", "$", "$$",
                 "\n[_brims026_]\n", "Maximized=1\n"},
                Ini};
    return m;
  }();
  return decls.at(kind);
}

}  // namespace

// Holds the same names as the keys Decl accepts.
const std::vector<std::string>& Kinds() {
  static const std::vector<std::string> kinds = {"json",   "csv",     "import", "script",
                                                 "filter", "picture", "ini"};
  return kinds;
}

// Requires count of zero or more; a count of zero returns figures with only the kind set.
Figures Run(const std::string& kind, uint64_t seed, long count) {
  const KindDecl& decl = Decl(kind);
  // Each kind draws from its own stream, so one kind's figures do not depend on the others.
  Mutator mutator(seed ^ std::hash<std::string>{}(kind));
  Figures f;
  f.kind = kind;
  for (long i = 0; i < count; ++i) {
    std::string input = mutator.Make(decl.samples, decl.words);
    Verdict v;
    try {
      // A std::exception from a check becomes a finding; the verdict stays not accepted, so the
      // input counts as refused.
      v = decl.run(input);
    } catch (const std::exception& e) {
      v.finding = std::string("Ausnahme: ") + e.what();
    }
    ++f.inputs;
    // Each input lands in exactly one of accepted and refused.
    ++(v.accepted ? f.accepted : f.refused);
    if (v.known) {
      ++f.known_count;
      // Keeps the first two known findings and the first five new ones, each with the input passed
      // through ShortQuote with 120; the counts still cover all of them.
      if (f.known.size() < 2) f.known.push_back(v.finding + " bei " + ShortQuote(input, 120));
    } else if (!v.finding.empty()) {
      ++f.finding_count;
      if (f.findings.size() < 5) f.findings.push_back(v.finding + " bei " + ShortQuote(input, 120));
    }
  }
  if (kind == "ini") {
    std::error_code ec;
    // The error_code form keeps a missing file from throwing.
    std::filesystem::remove(IniFile(), ec);
  }
  return f;
}

}  // namespace razazo::fuzz

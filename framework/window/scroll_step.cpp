#include "framework/window/scroll_step.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/encoding.h"

namespace razazo {
namespace {

// Name beginnings, spaced by how often surnames start with them.
constexpr std::array<std::string_view, StringStep::kEntries> kNames = {
    "   ", "ALB", "AME", "ARN", "BAK", "BAT", "BEN", "BIA", "BOB", "BRA", "BRE", "BRU", "BUC",
    "BUR", "CAR", "CHR", "DAH", "DEI", "DIE", "DOR", "DRE", "EBE", "EIC", "ENG", "ERN", "FAL",
    "FEL", "FIS", "FRA", "FRI", "FUC", "GAR", "GEI", "GER", "GOL", "GRA", "GRO", "GUT", "HAA",
    "HAH", "HAM", "HAR", "HAU", "HEI", "HEN", "HER", "HES", "HIL", "HOF", "HOL", "HUB", "JUN",
    "KAI", "KAS", "KEL", "KIR", "KLE", "KNO", "KOC", "KOH", "KRA", "KRE", "KRU", "KUH", "LAN",
    "LEH", "LIE", "LOR", "LUD", "MAI", "MAR", "MAY", "MEI", "MER", "MIC", "MOR", "MUE", "NAG",
    "NEU", "OTT", "PAU", "PET", "PFE", "RAU", "REI", "RIC", "ROS", "RUD", "SAU", "SCH", "SEI",
    "SOM", "STE", "THO", "VOG", "WEI", "WIE", "WIM", "WOL", "YOR",
};

std::string BuildNameTable() {
  std::string t;
  for (std::string_view n : kNames) t += n;
  return t;
}

// For every letter X: "X ", "XF", "XN", "XT"; the first entry is blank; Q and Z have two.
std::string BuildAlphabetTable() {
  std::string t;
  for (char x = 'A'; x <= 'Z'; ++x) {
    const char* seconds = (x == 'Q' || x == 'Z') ? " N" : " FNT";
    for (const char* s = seconds; *s; ++s) {
      t += x;
      t += *s;
    }
  }
  t[0] = ' ';
  return t;
}

// The punctuation a step with StepPunctuation knows (the percent sign stands twice in the
// program's list; as a set it is one character).
constexpr std::string_view kPunctuation = "`!\"\xA3$%%^&*()'-=_+][#;~@:/.,?\\| ";

// Byte-wise comparison as the driver orders texts (unsigned, the shorter padded with blanks).
int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

uint8_t NoZero(int p) { return static_cast<uint8_t>(std::clamp(p, 1, 100)); }

}  // namespace

std::string_view NameStepTable() {
  static const std::string table = BuildNameTable();
  return table;
}

std::string_view AlphabetStepTable() {
  static const std::string table = BuildAlphabetTable();
  return table;
}

std::string KeyCaseText(std::string_view cp1252) { return Cp1252Fold(cp1252); }

bool IsKeyLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:  // Š Œ Ž
    case 0x9A:
    case 0x9C:
    case 0x9E:  // š œ ž
    case 0x9F:  // Ÿ
      return true;
    default:
      return c >= 0xC0 && c != 0xD7 && c != 0xF7;  // À..ÿ without × and ÷
  }
}

bool IsKeyUpper(unsigned char c) {
  return IsKeyLetter(c) && static_cast<unsigned char>(Cp1252Upper(static_cast<char>(c))) == c;
}

// ---- base step ----

uint8_t ScrollStep::PercentileOf(const Value&) { return 50; }

std::string ScrollStep::ValueAt(uint8_t) { return {}; }

// ---- real step ----

void RealStep::SetRange(const Value& low, const Value& high) {
  LOW = low.AsReal();
  HIGH = high.AsReal();
  if (CONTROLS & StepDescending) std::swap(LOW, HIGH);
}

uint8_t RealStep::PercentileOf(const Value& value) {
  if (LOW == HIGH) return 50;
  double p = std::trunc((value.AsReal() - LOW) * 100 / (HIGH - LOW));
  // A value outside the range (a record added since the range was taken) stays at its end
  // instead of wrapping round as a byte would.
  int percent = std::isfinite(p) ? static_cast<int>(std::clamp(p, 0.0, 100.0)) : 50;
  if (CONTROLS & StepDescending) percent = 100 - percent;
  return NoZero(percent);
}

std::string RealStep::ValueAt(uint8_t percentile) {
  int p = std::min<int>(percentile, 100);
  if (CONTROLS & StepDescending) p = 100 - p;
  return RealText(LOW + (HIGH - LOW) * p / 100);
}

// ---- string step ----

void StringStep::InitStringStep(uint8_t flags, uint8_t mode) {
  ReleaseStep();
  CONTROLS = flags;
  LOOKUPMODE = mode;
  ROOT.clear();
  if (mode == StepNameTable) {
    REF = NameStepTable();
    TESTLEN = 3;
    return;
  }
  if (mode == StepAlphabetTable) {
    REF = AlphabetStepTable();
    TESTLEN = 2;
    return;
  }
  LOOKUPMODE = StepRuntimeTable;
  TESTLEN = 4;
  built_ = std::make_unique<std::string>(kEntries * TESTLEN, ' ');
  REF = *built_;
  for (int code = 1; code <= 255; ++code) {
    auto c = static_cast<unsigned char>(code);
    bool take = false;
    if ((flags & StepPunctuation) && kPunctuation.find(static_cast<char>(c)) != std::string::npos)
      take = true;
    if ((flags & StepDigits) && c >= '0' && c <= '9') take = true;
    // Folded, a case-insensitive key holds base letters only: "Ä" is an "A" there.
    if ((flags & StepLetters) && IsKeyLetter(c) &&
        ((flags & StepCaseSensitive) ||
         (IsKeyUpper(c) && KeyCaseText(std::string(1, static_cast<char>(c))).size() == 1 &&
          static_cast<unsigned char>(KeyCaseText(std::string(1, static_cast<char>(c)))[0]) == c)))
      take = true;
    if (take) SORTCHARS += static_cast<char>(c);
  }
}

void StringStep::ReleaseStep() {
  built_.reset();
  REF = {};
  SORTCHARS.clear();
  ROOT.clear();
}

std::string StringStep::Comparable(std::string_view text) const {
  return (CONTROLS & StepCaseSensitive) ? std::string(text) : KeyCaseText(text);
}

int64_t StringStep::KeyToNumber(std::string_view key) const {
  const int64_t base = static_cast<int64_t>(SORTCHARS.size());
  std::string k = Comparable(key.substr(0, std::min<size_t>(key.size(), TESTLEN)));
  int64_t n = 0;
  for (size_t i = 0; i < TESTLEN; ++i) {
    int64_t digit = 0;
    if (i < k.size()) {
      size_t at = SORTCHARS.find(k[i]);
      digit = at == std::string::npos ? 0 : static_cast<int64_t>(at);
    }
    n = n * base + digit;
  }
  return n;
}

std::string StringStep::NumberToKey(int64_t number) const {
  const int64_t base = static_cast<int64_t>(SORTCHARS.size());
  std::string key(TESTLEN, SORTCHARS.empty() ? ' ' : SORTCHARS.front());
  if (base == 0) return key;
  for (size_t i = TESTLEN; i-- > 0;) {
    int64_t digit = number % base;
    number /= base;
    key[i] = SORTCHARS[static_cast<size_t>(digit)];
  }
  return key;
}

std::string StringStep::Entry(int i) const {
  size_t at = static_cast<size_t>(std::clamp(i, 0, kEntries - 1)) * TESTLEN;
  if (at + TESTLEN > REF.size()) return std::string(TESTLEN, ' ');
  return std::string(REF.substr(at, TESTLEN));
}

// 1. Both values clipped, at most 80 characters. 2. Their common beginning (compared as the key
// compares) becomes ROOT. 3. The 4 characters after it, the low one padded with the first and
// the high one with the last character a key can hold. 4. Both as numbers; the increment is a
// hundredth of the distance. 5. Entry k is the key of low + k increments (descending keys fill
// the table from the end).
void StringStep::SetRange(const Value& low_value, const Value& high_value) {
  if (LOOKUPMODE != StepRuntimeTable || SORTCHARS.empty() || !built_) return;
  std::string low(Clip(low_value.AsText()).substr(0, kValueSize));
  std::string high(Clip(high_value.AsText()).substr(0, kValueSize));
  std::string low_cmp = Comparable(low), high_cmp = Comparable(high);
  ROOT.clear();
  int64_t l = 0, h = 0;
  if (low_cmp == high_cmp) {
    // One value only: every entry is that value's key.
    l = h = KeyToNumber(low);
  } else {
    size_t common = 0;
    size_t shorter = std::min(low.size(), high.size());
    while (common < shorter && common < kRootSize && low_cmp[common] == high_cmp[common]) ++common;
    ROOT = low.substr(0, common);
    std::string low_key = low.substr(common, TESTLEN);
    std::string high_key = high.substr(common, TESTLEN);
    low_key.resize(TESTLEN, SORTCHARS.front());
    high_key.resize(TESTLEN, SORTCHARS.back());
    l = KeyToNumber(low_key);
    h = KeyToNumber(high_key);
  }
  int64_t increment = (h - l) / kEntries;
  std::string& table = *built_;
  for (int k = 0; k < kEntries; ++k) {
    int slot = (CONTROLS & StepDescending) ? kEntries - 1 - k : k;
    table.replace(static_cast<size_t>(slot) * TESTLEN, TESTLEN, NumberToKey(l + k * increment));
  }
  REF = table;
}

uint8_t StringStep::PercentileOf(const Value& value) {
  std::string text = value.AsText();
  std::string s = ROOT.empty() ? text
                               : (text.size() > ROOT.size() ? text.substr(ROOT.size(), TESTLEN + 1)
                                                            : std::string());
  s = Comparable(s);
  int p = 0;
  while (p < kEntries && CompareBytes(Entry(p), s) <= 0) ++p;
  if (CONTROLS & StepDescending) p = kEntries - p;
  return NoZero(p);
}

std::string StringStep::ValueAt(uint8_t percentile) {
  int p = std::min<int>(percentile, 100);
  if (CONTROLS & StepDescending) p = 100 - p;
  if (p == 0) p = 1;
  return ROOT + Entry(p - 1);
}

}  // namespace razazo

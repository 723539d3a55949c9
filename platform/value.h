#pragma once
// Runtime values: the field types of the data files and the runtime's conversion and comparison
// rules between texts and numbers, kept in this one place for field pairs, keys and forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/decimal.h"

namespace razazo {

enum class FieldType : uint8_t {
  kString,   // STRING(n): n bytes, blank padded, Windows-1252
  kCString,  // CSTRING(n): zero terminated, n bytes including the terminator
  kDecimal,  // DECIMAL(digits, decimals): packed decimal
  kReal,     // 8-byte IEEE double
  kSReal,    // 4-byte IEEE float
  kLong,     // signed 32-bit
  kShort,    // signed 16-bit
  kByte,     // unsigned 8-bit
  kUShort,   // unsigned 16-bit
  kDate,     // day number, 4 bytes
  kTime,     // hundredths of a second since midnight plus one, 4 bytes
};

bool IsNumeric(FieldType t);
const char* FieldTypeName(FieldType t);  // "STRING", "REAL", ...

// The plain text form of a REAL: '.' as decimal point, no exponent, no trailing zeros, at most
// 15 significant digits (19.63495625 -> "19.63495625", 0.1 + 0.2 -> "0.3", 1e20 ->
// "100000000000000000000"). NaN and infinity read "nan", "inf", "-inf".
std::string RealText(double d);

// A value on its way between fields, variables and controls. Texts hold Windows-1252 bytes.
class Value {
 public:
  Value() : v_(int64_t{0}) {}
  static Value Text(std::string cp1252) { return Value(std::move(cp1252)); }
  static Value Real(double d) { return Value(d); }
  static Value Dec(Decimal d) { return Value(std::move(d)); }
  static Value Long(int64_t i) { return Value(i); }

  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsNumber() const { return !IsText(); }
  bool IsReal() const { return std::holds_alternative<double>(v_); }
  bool IsDecimal() const { return std::holds_alternative<Decimal>(v_); }
  bool IsLong() const { return std::holds_alternative<int64_t>(v_); }

  // The runtime's conversions. A text converts to the number it spells ("12.5", " -3 ",
  // "1e3"; '.' as decimal point) and to 0 when it spells none. A number converts to text in its
  // plain form (RealText for REAL, Decimal::ToString for DECIMAL).
  double AsReal() const;
  Decimal AsDecimal() const;
  int64_t AsLong() const;  // truncated toward zero; NaN is 0, saturating at the int64 range
  std::string AsText() const;
  bool IsZeroOrBlank() const;  // 0, or a text of blanks only

 private:
  explicit Value(std::string s) : v_(std::move(s)) {}
  explicit Value(double d) : v_(d) {}
  explicit Value(Decimal d) : v_(std::move(d)) {}
  explicit Value(int64_t i) : v_(i) {}
  std::variant<int64_t, double, Decimal, std::string> v_;
};

// The runtime's comparison: two texts compare byte-wise as if the shorter were padded with
// blanks; otherwise both sides compare as numbers (a text that spells no number is 0). A
// DECIMAL against a REAL compares exactly at the REAL's 15 significant digits.
// Returns <0, 0, >0.
int Compare(const Value& a, const Value& b);

// Compare of two texts, blank padded.
int CompareText(std::string_view a, std::string_view b);

}  // namespace razazo

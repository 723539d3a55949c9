/*
 * Implements Value's conversions and the runtime comparison. Each As accessor checks which
 * alternative the variant holds. A text is parsed through Decimal::Parse and becomes zero when
 * parsing fails. Compare picks one of three arithmetics from the kinds on both sides: integer when
 * both are LONG, double when neither is DECIMAL, and Decimal otherwise.
 */
#include "platform/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace razazo {

bool IsNumeric(FieldType t) { return t != FieldType::kString && t != FieldType::kCString; }

const char* FieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::kString:
      return "STRING";
    case FieldType::kCString:
      return "CSTRING";
    case FieldType::kDecimal:
      return "DECIMAL";
    case FieldType::kReal:
      return "REAL";
    case FieldType::kSReal:
      return "SREAL";
    case FieldType::kLong:
      return "LONG";
    case FieldType::kShort:
      return "SHORT";
    case FieldType::kByte:
      return "BYTE";
    case FieldType::kUShort:
      return "USHORT";
    case FieldType::kDate:
      return "DATE";
    case FieldType::kTime:
      return "TIME";
  }
  return "?";
}

// Zero is answered here before the Decimal path, so both 0.0 and -0.0 give "0".
std::string RealText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == 0) return "0";
  return Decimal::FromReal(d).ToString();
}

double Value::AsReal() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* m = std::get_if<Decimal>(&v_)) return m->ToReal();
  auto p = Decimal::Parse(std::get<std::string>(v_));
  return p ? p->ToReal() : 0.0;
}

Decimal Value::AsDecimal() const {
  if (auto* d = std::get_if<double>(&v_)) return Decimal::FromReal(*d);
  if (auto* i = std::get_if<int64_t>(&v_)) return Decimal(*i);
  if (auto* m = std::get_if<Decimal>(&v_)) return *m;
  auto p = Decimal::Parse(std::get<std::string>(v_));
  return p ? *p : Decimal();
}

int64_t Value::AsLong() const {
  if (auto* i = std::get_if<int64_t>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) {
    if (std::isnan(*d)) return 0;
    // 9.2e18 lies just under the int64 limit of about 9.22e18. Doubles at or beyond it are
    // clamped, because casting an out-of-range double to int64 is undefined behaviour.
    if (*d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (*d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*d);
  }
  // Decimal and text values take the Decimal path, so a text such as "12.7" is parsed exactly
  // rather than through a double.
  return AsDecimal().ToInt64();
}

std::string Value::AsText() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* i = std::get_if<int64_t>(&v_)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v_)) return RealText(*d);
  return std::get<Decimal>(v_).ToString();
}

bool Value::IsZeroOrBlank() const {
  if (auto* s = std::get_if<std::string>(&v_))
    return s->find_first_not_of(' ') == std::string::npos;
  if (auto* d = std::get_if<double>(&v_)) return *d == 0;
  if (auto* i = std::get_if<int64_t>(&v_)) return *i == 0;
  return std::get<Decimal>(v_).IsZero();
}

// Compares unsigned bytes, and a position past the end of either side counts as a blank. "AB" and
// "AB  " are equal. "AB" against "AB\t" compares a blank (32) with a tab (9) and returns 1, so
// bytes below a blank sort before the end of a text.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Traced: Long 3 against Text "3.5" is not text/text and not long/long, and neither side is
// DECIMAL, so both become doubles, 3 < 3.5, giving -1. Any DECIMAL on either side sends both sides
// to Decimal.
int Compare(const Value& a, const Value& b) {
  if (a.IsText() && b.IsText()) return CompareText(a.AsText(), b.AsText());
  if (a.IsLong() && b.IsLong()) {
    int64_t x = a.AsLong(), y = b.AsLong();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (!a.IsDecimal() && !b.IsDecimal()) {
    double x = a.AsReal(), y = b.AsReal();
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    // NaN sorts before every number and equal to itself, so orders stay total.
    bool nx = std::isnan(x), ny = std::isnan(y);
    return nx == ny ? 0 : (nx ? -1 : 1);
  }
  Decimal x = a.AsDecimal(), y = b.AsDecimal();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace razazo

/*
 * Implements Decimal's conversions and rounding over boost's cpp_dec_float backend. A hand-written
 * scanner checks text before the backend constructor sees it, and doubles enter through their
 * 15-digit text. Round is the one rounding step: it divides by the step, rounds the quotient half
 * away from zero and multiplies back, and RoundToDecimals, ToFixed and DRound all reach it.
 */
#include "platform/decimal.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace razazo {

Decimal Decimal::FromReal(double d) {
  if (!std::isfinite(d)) return Decimal();
  char buf[64];
  // %.15g turns 0.1 into "0.1" rather than its binary expansion.
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return Decimal(Backend(buf));
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  // Validate by hand: the backend's constructor throws on garbage and accepts things we do not.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Only spaces are trimmed; a tab at either end makes the text invalid.
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  std::string s(text.substr(i, end - i));
  if (s.empty()) return std::nullopt;
  size_t p = 0;
  if (s[p] == '+' || s[p] == '-') ++p;
  size_t digits = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++digits;
  }
  // The digit count spans both sides of the point, so "5." and ".5" parse but ".", "-" and "e3" do
  // not.
  if (digits == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    size_t exp_digits = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++exp_digits;
    // Exponents are limited to four digits, so "1e99999" is rejected.
    if (exp_digits == 0 || exp_digits > 4) return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  return Decimal(Backend(s));
}

double Decimal::ToReal() const { return v_.convert_to<double>(); }

int64_t Decimal::ToInt64() const {
  // Truncation toward zero: -2.9 gives -2 before the int64 clamp.
  Backend t = boost::multiprecision::trunc(v_);
  if (t >= Backend(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  if (t <= Backend(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
  return t.convert_to<int64_t>();
}

std::string Decimal::ToString() const {
  std::string s = v_.str(0, std::ios_base::fixed);
  // Zeros are stripped only after a point, so "100" keeps its own.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string Decimal::ToFixed(int decimals) const {
  Decimal r = RoundToDecimals(decimals);
  std::string s = r.v_.str(decimals, std::ios_base::fixed);
  // A value that rounds to zero, such as -0.004 at two decimals, loses its minus sign and prints
  // "0.00".
  if (s.size() > 1 && s[0] == '-') {
    bool all_zero = true;
    for (char c : s.substr(1))
      if (c != '0' && c != '.') all_zero = false;
    if (all_zero) s.erase(0, 1);
  }
  return s;
}

Decimal Decimal::Round(const Decimal& step) const {
  if (step.v_ <= 0) return *this;
  Backend q = v_ / step.v_;
  // 2.675 at step 0.01 gives q = 267.5, floor(268.0) = 268, result 2.68; -2.675 goes through
  // ceil(-268.0) to -2.68.
  Backend r = q.sign() >= 0 ? boost::multiprecision::floor(q + Backend("0.5"))
                            : boost::multiprecision::ceil(q - Backend("0.5"));
  return Decimal(Backend(r * step.v_));
}

Decimal Decimal::RoundToDecimals(int decimals) const {
  // Two decimals give step 0.01; a negative count such as -2 gives step 100.
  Backend step = boost::multiprecision::pow(Backend(10), -decimals);
  return Round(Decimal(step));
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  if (b.v_.is_zero()) return Decimal();
  return Decimal(Decimal::Backend(a.v_ / b.v_));
}

double DRound(double value, double step) {
  if (!std::isfinite(value)) return value;  // NaN and infinity stay what they are
  return Decimal::FromReal(value).Round(Decimal::FromReal(step)).ToReal();
}

}  // namespace razazo

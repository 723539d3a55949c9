#pragma once
// Decimal arithmetic of the runtime: exact base-10 values with at least 31 significant digits,
// used for money amounts (DECIMAL fields) and for the rounding of prices to a fixed step.
#include <boost/multiprecision/cpp_dec_float.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace razazo {

class Decimal {
 public:
  using Backend = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<34>>;

  Decimal() = default;
  Decimal(int64_t v) : v_(v) {}  // NOLINT: integers convert exactly
  explicit Decimal(Backend v) : v_(std::move(v)) {}

  // A REAL enters decimal arithmetic as its value to 15 significant digits, so 2.675 is 2.675
  // and not 2.67499999999999982236431605997495353221893310546875. NaN and infinity become 0.
  static Decimal FromReal(double d);
  // Parses "-12.345" / "1e3" style text with '.' as decimal point; nullopt when not a number.
  static std::optional<Decimal> Parse(std::string_view text);

  double ToReal() const;
  // Value truncated toward zero; saturates at the int64 range.
  int64_t ToInt64() const;
  // Plain text: '.' as decimal point, no exponent, no trailing zeros ("2.68", "-3", "0.001").
  std::string ToString() const;
  // Fixed number of decimals, rounded half away from zero: ToFixed(2) of 2.675 is "2.68".
  std::string ToFixed(int decimals) const;

  // Rounds to a multiple of step (0.01, 0.001, 1 ...), halves away from zero. step <= 0 keeps
  // the value.
  Decimal Round(const Decimal& step) const;
  Decimal RoundToDecimals(int decimals) const;

  bool IsZero() const { return v_.is_zero(); }
  int Sign() const { return v_.sign(); }
  Decimal Abs() const { return Decimal(boost::multiprecision::abs(v_)); }
  const Backend& raw() const { return v_; }

  friend Decimal operator+(const Decimal& a, const Decimal& b) {
    return Decimal(Backend(a.v_ + b.v_));
  }
  friend Decimal operator-(const Decimal& a, const Decimal& b) {
    return Decimal(Backend(a.v_ - b.v_));
  }
  friend Decimal operator*(const Decimal& a, const Decimal& b) {
    return Decimal(Backend(a.v_ * b.v_));
  }
  // Division by zero gives 0, as the runtime's decimal stack does, instead of ending the program.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  Decimal operator-() const { return Decimal(Backend(-v_)); }
  friend bool operator==(const Decimal& a, const Decimal& b) { return a.v_ == b.v_; }
  friend auto operator<=>(const Decimal& a, const Decimal& b) {
    return a.v_ < b.v_
               ? std::strong_ordering::less
               : (a.v_ > b.v_ ? std::strong_ordering::greater : std::strong_ordering::equal);
  }

 private:
  Backend v_{0};
};

// The runtime's DRound: value (a REAL) rounded to step through decimal arithmetic, as a REAL.
double DRound(double value, double step);

}  // namespace razazo

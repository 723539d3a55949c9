#pragma once
// Display pictures: how a value is shown in an entry field, a list column or a report, and how
// what a user typed into such a field is read back. A picture is written as its code with or
// without the leading at-sign:
//   s20, S50             text of 20 / 50 characters
//   n2, n10., n10.`2     number 2 wide; 10 wide with '.' grouping; the same with a decimal comma
//                        and 2 decimals (1234.5 -> "  1.234,50"); n10.2 has a decimal point
//   N11.`2~ EUR~B        a literal text in tildes after (or before) the 11 characters of the
//                        number ("  12.345,50 EUR"); B blanks zero
//   n-8.2, n8.2-, n(8.2) sign in front (the default), behind, or negative in parentheses
//   n08, n*8             zero or asterisk fill instead of blanks
//   d17                  the short date, dd.mm.yyyy (d6 is dd/mm/yyyy); day number 0 is blank
//   pPage <<<#p          a pattern: '#' a digit, '<' a digit or a blank while it is a leading 0
// Texts are Windows-1252 bytes on both sides; the display layer converts.
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace razazo {

enum class PictureInputStatus {
  kOk,
  kInvalid,   // does not spell a value of this picture ("12a", "1.23,4", "31.02.2026")
  kTooLarge,  // spells a value, but the picture cannot show it (too many digits or characters)
};

struct PictureInput {
  PictureInputStatus status = PictureInputStatus::kInvalid;
  Value value;  // the value read when status is kOk
  bool ok() const { return status == PictureInputStatus::kOk; }
};

class Picture {
 public:
  enum class Kind { kNumber, kText, kDate, kPattern };
  enum class Sign { kLeading, kTrailing, kParentheses };

  // Reads a picture code; nullopt when it is none of the forms above.
  static std::optional<Picture> Parse(std::string_view code);

  Kind kind() const { return kind_; }
  // Characters of the formatted text: for a number its size (sign and separators included)
  // plus its literal texts, so ``N11.`2~ EUR~B`` is 15 wide.
  int width() const { return width_; }
  // Digits after the decimal separator (numbers; 0 otherwise).
  int decimals() const { return decimals_; }
  // Thousands separator ('.', ',', '-' or ' '), or 0 for none.
  char grouping() const { return grouping_; }
  // Decimal separator as shown ('.' or ','); 0 when the number has no decimals shown.
  char decimal_separator() const { return decimals_ > 0 ? decimal_sep_ : 0; }
  bool blank_when_zero() const { return blank_when_zero_; }
  const std::string& prefix() const { return prefix_; }  // literal text before the digits
  const std::string& suffix() const { return suffix_; }  // literal text after the digits
  Sign sign() const { return sign_; }
  const std::string& code() const { return code_; }  // as given, without the at-sign

  // The value as the picture shows it, exactly width() characters: numbers right-aligned and
  // rounded half away from zero to the picture's decimals, texts left-aligned and cut. A number
  // that does not fit shows as '#' characters; a REAL that is infinite or not a number shows as
  // "inf", "-inf" or "nan".
  std::string Format(const Value& value) const;

  // What a user typed, read as a value of this picture. Blank input is 0 (numbers, dates) or
  // the empty text. Numbers: a decimal comma with '.' grouping ("1.234,5"), a plain number
  // ("1234,5"), and a '.' that can only be a decimal point ("1234.5", "0.25") are accepted; a
  // '.' that could be a thousands separator ("1.234") is one when the picture groups with
  // '.' or shows a decimal comma. The literal text, a sign and surrounding blanks may be typed
  // or left out. More decimals than the picture shows are rounded; a number the picture cannot
  // show is kTooLarge. Dates take d.m.yyyy or d.m.yy (years 2000-2099).
  PictureInput ParseInput(std::string_view text) const;

 private:
  std::string FormatNumber(const Value& value) const;
  std::string FormatDate(const Value& value) const;
  std::string FormatPattern(const Value& value) const;
  PictureInput ParseNumber(std::string_view text) const;
  PictureInput ParseDate(std::string_view text) const;
  PictureInput ParsePattern(std::string_view text) const;

  Kind kind_ = Kind::kText;
  std::string code_;
  int width_ = 0;
  int number_width_ = 0;  // a number's size without its literal texts
  int decimals_ = 0;
  char grouping_ = 0;
  char decimal_sep_ = '.';
  char fill_ = ' ';
  bool blank_when_zero_ = false;
  Sign sign_ = Sign::kLeading;
  std::string prefix_;
  std::string suffix_;
  int date_format_ = 0;  // d-picture number
  char date_sep_ = 0;    // separator given after the number, 0 for the picture's own
  std::string pattern_;  // the pattern between its delimiters
};

// Format by picture code; a code that is not a picture gives the value's plain text.
std::string FormatPicture(const Value& value, std::string_view code);
// Read typed text by picture code; a code that is not a picture gives kInvalid.
PictureInput ParsePictureInput(std::string_view text, std::string_view code);

}  // namespace razazo

/*
 * Reads picture codes (text "s", date "d", digit pattern "p…p", number "n") into a Picture and
 * uses it in both directions. Format turns a Value into text of width_ bytes, filling it with '#'
 * when the value does not fit or with blanks for an empty date. ParseInput reads what a user typed
 * back into a Value with a status. ParseNumber checks the range by formatting its own result and
 * looking for all '#'. FormatPicture and ParsePictureInput parse the code again on every call.
 */
#include "platform/picture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/datetime.h"
#include "platform/encoding.h"

namespace razazo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Reads a run of digits at pos as a positive int; -1 when there is none (or it is absurdly long).
int ReadNumber(std::string_view s, size_t& pos) {
  size_t start = pos;
  int n = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    if (pos - start >= 4) return -1;
    n = n * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos == start ? -1 : n;
}

// With no '~' at pos, out stays as it was and the call succeeds. Only an opening '~' with no
// closing one fails. "~ EUR~" yields " EUR", and pos ends after the second tilde.
bool ReadLiteral(std::string_view s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '~') return true;
  size_t end = s.find('~', pos + 1);
  if (end == std::string_view::npos) return false;
  out = std::string(s.substr(pos + 1, end - pos - 1));
  pos = end + 1;
  return true;
}

// Right-aligns s in width; a text that is too long becomes all '#'. Fit("7", 3) gives "  7", and
// Fit("1234", 3) gives "###".
std::string Fit(std::string s, int width) {
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '#');
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// An empty text counts as all digits; callers check lengths themselves.
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// "1.234.567" with grp '.' -> "1234567"; nullopt unless every group after the first has three
// digits and the first one to three.
std::optional<std::string> Ungroup(std::string_view s, char grp) {
  std::string digits;
  size_t pos = 0;
  bool first = true;
  while (true) {
    size_t end = s.find(grp, pos);
    std::string_view part = s.substr(pos, end == std::string_view::npos ? s.npos : end - pos);
    if (!AllDigits(part)) return std::nullopt;
    if (first ? (part.empty() || part.size() > 3) : part.size() != 3) return std::nullopt;
    digits += part;
    first = false;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return digits;
}

// Strips nothing for an empty literal. After a match the blanks are trimmed, so prefix "EUR" turns
// "EUR 12" into "12".
bool StripFront(std::string_view& s, std::string_view lit) {
  if (lit.empty() || s.substr(0, lit.size()) != lit) return false;
  s.remove_prefix(lit.size());
  s = Trim(s);
  return true;
}

bool StripBack(std::string_view& s, std::string_view lit) {
  if (lit.empty() || s.size() < lit.size() || s.substr(s.size() - lit.size()) != lit) return false;
  s.remove_suffix(lit.size());
  s = Trim(s);
  return true;
}

PictureInput Ok(Value v) { return {PictureInputStatus::kOk, std::move(v)}; }
PictureInput Fail(PictureInputStatus s) { return {s, Value()}; }

}  // namespace

std::optional<Picture> Picture::Parse(std::string_view code) {
  // The '@' is optional and the kind letter ignores case; pos = 1 starts reading after that
  // letter.
  if (!code.empty() && code.front() == '@') code.remove_prefix(1);
  if (code.empty()) return std::nullopt;
  Picture p;
  p.code_ = std::string(code);
  size_t pos = 1;
  switch (Lower(code[0])) {
    case 's': {
      p.kind_ = Kind::kText;
      p.width_ = ReadNumber(code, pos);
      // "s20" is 20 wide. "s", "s0" and "s20x" are rejected.
      if (p.width_ < 1 || pos != code.size()) return std::nullopt;
      return p;
    }
    case 'd': {
      p.kind_ = Kind::kDate;
      p.date_format_ = ReadNumber(code, pos);
      if (p.date_format_ != 6 && p.date_format_ != 17) return std::nullopt;
      if (pos < code.size() && (code[pos] == '.' || code[pos] == '/' || code[pos] == '-' ||
                                code[pos] == '_' || code[pos] == ',')) {
        // '_' stands for a blank separator; no separator leaves date_sep_ for FormatDate to
        // choose.
        p.date_sep_ = code[pos] == '_' ? ' ' : code[pos];
        ++pos;
      }
      if (pos < code.size() && Lower(code[pos]) == 'b') ++pos;  // dates blank at 0 anyway
      if (pos != code.size()) return std::nullopt;
      // dd, mm and yyyy with two separators always take 10 characters.
      p.width_ = 10;
      return p;
    }
    case 'p': {
      if (code.size() < 3 || Lower(code.back()) != 'p') return std::nullopt;
      p.kind_ = Kind::kPattern;
      // The text between the two 'p's is the pattern: "p###-##p" gives "###-##", 6 wide. It needs
      // at least one '#' or '<' slot.
      p.pattern_ = std::string(code.substr(1, code.size() - 2));
      if (p.pattern_.find_first_of("#<") == std::string::npos) return std::nullopt;
      p.width_ = static_cast<int>(p.pattern_.size());
      return p;
    }
    case 'n':
      break;
    default:
      return std::nullopt;
  }
  // Number codes are read in this order: prefix literal, leading sign, fill, width, grouping,
  // decimals, trailing sign, suffix literal, 'b'.
  p.kind_ = Kind::kNumber;
  if (!ReadLiteral(code, pos, p.prefix_)) return std::nullopt;
  if (pos < code.size() && (code[pos] == '-' || code[pos] == '(')) {
    p.sign_ = code[pos] == '(' ? Sign::kParentheses : Sign::kLeading;
    ++pos;
  }
  if (pos < code.size() && (code[pos] == '0' || code[pos] == '*' || code[pos] == '_')) {
    // A leading 0 is the zero fill only when the width follows it ("n08", not "n0").
    if (code[pos] != '0' || (pos + 1 < code.size() && IsDigit(code[pos + 1]))) {
      p.fill_ = code[pos] == '_' ? ' ' : code[pos];
      ++pos;
    }
  }
  p.number_width_ = ReadNumber(code, pos);
  if (p.number_width_ < 1) return std::nullopt;
  auto is_decimal_mark = [&](size_t i) {
    return i < code.size() && (code[i] == '.' || code[i] == '`');
  };
  // A separator straight after the width is the grouping unless it is a '.' followed by the
  // number of decimals ("n10.2" is 10 wide with two decimals, "n10." groups with '.').
  // A '-' there is a hyphen grouping only when decimals follow; otherwise the trailing sign.
  if (pos < code.size()) {
    char c = code[pos];
    bool next_digit = pos + 1 < code.size() && IsDigit(code[pos + 1]);
    bool hyphen_grouping =
        c == '-' && is_decimal_mark(pos + 1) && pos + 2 < code.size() && IsDigit(code[pos + 2]);
    // "n10-.2" groups with '-' and has two decimals, while "n10-" keeps '-' for the trailing sign
    // below.
    if ((c == '.' && !next_digit) || c == ',' || c == '_' || hyphen_grouping) {
      p.grouping_ = c == '_' ? ' ' : c;
      ++pos;
    }
  }
  if (is_decimal_mark(pos) && pos + 1 < code.size() && IsDigit(code[pos + 1])) {
    p.decimal_sep_ = code[pos] == '`' ? ',' : '.';
    ++pos;
    p.decimals_ = ReadNumber(code, pos);
    if (p.decimals_ < 0 || p.decimals_ > 15) return std::nullopt;
  } else if (pos < code.size() && code[pos] == '`') {
    return std::nullopt;  // a decimal comma with no decimals
  }
  // A '.' grouping forces a decimal comma: "n10..2" formats 1234.5 as "1.234,50".
  if (p.grouping_ == '.' && p.decimal_sep_ == '.') p.decimal_sep_ = ',';
  // A ',' grouping with the '`' decimal comma would use ',' for both, so it is refused.
  if (p.grouping_ == ',' && p.decimal_sep_ == ',') return std::nullopt;
  // '(' needs a closing ')', a ')' needs an opening '(', and '-' cannot follow '('; any of these
  // mismatches rejects the code.
  if (pos < code.size() && (code[pos] == '-' || code[pos] == ')')) {
    if (code[pos] == ')' && p.sign_ != Sign::kParentheses) return std::nullopt;
    if (code[pos] == '-') {
      if (p.sign_ == Sign::kParentheses) return std::nullopt;
      p.sign_ = Sign::kTrailing;
    }
    ++pos;
  } else if (p.sign_ == Sign::kParentheses) {
    return std::nullopt;
  }
  if (!ReadLiteral(code, pos, p.suffix_)) return std::nullopt;
  if (pos < code.size() && Lower(code[pos]) == 'b') {
    p.blank_when_zero_ = true;
    ++pos;
  }
  if (pos != code.size()) return std::nullopt;
  // Literals add to the digits' width: "n8~ EUR~" is 12 wide.
  p.width_ = p.number_width_ + static_cast<int>(p.prefix_.size() + p.suffix_.size());
  return p;
}

std::string Picture::Format(const Value& value) const {
  switch (kind_) {
    case Kind::kNumber:
      return FormatNumber(value);
    case Kind::kDate:
      return FormatDate(value);
    case Kind::kPattern:
      return FormatPattern(value);
    case Kind::kText:
      break;
  }
  std::string s = value.AsText();
  s.resize(static_cast<size_t>(width_), ' ');
  return s;
}

std::string Picture::FormatNumber(const Value& value) const {
  // The digits have the picture's size to themselves; literal texts come on top, so that a
  // quote total of 1.234,50 EUR fits ``N11.`2~ EUR~B``.
  if (value.IsReal() && !std::isfinite(value.AsReal())) {
    // A division by zero in a calculation shows as what it is rather than as a made-up number.
    std::string shown = Fit(RealText(value.AsReal()), number_width_);
    // If even the text for an infinite value does not fit, the whole width, literals included,
    // turns to '#'.
    if (shown[0] == '#') return std::string(static_cast<size_t>(width_), '#');
    return prefix_ + shown + suffix_;
  }
  Decimal rounded = value.AsDecimal().RoundToDecimals(decimals_);
  // Blank-when-zero also blanks the literals, since the whole width_ is spaces.
  if (blank_when_zero_ && rounded.IsZero()) return std::string(static_cast<size_t>(width_), ' ');
  bool negative = rounded.Sign() < 0;
  std::string fixed = rounded.Abs().ToFixed(decimals_);
  size_t point = fixed.find('.');
  std::string int_part = fixed.substr(0, point);
  std::string frac_part = point == std::string::npos ? "" : fixed.substr(point + 1);
  std::string body;
  if (grouping_) {
    int n = static_cast<int>(int_part.size());
    for (int i = 0; i < n; ++i) {
      // Inserts the separator before every position whose remaining digit count is a multiple of
      // three: "1234567" becomes "1.234.567".
      if (i > 0 && (n - i) % 3 == 0) body += grouping_;
      body += int_part[static_cast<size_t>(i)];
    }
  } else {
    body = int_part;
  }
  if (decimals_ > 0) body += decimal_sep_ + frac_part;
  std::string before, after;
  switch (sign_) {
    case Sign::kLeading:
      before = negative ? "-" : "";
      break;
    case Sign::kTrailing:
      after = negative ? "-" : " ";
      break;
    case Sign::kParentheses:
      before = negative ? "(" : " ";
      after = negative ? ")" : " ";
      break;
  }
  // Zeros go after the sign and count it: width 8, sign "-" and body "12.50" use 6, so two zeros
  // give "-0012.50". Grouping is not applied to these zeros.
  if (fill_ == '0') {
    int used = static_cast<int>(before.size() + body.size() + after.size());
    if (used < number_width_) body.insert(0, static_cast<size_t>(number_width_ - used), '0');
  }
  std::string number = before + body + after;
  // An overflow fills the whole width_ with '#', covering the literals too; ParseNumber relies on
  // this.
  if (static_cast<int>(number.size()) > number_width_)
    return std::string(static_cast<size_t>(width_), '#');
  // Any fill other than '*' pads with blanks; a zero fill has already used the full width.
  char pad = fill_ == '*' ? '*' : ' ';
  return prefix_ + std::string(static_cast<size_t>(number_width_) - number.size(), pad) + number +
         suffix_;
}

std::string Picture::FormatDate(const Value& value) const {
  // A day outside 1 to INT32_MAX, or one YmdFromDate gives year 0, shows as blanks. A year past
  // 9999 would make 11 characters, and Fit turns it into '#'s.
  int64_t day = value.AsLong();
  YearMonthDay ymd =
      day >= 1 && day <= INT32_MAX ? YmdFromDate(static_cast<int32_t>(day)) : YearMonthDay{};
  if (ymd.year == 0) return std::string(static_cast<size_t>(width_), ' ');
  char sep = date_sep_ ? date_sep_ : (date_format_ == 17 ? '.' : '/');
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", ymd.day, sep, ymd.month, sep, ymd.year);
  return Fit(buf, width_);
}

std::string Picture::FormatPattern(const Value& value) const {
  int slots = 0;
  for (char c : pattern_)
    if (c == '#' || c == '<') ++slots;
  // Rounds to a whole number. A negative result, or more digits than slots, shows as all '#'.
  int64_t n = Decimal::FromReal(value.AsReal()).RoundToDecimals(0).ToInt64();
  std::string digits = n < 0 ? "" : std::to_string(n);
  if (n < 0 || static_cast<int>(digits.size()) > slots)
    return std::string(static_cast<size_t>(width_), '#');
  // The digits are zero-padded to the slot count and fill the slots left to right. A '<' shows a
  // blank while only leading zeros have come, and the last slot always shows its digit. "<<<<"
  // shows 42 as "  42" and 0 as "   0".
  digits.insert(0, static_cast<size_t>(slots) - digits.size(), '0');
  std::string out;
  size_t d = 0;
  bool leading = true;
  for (char c : pattern_) {
    if (c != '#' && c != '<') {
      out += c;
      continue;
    }
    char digit = digits[d++];
    bool last = d == digits.size();
    if (digit != '0' || c == '#' || last) leading = false;
    out += (c == '<' && leading) ? ' ' : digit;
  }
  return out;
}

PictureInput Picture::ParseInput(std::string_view text) const {
  switch (kind_) {
    case Kind::kNumber:
      return ParseNumber(text);
    case Kind::kDate:
      return ParseDate(text);
    case Kind::kPattern:
      return ParsePattern(text);
    case Kind::kText:
      break;
  }
  // The clipped text must fit the width: "s5" rejects "abcdef" as too large.
  std::string_view clipped = Clip(text);
  if (static_cast<int>(clipped.size()) > width_) return Fail(PictureInputStatus::kTooLarge);
  return Ok(Value::Text(std::string(clipped)));
}

PictureInput Picture::ParseNumber(std::string_view text) const {
  std::string_view s = Trim(text);
  // An empty entry is zero, not an error. The literals are stripped only when present.
  if (s.empty()) return Ok(Value::Dec(Decimal()));
  StripFront(s, Trim(prefix_));
  StripBack(s, Trim(suffix_));
  bool negative = false;
  if (!s.empty() && s.front() == '(' && s.back() == ')' && s.size() > 1) {
    negative = true;
    s = Trim(s.substr(1, s.size() - 2));
  } else if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s = Trim(s.substr(1));
  } else if (!s.empty() && s.back() == '-') {
    negative = true;
    s = Trim(s.substr(0, s.size() - 1));
  }
  // Which of '.' and ',' separates the decimals: a German picture (grouping '.' or decimal
  // comma) and a plain one take ',' as the decimal mark; only a ',' grouping means the
  // English way round.
  bool english = grouping_ == ',';
  char dec = english ? '.' : ',';
  char grp = english ? ',' : '.';
  // In a plain picture with a decimal point a lone "1.234" is the decimal 1.234.
  bool lone_grp_is_decimal_first =
      !english && grouping_ == 0 && decimal_sep_ == '.' && decimals_ > 0;
  // A blank left inside the digits ("1 234"), or a second sign, fails here.
  for (char c : s)
    if (!IsDigit(c) && c != '.' && c != ',') return Fail(PictureInputStatus::kInvalid);
  std::string int_digits, frac_digits;
  // Only one decimal mark is allowed. Right of it only digits; left of it either plain digits or
  // correct groups.
  size_t dec_pos = s.find(dec);
  if (dec_pos != std::string_view::npos) {
    if (s.find(dec, dec_pos + 1) != std::string_view::npos)
      return Fail(PictureInputStatus::kInvalid);
    std::string_view left = s.substr(0, dec_pos), right = s.substr(dec_pos + 1);
    if (!AllDigits(right)) return Fail(PictureInputStatus::kInvalid);
    if (left.find(grp) != std::string_view::npos) {
      auto u = Ungroup(left, grp);
      if (!u) return Fail(PictureInputStatus::kInvalid);
      int_digits = *u;
    } else {
      int_digits = std::string(left);
    }
    frac_digits = std::string(right);
  } else if (s.find(grp) != std::string_view::npos) {
    size_t count = 0;
    for (char c : s) count += c == grp;
    auto u = Ungroup(s, grp);
    // In "n8.2" (no grouping, decimal point) a single '.' is taken as the decimal point: "1.234"
    // reads as 1.234 and rounds to 1.23.
    if (u && !(count == 1 && lone_grp_is_decimal_first)) {
      int_digits = *u;
    } else if (count == 1) {
      // Cannot be a thousands separator ("1234.5"): the user meant a decimal mark.
      size_t at = s.find(grp);
      int_digits = std::string(s.substr(0, at));
      frac_digits = std::string(s.substr(at + 1));
    } else {
      return Fail(PictureInputStatus::kInvalid);
    }
  } else {
    int_digits = std::string(s);
  }
  // A lone "," or "." has no digits and fails; ",5" reads as 0.5.
  if (int_digits.empty() && frac_digits.empty()) return Fail(PictureInputStatus::kInvalid);
  // More than 30 integer digits count as too large before Decimal::Parse. Decimals beyond the 40th
  // are dropped.
  if (int_digits.size() > 30) return Fail(PictureInputStatus::kTooLarge);
  std::string plain = (int_digits.empty() ? "0" : int_digits) +
                      (frac_digits.empty() ? "" : "." + frac_digits.substr(0, 40));
  auto d = Decimal::Parse(plain);
  if (!d) return Fail(PictureInputStatus::kInvalid);
  Decimal v = d->RoundToDecimals(decimals_);
  if (negative) v = -v;
  // If formatting the value gives only '#', it cannot be shown, so the input counts as too large.
  std::string shown = FormatNumber(Value::Dec(v));
  if (!shown.empty() && shown.find_first_not_of('#') == std::string::npos)
    return Fail(PictureInputStatus::kTooLarge);
  return Ok(Value::Dec(v));
}

PictureInput Picture::ParseDate(std::string_view text) const {
  std::string_view s = Trim(text);
  // An empty entry is date 0, which FormatDate shows blank.
  if (s.empty()) return Ok(Value::Long(0));
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    // Only '.', '/' and '-' split the parts.
    if (i == s.size() || s[i] == '.' || s[i] == '/' || s[i] == '-') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 3) return Fail(PictureInputStatus::kInvalid);
  for (auto p : parts)
    if (p.empty() || p.size() > 4 || !AllDigits(p)) return Fail(PictureInputStatus::kInvalid);
  if (parts[0].size() > 2 || parts[1].size() > 2) return Fail(PictureInputStatus::kInvalid);
  // A two-digit year lies in 2000–2099: "1.2.99" is 1 February 2099.
  if (parts[2].size() != 2 && parts[2].size() != 4) return Fail(PictureInputStatus::kInvalid);
  int day = std::stoi(std::string(parts[0]));
  int month = std::stoi(std::string(parts[1]));
  int year = std::stoi(std::string(parts[2]));
  if (parts[2].size() == 2) year += 2000;
  int32_t date = DateFromYmd(year, month, day);
  // DateFromYmd gives 0 for a day or month out of range, such as 31.2.2024, and that counts as
  // invalid.
  if (date == 0) return Fail(PictureInputStatus::kInvalid);
  return Ok(Value::Long(date));
}

PictureInput Picture::ParsePattern(std::string_view text) const {
  std::string_view s = Trim(text);
  std::string digits;
  for (char c : s) {
    if (IsDigit(c)) {
      digits += c;
    } else if (c != ' ' && pattern_.find(c) == std::string::npos) {
      return Fail(PictureInputStatus::kInvalid);
    }
  }
  if (digits.empty()) return s.empty() ? Ok(Value::Long(0)) : Fail(PictureInputStatus::kInvalid);
  int slots = 0;
  for (char c : pattern_) slots += c == '#' || c == '<';
  size_t first = digits.find_first_not_of('0');
  size_t significant = first == std::string::npos ? 0 : digits.size() - first;
  // Leading zeros do not count against the slots. The 18-digit limit keeps the number within what
  // stoll reads.
  if (static_cast<int>(significant) > slots || significant > 18) {
    return Fail(PictureInputStatus::kTooLarge);
  }
  return Ok(Value::Long(significant ? std::stoll(digits.substr(first)) : 0));
}

std::string FormatPicture(const Value& value, std::string_view code) {
  auto p = Picture::Parse(code);
  // An unreadable code shows the value unformatted, and ParsePictureInput answers with a
  // value-initialised PictureInput.
  return p ? p->Format(value) : value.AsText();
}

PictureInput ParsePictureInput(std::string_view text, std::string_view code) {
  auto p = Picture::Parse(code);
  return p ? p->ParseInput(text) : PictureInput{};
}

}  // namespace razazo

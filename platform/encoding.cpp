/*
 * Converts between Windows-1252 bytes and UTF-8, and derives upper-cased and folded key texts from
 * code-page bytes. Both conversions share kHigh for bytes 0x80..0x9F; every other byte is its own
 * code point. Cp1252Upper works byte for byte and underlies Cp1252Fold, Cp1252KeyText and
 * EqualNoCase, so they all agree on which letters have case. Clip and Trim return views into the
 * caller's text, which must outlive them.
 */
#include "platform/encoding.h"

#include <array>
#include <cstdint>

namespace razazo {
namespace {

// Code points of 0x80..0x9F in Windows-1252; undefined slots keep their C1 value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes. Its only caller passes bytes or kHigh entries, all below 0x10000.
// Example: 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Returns the code-page byte for a code point, or -1 when it has none. The table search maps 0x81
// back to byte 0x81, but 0x80 (absent from kHigh) gives -1.
int ToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view in) {
  std::string out;
  // A quarter more than the input is a guess at growth, since high bytes take two or three UTF-8
  // bytes.
  out.reserve(in.size() + in.size() / 4);
  for (unsigned char c : in) {
    char32_t cp = c;
    // Only 0x80..0x9F need the table; 0xA0..0xFF already equal their code point.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view in, bool* lossy) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    char32_t cp = 0;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      // len 0 makes ok false below, so the byte is copied unchanged and decoding resumes at the
      // next byte.
      len = 0;  // stray continuation or invalid lead byte
    }
    // A sequence cut off by the end of the input is treated like a malformed one.
    bool ok = len > 0 && i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) {
      auto cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(static_cast<char>(c));  // take the byte as it is
      ++i;
      continue;
    }
    // Four-byte sequences decode above 0xFFFF, so ToCp1252 rejects them and they become '?'.
    int b = ToCp1252(cp);
    if (b < 0) {
      out.push_back('?');
      if (lossy) *lossy = true;
    } else {
      out.push_back(static_cast<char>(b));
    }
    i += len;
  }
  return out;
}

char Cp1252Upper(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  // Covers à..þ except ÷; ß (0xDF) lies below the range and stays itself. Example: 0xE4 - 32 =
  // 0xC4.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  if (c == 0x9A) return static_cast<char>(0x8A);  // š -> Š
  if (c == 0x9C) return static_cast<char>(0x8C);  // œ -> Œ
  if (c == 0x9E) return static_cast<char>(0x8E);  // ž -> Ž
  if (c == 0xFF) return static_cast<char>(0x9F);  // ÿ -> Ÿ
  return ch;
}

std::string Cp1252Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Cp1252Upper(c);
  return out;
}

namespace {

// The folded form of one upper-cased code-page byte, or nullptr when it stays itself.
const char* FoldOfUpper(unsigned char c) {
  switch (c) {
    case 0x8A:
      return "S";  // Š
    case 0x8C:
      return "OE";  // Œ
    case 0x8E:
      return "Z";  // Ž
    case 0x9F:
      return "Y";  // Ÿ
    case 0xC6:
      return "AE";  // Æ
    case 0xC7:
      return "C";  // Ç
    case 0xD0:
      return "D";  // Ð
    case 0xD1:
      return "N";  // Ñ
    case 0xD8:
      return "O";  // Ø
    case 0xDD:
      return "Y";  // Ý
    case 0xDE:
      return "TH";  // Þ
    case 0xDF:
      return "SS";  // ß
    default:
      break;
  }
  if (c >= 0xC0 && c <= 0xC5) return "A";  // À Á Â Ã Ä Å
  if (c >= 0xC8 && c <= 0xCB) return "E";  // È É Ê Ë
  if (c >= 0xCC && c <= 0xCF) return "I";  // Ì Í Î Ï
  if (c >= 0xD2 && c <= 0xD6) return "O";  // Ò Ó Ô Õ Ö
  if (c >= 0xD9 && c <= 0xDC) return "U";  // Ù Ú Û Ü
  return nullptr;
}

}  // namespace

std::string Cp1252Fold(std::string_view s) {
  std::string out;
  // The output can grow, since ß, Æ, Œ and Þ fold to two letters.
  out.reserve(s.size());
  for (char ch : s) {
    char u = Cp1252Upper(ch);
    if (const char* f = FoldOfUpper(static_cast<unsigned char>(u)))
      out += f;
    else
      out += u;
  }
  return out;
}

std::string Cp1252KeyText(std::string_view s) {
  std::string folded = Cp1252Fold(s);
  std::string upper = Cp1252Upper(s);
  // Folding changed only case here, so the folded text alone is the key.
  if (folded == upper) return folded;
  folded += '\x01';
  folded += upper;
  return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Cp1252Upper never changes a length, so unequal sizes can never compare equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Cp1252Upper(a[i]) != Cp1252Upper(b[i])) return false;
  return true;
}

std::string_view Clip(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) {
  // Clip runs first, so trailing NULs go too; leading NULs are kept.
  s = Clip(s);
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

}  // namespace razazo

// Record images and table columns: how each field type is stored (see file_driver.h) and read
// back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/byte_image.h"
#include "platform/driver_internal.h"
#include "platform/encoding.h"

namespace razazo {

namespace driver {

namespace {

// A kCString ends at its first NUL or at f.bytes, whichever comes first; a kString hands its whole
// fixed-width area to Clip.
std::string_view StoredText(const Field& f, const uint8_t* image) {
  const char* p = reinterpret_cast<const char*>(image + f.offset);
  if (f.type == FieldType::kCString) {
    size_t n = 0;
    while (n < static_cast<size_t>(f.bytes) && p[n] != '\0') ++n;
    return std::string_view(p, n);
  }
  return Clip(std::string_view(p, f.bytes));
}

int64_t Pow10(int n) {
  int64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// Packed decimal: the high nibble of the first byte is the sign (0xD for negative), the other
// 2*bytes-1 nibbles are digits, most significant first, and a nibble above 9 reads as 0. Bytes D1
// 23 45 with two decimals give 12345 / 100, so -123.45.
double UnpackToReal(const Field& f, const uint8_t* in) {
  int nibbles = f.bytes * 2;
  int64_t v = 0;
  for (int i = 1; i < nibbles; ++i) {
    uint8_t nib = (i % 2 == 0) ? (in[i / 2] >> 4) : (in[i / 2] & 0x0F);
    v = v * 10 + (nib > 9 ? 0 : nib);
  }
  // Both operands are exact, so the quotient is the double nearest to the decimal.
  double d = static_cast<double>(v) / static_cast<double>(Pow10(f.decimals));
  return (in[0] >> 4) == 0xD ? -d : d;
}

void PackFromReal(const Field& f, double d, uint8_t* out) {
  std::memset(out, 0, f.bytes);
  if (!std::isfinite(d)) return;
  double scaled = std::fabs(d) * static_cast<double>(Pow10(f.decimals));
  int64_t limit = Pow10(f.size) - 1;
  int64_t v = scaled >= static_cast<double>(limit) ? limit : std::llround(scaled);
  int nibbles = f.bytes * 2;
  for (int i = nibbles - 1; i >= 1 && v > 0; --i, v /= 10) {
    uint8_t digit = static_cast<uint8_t>(v % 10);
    if (i % 2 == 0)
      out[i / 2] |= static_cast<uint8_t>(digit << 4);
    else
      out[i / 2] |= digit;
  }
  bool zero = true;
  for (int i = 0; i < f.bytes; ++i) zero = zero && out[i] == 0;
  // The sign nibble is set only when some digit is nonzero, so -0.001 at two decimals stores a
  // plain zero.
  if (d < 0 && !zero) out[0] |= 0xD0;
}

}  // namespace

const char* ColumnType(FieldType t) {
  switch (t) {
    case FieldType::kString:
    case FieldType::kCString:
      return "TEXT NOT NULL DEFAULT ''";
    case FieldType::kReal:
    case FieldType::kSReal:
      return "REAL DEFAULT 0";  // NULL holds a NaN, which SQLite cannot
    case FieldType::kDecimal:
      return "REAL NOT NULL DEFAULT 0";
    default:
      return "INTEGER NOT NULL DEFAULT 0";
  }
}

// Each field adds name:type:size:decimals, so a field renamed, retyped, resized or moved changes
// the text.
std::string LayoutSignature(const RecordLayout& layout) {
  std::string s;
  for (const Field& f : layout.fields()) {
    s += f.name + ":" + FieldTypeName(f.type) + ":" + std::to_string(f.size) + ":" +
         std::to_string(f.decimals) + ";";
  }
  return s;
}

void BindField(sqlite3_stmt* s, int idx, const Field& f, const uint8_t* image, bool upper) {
  const uint8_t* p = image + f.offset;
  switch (f.type) {
    case FieldType::kString:
    case FieldType::kCString: {
      std::string_view t = StoredText(f, image);
      // The key-text form comes from Cp1252KeyText; SQLITE_TRANSIENT makes SQLite copy it, because
      // u ends with this block.
      if (upper) {
        std::string u = Cp1252KeyText(t);
        sqlite3_bind_text(s, idx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(s, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      break;
    }
    case FieldType::kReal:
      sqlite3_bind_double(s, idx, Load<double>(p));
      break;
    case FieldType::kSReal:
      sqlite3_bind_double(s, idx, static_cast<double>(Load<float>(p)));
      break;
    // A DECIMAL column holds the unpacked value as a double.
    case FieldType::kDecimal:
      sqlite3_bind_double(s, idx, UnpackToReal(f, p));
      break;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      sqlite3_bind_int64(s, idx, Load<int32_t>(p));
      break;
    case FieldType::kShort:
      sqlite3_bind_int64(s, idx, Load<int16_t>(p));
      break;
    case FieldType::kByte:
      sqlite3_bind_int64(s, idx, *p);
      break;
    case FieldType::kUShort:
      sqlite3_bind_int64(s, idx, Load<uint16_t>(p));
      break;
  }
}

void DecodeField(sqlite3_stmt* s, int col, const Field& f, uint8_t* image) {
  uint8_t* p = image + f.offset;
  switch (f.type) {
    case FieldType::kString: {
      const unsigned char* t = sqlite3_column_text(s, col);
      int n = std::min(sqlite3_column_bytes(s, col), f.bytes);
      if (t && n > 0)
        std::memcpy(p, t, n);
      else
        n = 0;
      // Text longer than the field is cut at f.bytes and shorter text is padded with spaces, so
      // the image holds no terminator.
      std::memset(p + n, ' ', f.bytes - n);
      break;
    }
    case FieldType::kCString: {
      const unsigned char* t = sqlite3_column_text(s, col);
      // One byte is kept back, so at least one NUL always ends the stored text.
      int n = std::min(sqlite3_column_bytes(s, col), f.bytes - 1);
      if (t && n > 0)
        std::memcpy(p, t, n);
      else
        n = 0;
      std::memset(p + n, 0, f.bytes - n);
      break;
    }
    case FieldType::kReal:
      // A NULL column comes back as NaN, the value that ColumnType's nullable REAL column stands
      // for.
      Store<double>(p, sqlite3_column_type(s, col) == SQLITE_NULL ? std::nan("")
                                                                  : sqlite3_column_double(s, col));
      break;
    case FieldType::kSReal:
      Store<float>(p, sqlite3_column_type(s, col) == SQLITE_NULL
                          ? std::nanf("")
                          : static_cast<float>(sqlite3_column_double(s, col)));
      break;
    case FieldType::kDecimal:
      // A NULL reads as 0.0 here, which packs to zero.
      PackFromReal(f, sqlite3_column_double(s, col), p);
      break;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      // The narrowing casts keep only the low bits of an out-of-range integer.
      Store<int32_t>(p, static_cast<int32_t>(sqlite3_column_int64(s, col)));
      break;
    case FieldType::kShort:
      Store<int16_t>(p, static_cast<int16_t>(sqlite3_column_int64(s, col)));
      break;
    case FieldType::kByte:
      *p = static_cast<uint8_t>(sqlite3_column_int64(s, col));
      break;
    case FieldType::kUShort:
      Store<uint16_t>(p, static_cast<uint16_t>(sqlite3_column_int64(s, col)));
      break;
  }
}

std::string ColumnString(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  if (!t) return {};
  // The length comes from sqlite3_column_bytes, so the text is not cut at an embedded NUL.
  return std::string(reinterpret_cast<const char*>(t),
                     static_cast<size_t>(sqlite3_column_bytes(s, col)));
}

}  // namespace driver

using driver::BindField;
using driver::DecodeField;
using driver::IsText;

int DataFile::Impl::BindRecord(sqlite3_stmt* s, int first, const uint8_t* image) const {
  const auto& fields = layout().fields();
  int idx = first;
  // All fields bind in layout order from first, and the key-text forms of the fields flagged in
  // has_upper follow. With three fields and only the second flagged, first = 1 binds 1 to 3, then
  // 4, and returns 5, the next free index.
  for (const Field& f : fields) BindField(s, idx++, f, image, false);
  for (size_t i = 0; i < fields.size(); ++i)
    if (has_upper[i]) BindField(s, idx++, fields[i], image, true);
  return idx;
}

void DataFile::Impl::BindKeyComponent(sqlite3_stmt* s, int idx, int key, int c,
                                      const uint8_t* image) const {
  const Key& k = layout().keys()[key];
  const Field& f = layout().fields()[k.components[c]];
  // The key's nocase flag applies the key-text form to text fields only.
  BindField(s, idx, f, image, k.nocase && IsText(f.type));
}

// Columns from first are the record number, the version, then each field in layout order.
void DataFile::Impl::Decode(sqlite3_stmt* s, int first, uint8_t* image, int64_t* recno,
                            int64_t* version) const {
  *recno = sqlite3_column_int64(s, first);
  *version = sqlite3_column_int64(s, first + 1);
  int col = first + 2;
  for (const Field& f : layout().fields()) DecodeField(s, col++, f, image);
}

}  // namespace razazo

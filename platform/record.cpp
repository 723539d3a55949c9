/*
 * Derives record layouts from declared fields and keys, and reads and writes one record's byte
 * image through them. The RecordLayout constructor lays the fields back to back in declaration
 * order, summing each ByteWidth into offsets and the image size. Only then does it resolve key
 * component names to field indexes through FieldIndex. The derived constructor reuses another
 * layout's offsets and key indexes under a new prefix. RecordBuffer holds a pointer to its layout,
 * so the layout must outlive it, and converts between Value and bytes per field type; DECIMAL goes
 * through PackDecimal and UnpackDecimal.
 */
#include "platform/record.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/byte_image.h"
#include "platform/encoding.h"

namespace razazo {
namespace {

// Bytes a declared type takes in the image; a DECIMAL of 7 digits takes (7 + 2) / 2 = 4 bytes.
int ByteWidth(const TypeDecl& t) {
  switch (t.type) {
    case FieldType::kString:
    case FieldType::kCString:
      return t.size;
    case FieldType::kDecimal:
      return PackedDecimalBytes(t.size);
    case FieldType::kReal:
      return 8;
    case FieldType::kSReal:
      return 4;
    case FieldType::kLong:
      return 4;
    case FieldType::kShort:
      return 2;
    case FieldType::kByte:
      return 1;
    case FieldType::kUShort:
      return 2;
    case FieldType::kDate:
      return 4;
    case FieldType::kTime:
      return 4;
  }
  return 0;
}

// "KAL:EST" -> "EST" when the prefix is ours; a name without colon stays as it is.
std::string_view StripPrefix(std::string_view name, const std::string& prefix) {
  // A name with another layout's prefix yields an empty view, which the lookups treat as unknown,
  // as they do an empty name.
  auto colon = name.find(':');
  if (colon == std::string_view::npos) return name;
  if (!EqualNoCase(name.substr(0, colon), prefix)) return {};
  return name.substr(colon + 1);
}

// Clamps to T's range instead of wrapping: 70000 into int16_t gives 32767, and -5 into uint8_t
// gives 0.
template <typename T>
T Saturate(int64_t v) {
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

}  // namespace

RecordLayout::RecordLayout(std::string label, std::string prefix,
                           std::initializer_list<FieldDecl> fields,
                           std::initializer_list<KeyDecl> keys)
    : label_(std::move(label)), prefix_(std::move(prefix)) {
  // Example: String(15) then Dec(7, 2) gives offsets 0 and 15 and an image of 19 bytes.
  int offset = 0;
  int number = 1;
  for (const FieldDecl& f : fields) {
    int bytes = ByteWidth(f.type);
    fields_.push_back(Field{f.name, prefix_ + ":" + f.name, f.type.type, f.type.size,
                            f.type.decimals, offset, bytes, number++});
    offset += bytes;
  }
  size_ = offset;
  // Keys come last because FieldIndex searches fields_, which is complete only at this point.
  Finish(keys);
}

RecordLayout::RecordLayout(const RecordLayout& other, std::string label, std::string prefix,
                           std::initializer_list<std::pair<const char*, const char*>> renames)
    : label_(std::move(label)),
      prefix_(std::move(prefix)),
      fields_(other.fields_),
      size_(other.size_) {
  // Renames match names exactly, case included. Offsets, types and order stay, so the copied keys'
  // field indexes remain valid.
  for (Field& f : fields_) {
    for (const auto& [from, to] : renames)
      if (f.name == from) f.name = to;
    f.label = prefix_ + ":" + f.name;
  }
  for (const Key& k : other.keys_) {
    Key copy = k;
    // Keys keep their names; only the label takes the new prefix.
    copy.label = prefix_ + ":" + k.name;
    keys_.push_back(std::move(copy));
  }
}

void RecordLayout::Finish(std::initializer_list<KeyDecl> keys) {
  int number = 1;
  for (const KeyDecl& k : keys) {
    Key key{k.name, prefix_ + ":" + k.name, {}, k.unique, k.primary, k.nocase, number++};
    for (const char* c : k.components) {
      // A component may carry the prefix or not; an unknown one throws, and the layout is not
      // constructed.
      int idx = FieldIndex(c);
      if (idx < 0) throw std::invalid_argument("unknown key component " + std::string(c));
      key.components.push_back(idx);
    }
    keys_.push_back(std::move(key));
  }
}

int RecordLayout::FieldIndex(std::string_view name) const {
  std::string_view bare = StripPrefix(name, prefix_);
  if (bare.empty()) return -1;
  // The first case-insensitive match wins.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (EqualNoCase(fields_[i].name, bare)) return static_cast<int>(i);
  return -1;
}

const Field* RecordLayout::FindField(std::string_view name) const {
  int i = FieldIndex(name);
  return i < 0 ? nullptr : &fields_[i];
}

int RecordLayout::KeyIndex(std::string_view name) const {
  std::string_view bare = StripPrefix(name, prefix_);
  if (bare.empty()) return -1;
  for (size_t i = 0; i < keys_.size(); ++i)
    if (EqualNoCase(keys_[i].name, bare)) return static_cast<int>(i);
  return -1;
}

int PackedDecimalBytes(int digits) { return (digits + 2) / 2; }

bool PackDecimal(const Decimal& value, int digits, int decimals, uint8_t* out) {
  // Example: -12.345 with 5 digits and 2 decimals rounds to -12.35 and strips to the digits
  // "1235". It then fills six nibbles D,0,1,2,3,5, giving the bytes D0 12 35.
  Decimal r = value.RoundToDecimals(decimals);
  // The digits as an integer string, scaled by 10^decimals.
  std::string fixed = r.Abs().ToFixed(decimals);
  std::string all;
  for (char c : fixed)
    if (c != '.') all.push_back(c);
  size_t first = all.find_first_not_of('0');
  // Leading zeros do not count against `digits`; zero becomes an empty string and packs as all
  // zero bytes.
  all = first == std::string::npos ? "" : all.substr(first);
  if (static_cast<int>(all.size()) > digits) return false;
  // An even `digits` leaves one spare nibble: 4 digits take 3 bytes, which hold a sign nibble and
  // 5 digit slots.
  int nibbles = PackedDecimalBytes(digits) * 2;  // sign + digits (+ a leading pad nibble)
  std::vector<uint8_t> n(nibbles, 0);
  // A value that rounds to zero is stored with a positive sign.
  n[0] = (r.Sign() < 0 && !all.empty()) ? 0xD : 0x0;
  // Digits are right aligned in the last nibbles; the ones before them stay zero.
  for (size_t i = 0; i < all.size(); ++i)
    n[nibbles - all.size() + i] = static_cast<uint8_t>(all[i] - '0');
  for (int b = 0; b < nibbles / 2; ++b)
    out[b] = static_cast<uint8_t>((n[2 * b] << 4) | n[2 * b + 1]);
  return true;
}

Decimal UnpackDecimal(const uint8_t* in, int digits, int decimals) {
  // Reads every nibble after the sign, high nibble first, so the pad nibble and leading zeros come
  // along and parse away; nibbles above 9 read as 0.
  int nibbles = PackedDecimalBytes(digits) * 2;
  std::string s;
  for (int i = 1; i < nibbles; ++i) {
    uint8_t nib = (i % 2 == 0) ? (in[i / 2] >> 4) : (in[i / 2] & 0x0F);
    s.push_back(static_cast<char>('0' + (nib > 9 ? 0 : nib)));
  }
  // Example: bytes D0 12 35 with 5 digits and 2 decimals give "01235", then "012.35", and the 0xD
  // sign makes it -12.35.
  if (decimals > 0) s.insert(s.size() - decimals, ".");
  bool negative = (in[0] >> 4) == 0xD;
  auto d = Decimal::Parse(s);
  // A string that does not parse yields a default Decimal.
  Decimal v = d ? *d : Decimal();
  return negative ? -v : v;
}

RecordBuffer::RecordBuffer(const RecordLayout& layout)
    : layout_(&layout), image_(layout.size(), 0) {
  // Clear gives STRING fields blanks, while CSTRING fields stay zero bytes, an empty text.
  Clear();
}

void RecordBuffer::Clear() {
  std::fill(image_.begin(), image_.end(), 0);
  for (const Field& f : layout_->fields()) {
    if (f.type == FieldType::kString) std::memset(image_.data() + f.offset, ' ', f.bytes);
    // Packed zero is all zero bytes; numbers are zero bytes too.
  }
}

Value RecordBuffer::Get(int index) const {
  // at() throws std::out_of_range for an index outside the layout.
  const Field& f = layout_->fields().at(index);
  const uint8_t* p = image_.data() + f.offset;
  switch (f.type) {
    case FieldType::kString:
      return Value::Text(std::string(reinterpret_cast<const char*>(p), f.bytes));
    case FieldType::kCString: {
      // Stops at the first zero byte or, when there is none, at the field's width.
      size_t n = strnlen(reinterpret_cast<const char*>(p), f.bytes);
      return Value::Text(std::string(reinterpret_cast<const char*>(p), n));
    }
    case FieldType::kDecimal:
      return Value::Dec(UnpackDecimal(p, f.size, f.decimals));
    case FieldType::kReal:
      return Value::Real(Load<double>(p));
    case FieldType::kSReal:
      return Value::Real(static_cast<double>(Load<float>(p)));
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      return Value::Long(Load<int32_t>(p));
    case FieldType::kShort:
      return Value::Long(Load<int16_t>(p));
    case FieldType::kByte:
      // The byte reads as unsigned, 0 to 255.
      return Value::Long(*p);
    case FieldType::kUShort:
      return Value::Long(Load<uint16_t>(p));
  }
  return {};
}

bool RecordBuffer::Set(int index, const Value& v) {
  const Field& f = layout_->fields().at(index);
  uint8_t* p = image_.data() + f.offset;
  switch (f.type) {
    case FieldType::kString: {
      std::string s = v.AsText();
      std::memset(p, ' ', f.bytes);
      // Longer texts are cut at the width; shorter ones keep the blanks written just before.
      std::memcpy(p, s.data(), std::min<size_t>(s.size(), f.bytes));
      return true;
    }
    case FieldType::kCString: {
      std::string s = v.AsText();
      std::memset(p, 0, f.bytes);
      // The last byte stays zero, so a 10-byte field holds at most 9 characters.
      std::memcpy(p, s.data(), std::min<size_t>(s.size(), f.bytes - 1));
      return true;
    }
    case FieldType::kDecimal:
      // PackDecimal checks the digit count before it writes any byte, which is what leaves the old
      // bytes in place on failure.
      return PackDecimal(v.AsDecimal(), f.size, f.decimals, p);
    case FieldType::kReal:
      Store<double>(p, v.AsReal());
      return true;
    case FieldType::kSReal:
      Store<float>(p, static_cast<float>(v.AsReal()));
      return true;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      // Out-of-range integers saturate: 300 stored in a BYTE reads back as 255.
      Store<int32_t>(p, Saturate<int32_t>(v.AsLong()));
      return true;
    case FieldType::kShort:
      Store<int16_t>(p, Saturate<int16_t>(v.AsLong()));
      return true;
    case FieldType::kByte:
      *p = Saturate<uint8_t>(v.AsLong());
      return true;
    case FieldType::kUShort:
      Store<uint16_t>(p, Saturate<uint16_t>(v.AsLong()));
      return true;
  }
  return false;
}

int RecordBuffer::Index(std::string_view name) const {
  int i = layout_->FieldIndex(name);
  // The message names the field as it was asked for, along with the layout's label.
  if (i < 0) throw std::out_of_range("no field " + std::string(name) + " in " + layout_->label());
  return i;
}

Value RecordBuffer::Get(std::string_view name) const { return Get(Index(name)); }
bool RecordBuffer::Set(std::string_view name, const Value& v) { return Set(Index(name), v); }

}  // namespace razazo

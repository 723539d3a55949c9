#pragma once
// Record layouts and record buffers. A layout is declared once as data (field names, types and
// sizes in declaration order, keys); offsets and the byte image size are derived from it. A
// buffer holds one record's byte image: STRING as blank-padded Windows-1252 bytes, DECIMAL
// packed, numbers little-endian, without gaps.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace razazo {

// A field's type as declared. For kString/kCString `size` is the byte length; for kDecimal it
// is the number of digits and `decimals` the digits after the point; otherwise unused.
// Declaration helpers, so a layout reads like its table: {"KALKID", decl::String(15)}.
struct TypeDecl {
  FieldType type;
  int size = 0;
  int decimals = 0;
};
namespace decl {
inline TypeDecl String(int n) { return {FieldType::kString, n, 0}; }
inline TypeDecl CString(int n) { return {FieldType::kCString, n, 0}; }
inline TypeDecl Dec(int digits, int decimals) { return {FieldType::kDecimal, digits, decimals}; }
inline TypeDecl Real() { return {FieldType::kReal, 0, 0}; }
inline TypeDecl SReal() { return {FieldType::kSReal, 0, 0}; }
inline TypeDecl Long() { return {FieldType::kLong, 0, 0}; }
inline TypeDecl Short() { return {FieldType::kShort, 0, 0}; }
inline TypeDecl Byte() { return {FieldType::kByte, 0, 0}; }
inline TypeDecl UShort() { return {FieldType::kUShort, 0, 0}; }
inline TypeDecl Date() { return {FieldType::kDate, 0, 0}; }
inline TypeDecl Time() { return {FieldType::kTime, 0, 0}; }
}  // namespace decl

struct FieldDecl {
  const char* name;
  TypeDecl type;
};

// A field of a finished layout.
struct Field {
  std::string name;   // "EST"
  std::string label;  // "KAL:EST"
  FieldType type;
  int size;      // characters (strings) or digits (decimals)
  int decimals;  // decimals of a DECIMAL
  int offset;    // byte offset in the record image
  int bytes;     // byte width in the record image
  int number;    // 1-based position in declaration order
};

struct KeyDecl {
  const char* name;  // "Keyfrid"; the label is prefix + ":" + name
  std::vector<const char*> components;
  bool unique = false;   // refuses duplicate values
  bool primary = false;  // the file's primary key
  bool nocase = true;    // string components compare without regard to case
};

struct Key {
  std::string name;             // "Keyfrid"
  std::string label;            // "KAL:Keyfrid"
  std::vector<int> components;  // 0-based field indexes, in key order
  bool unique;
  bool primary;
  bool nocase;
  int number;  // 1-based position in declaration order
};

class RecordLayout {
 public:
  // REQUIRES: field names unique; key components name declared fields.
  RecordLayout(std::string label, std::string prefix, std::initializer_list<FieldDecl> fields,
               std::initializer_list<KeyDecl> keys);
  // The same fields under another label and prefix, with some fields renamed (kalk -> akalk).
  RecordLayout(const RecordLayout& other, std::string label, std::string prefix,
               std::initializer_list<std::pair<const char*, const char*>> renames);

  const std::string& label() const { return label_; }    // "kalk"
  const std::string& prefix() const { return prefix_; }  // "KAL"
  const std::vector<Field>& fields() const { return fields_; }
  const std::vector<Key>& keys() const { return keys_; }
  int size() const { return size_; }  // bytes of the record image

  // Field index (0-based) by name with or without prefix, case-insensitive; -1 when unknown.
  int FieldIndex(std::string_view name) const;
  const Field* FindField(std::string_view name) const;
  // Key index (0-based) by label ("KAL:Keyfrid") or name ("Keyfrid"), case-insensitive; -1.
  int KeyIndex(std::string_view name) const;

 private:
  void Finish(std::initializer_list<KeyDecl> keys);
  std::string label_;
  std::string prefix_;
  std::vector<Field> fields_;
  std::vector<Key> keys_;
  int size_ = 0;
};

// Packs a decimal into `bytes` bytes holding `digits` digits with `decimals` decimals: the high
// nibble of the first byte is the sign (0 positive, 0xD negative), the rest are BCD digits.
// Returns false (and writes nothing) when the value does not fit; it is rounded half away from
// zero to `decimals` first.
bool PackDecimal(const Decimal& value, int digits, int decimals, uint8_t* out);
Decimal UnpackDecimal(const uint8_t* in, int digits, int decimals);
int PackedDecimalBytes(int digits);  // (digits + 2) / 2

// One record's image in memory, bound to its layout. Cheap to copy (save and restore).
class RecordBuffer {
 public:
  explicit RecordBuffer(const RecordLayout& layout);

  const RecordLayout& layout() const { return *layout_; }
  const std::vector<uint8_t>& bytes() const { return image_; }
  std::vector<uint8_t>& bytes() { return image_; }
  bool operator==(const RecordBuffer& o) const {
    return layout_ == o.layout_ && image_ == o.image_;
  }

  // Texts to blanks, numbers to zero.
  void Clear();

  // Reads a field as a value of its own type: STRING -> Text (blank padded, as stored),
  // CSTRING -> Text up to the terminator, REAL/SREAL -> Real, DECIMAL -> Dec, others -> Long.
  Value Get(int index) const;
  // Assigns with the runtime's conversion to the field's type. Texts are cut or blank padded;
  // SREAL keeps float precision. Returns false only when a DECIMAL does not fit its digits
  // (the field then keeps its old value).
  bool Set(int index, const Value& v);

  // Typed shortcuts.
  double GetReal(int index) const { return Get(index).AsReal(); }
  std::string GetText(int index) const { return Get(index).AsText(); }
  void SetReal(int index, double d) { Set(index, Value::Real(d)); }
  void SetText(int index, std::string_view cp1252) { Set(index, Value::Text(std::string(cp1252))); }

  // By name ("KAL:EST" or "EST"). REQUIRES: the field exists (checked: throws std::out_of_range,
  // a programmer error).
  Value Get(std::string_view name) const;
  bool Set(std::string_view name, const Value& v);
  double GetReal(std::string_view name) const { return Get(name).AsReal(); }
  void SetReal(std::string_view name, double d) { Set(name, Value::Real(d)); }
  std::string GetText(std::string_view name) const { return Get(name).AsText(); }
  void SetText(std::string_view name, std::string_view cp1252) {
    Set(name, Value::Text(std::string(cp1252)));
  }

 private:
  int Index(std::string_view name) const;
  const RecordLayout* layout_;
  std::vector<uint8_t> image_;
};

}  // namespace razazo

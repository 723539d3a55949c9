/*
 * Wraps record fields, variables and custom getter/setter pairs as ValueRefs that carry a target
 * type, size and decimals, and copies, clears and compares whole lists of pairs of them. ConvertTo
 * shapes a value to a target type by cutting text, rounding decimals and clamping integers;
 * ValueRef::Convert uses it. BufferedPairs uses RIGHT's Convert both for each buffer's blank and
 * for saved values. Every ValueRef captures its target by reference, and a list that was never
 * created makes every operation do nothing.
 */
#include "framework/data/field_pairs.h"

#include <limits>
#include <stdexcept>

namespace razazo {
namespace {

// Clamps to the range of T instead of wrapping: Saturate<int16_t>(40000) is 32767 and
// Saturate<uint8_t>(-5) is 0.
template <typename T>
T Saturate(int64_t v) {
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// With size 5, a kString turns "ABCDEFG" into "ABCDE" and a kCString keeps 4 characters, "ABCD".
// Size 0 leaves text uncut. A type not listed in the switch returns the value unchanged.
Value ConvertTo(const Value& v, FieldType type, int size, int decimals) {
  switch (type) {
    case FieldType::kString: {
      std::string s = v.AsText();
      if (size > 0 && static_cast<int>(s.size()) > size) s.resize(size);
      return Value::Text(std::move(s));
    }
    case FieldType::kCString: {
      std::string s = v.AsText();
      if (size > 0 && static_cast<int>(s.size()) > size - 1) s.resize(size > 0 ? size - 1 : 0);
      return Value::Text(std::move(s));
    }
    case FieldType::kDecimal:
      return Value::Dec(v.AsDecimal().RoundToDecimals(decimals));
    case FieldType::kReal:
      return Value::Real(v.AsReal());
    case FieldType::kSReal:
      // Passing through float drops the extra precision a double holds.
      return Value::Real(static_cast<float>(v.AsReal()));
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      // Date and time are clamped to 32 bits, like LONG.
      return Value::Long(Saturate<int32_t>(v.AsLong()));
    case FieldType::kShort:
      return Value::Long(Saturate<int16_t>(v.AsLong()));
    case FieldType::kByte:
      return Value::Long(Saturate<uint8_t>(v.AsLong()));
    case FieldType::kUShort:
      return Value::Long(Saturate<uint16_t>(v.AsLong()));
  }
  return v;
}

}  // namespace

// The record is captured by reference and must outlive the ref. An index outside the layout throws
// from at(). Type, size and decimals are copied from the field's layout.
ValueRef ValueRef::FieldOf(RecordBuffer& record, int index) {
  const Field& f = record.layout().fields().at(static_cast<size_t>(index));
  ValueRef r;
  r.get_ = [&record, index] { return record.Get(index); };
  r.set_ = [&record, index](const Value& v) { record.Set(index, v); };
  r.type_ = f.type;
  r.size_ = f.size;
  r.decimals_ = f.decimals;
  return r;
}

ValueRef ValueRef::FieldOf(RecordBuffer& record, std::string_view name) {
  int index = record.layout().FieldIndex(name);
  // A name the layout does not know throws std::out_of_range instead of giving an unbound ref.
  if (index < 0) throw std::out_of_range("no field " + std::string(name));
  return FieldOf(record, index);
}

ValueRef ValueRef::Of(std::string& text) {
  return Custom([&text] { return Value::Text(text); },
                [&text](const Value& v) { text = v.AsText(); }, FieldType::kString);
}

ValueRef ValueRef::Of(double& real) {
  return Custom([&real] { return Value::Real(real); },
                [&real](const Value& v) { real = v.AsReal(); }, FieldType::kReal);
}

ValueRef ValueRef::Of(int64_t& number) {
  return Custom([&number] { return Value::Long(number); },
                [&number](const Value& v) { number = v.AsLong(); }, FieldType::kLong);
}

// Assigning a value beyond 32 bits clamps it, so 5000000000 stores 2147483647; the int64_t form
// stores AsLong unchanged.
ValueRef ValueRef::Of(int32_t& number) {
  return Custom([&number] { return Value::Long(number); },
                [&number](const Value& v) { number = Saturate<int32_t>(v.AsLong()); },
                FieldType::kLong);
}

// Decimals -1 is the marker Convert checks for.
ValueRef ValueRef::Of(Decimal& number) {
  return Custom([&number] { return Value::Dec(number); },
                [&number](const Value& v) { number = v.AsDecimal(); }, FieldType::kDecimal, 0, -1);
}

ValueRef ValueRef::Custom(std::function<Value()> get, std::function<void(const Value&)> set,
                          FieldType type, int size, int decimals) {
  ValueRef r;
  r.get_ = std::move(get);
  r.set_ = std::move(set);
  r.type_ = type;
  r.size_ = size;
  r.decimals_ = decimals;
  return r;
}

// Text types get an empty text; every other type gets a Long 0 passed through its setter.
void ValueRef::Clear() const {
  if (type_ == FieldType::kString || type_ == FieldType::kCString) {
    set_(Value::Text(""));
  } else {
    set_(Value::Long(0));
  }
}

Value ValueRef::Convert(const Value& v) const {
  // A decimal variable keeps every digit (decimals_ < 0); a DECIMAL field rounds to its own.
  if (type_ == FieldType::kDecimal && decimals_ < 0) return Value::Dec(v.AsDecimal());
  return ConvertTo(v, type_, size_, decimals_);
}

// ---- FieldPairs ----

void FieldPairs::InitPairs() { LIST = std::make_unique<std::vector<Pair>>(); }

void FieldPairs::ReleasePairs() { LIST.reset(); }

// Creates the list on the first append, so pairs can be added without calling InitPairs.
void FieldPairs::AppendPair(ValueRef left, ValueRef right) {
  if (!LIST) InitPairs();
  LIST->push_back(Pair{std::move(left), std::move(right)});
}

// Pairs are handled in append order; each RIGHT converts through its own setter.
void FieldPairs::RightFromLeft() {
  if (LIST)
    for (Pair& p : *LIST) p.RIGHT.Set(p.LEFT.Get());
}

void FieldPairs::LeftFromRight() {
  if (LIST)
    for (Pair& p : *LIST) p.LEFT.Set(p.RIGHT.Get());
}

void FieldPairs::BlankLeft() {
  if (LIST)
    for (Pair& p : *LIST) p.LEFT.Clear();
}

void FieldPairs::BlankRight() {
  if (LIST)
    for (Pair& p : *LIST) p.RIGHT.Clear();
}

// A nonzero Compare result counts as a difference; a list never created counts as equal.
uint8_t FieldPairs::LeftEqualsRight() const {
  if (LIST)
    for (const Pair& p : *LIST)
      if (Compare(p.LEFT.Get(), p.RIGHT.Get()) != 0) return 0;
  return 1;
}

// ---- BufferedPairs ----

void BufferedPairs::InitPairs() { LIST = std::make_unique<std::vector<Entry>>(); }

void BufferedPairs::ReleasePairs() { LIST.reset(); }

// The blank has RIGHT's type: empty text for text types, otherwise zero converted by RIGHT, so a
// DECIMAL RIGHT gets a zero rounded to its decimals.
void BufferedPairs::AppendPair(ValueRef left, ValueRef right) {
  if (!LIST) InitPairs();
  Value blank = right.type() == FieldType::kString || right.type() == FieldType::kCString
                    ? Value::Text("")
                    : right.Convert(Value::Long(0));
  LIST->push_back(Entry{std::move(left), std::move(right), std::move(blank)});
}

void BufferedPairs::RightFromLeft() {
  if (LIST)
    for (Entry& e : *LIST) e.RIGHT.Set(e.LEFT.Get());
}

void BufferedPairs::LeftFromRight() {
  if (LIST)
    for (Entry& e : *LIST) e.LEFT.Set(e.RIGHT.Get());
}

void BufferedPairs::BlankLeft() {
  if (LIST)
    for (Entry& e : *LIST) e.LEFT.Clear();
}

void BufferedPairs::BlankRight() {
  if (LIST)
    for (Entry& e : *LIST) e.RIGHT.Clear();
}

uint8_t BufferedPairs::LeftEqualsRight() const {
  if (LIST)
    for (const Entry& e : *LIST)
      if (Compare(e.LEFT.Get(), e.RIGHT.Get()) != 0) return 0;
  return 1;
}

// The value from LEFT is stored in RIGHT's form, so a 7-character LEFT saved against a size-5
// string RIGHT keeps 5 characters.
void BufferedPairs::SaveLeft() {
  if (LIST)
    for (Entry& e : *LIST) e.BUFFER = e.RIGHT.Convert(e.LEFT.Get());
}

void BufferedPairs::SaveRight() {
  if (LIST)
    for (Entry& e : *LIST) e.BUFFER = e.RIGHT.Convert(e.RIGHT.Get());
}

// LEFT receives the buffer in RIGHT's form, converted again by LEFT's own setter.
void BufferedPairs::RestoreLeft() {
  if (LIST)
    for (Entry& e : *LIST) e.LEFT.Set(e.BUFFER);
}

void BufferedPairs::RestoreRight() {
  if (LIST)
    for (Entry& e : *LIST) e.RIGHT.Set(e.BUFFER);
}

// Compares the current LEFT with the saved buffer; 1 when the list is empty or was never created.
uint8_t BufferedPairs::LeftEqualsSaved() const {
  if (LIST)
    for (const Entry& e : *LIST)
      if (Compare(e.LEFT.Get(), e.BUFFER) != 0) return 0;
  return 1;
}

uint8_t BufferedPairs::RightEqualsSaved() const {
  if (LIST)
    for (const Entry& e : *LIST)
      if (Compare(e.RIGHT.Get(), e.BUFFER) != 0) return 0;
  return 1;
}

}  // namespace razazo

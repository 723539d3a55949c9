#pragma once
// Field pairs bind two values of possibly different types (record fields, variables, columns of
// a list row) so that a whole list of them can be copied, cleared or compared in one call.
// Assignment converts as the runtime's assignment does; equality is the runtime's comparison.
// A list owns its pairs; the values the pairs refer to belong to someone else and must outlive
// the list (or the list must be released first).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record.h"
#include "platform/value.h"

namespace razazo {

// A reference to a runtime value: read it, assign it with conversion to its own type, clear it.
class ValueRef {
 public:
  // A field of a record buffer, by 0-based index or by name ("KAL:EST" or "EST").
  // REQUIRES: the field exists.
  static ValueRef FieldOf(RecordBuffer& record, int index);
  static ValueRef FieldOf(RecordBuffer& record, std::string_view name);
  // Variables. A text variable holds Windows-1252 bytes and takes any length.
  static ValueRef Of(std::string& text);
  static ValueRef Of(double& real);
  static ValueRef Of(int64_t& number);
  static ValueRef Of(int32_t& number);
  static ValueRef Of(Decimal& number);
  // Anything else (a column of a list row): how to read it, how to write it, and the type a
  // value takes when assigned to it (size: characters of a text, decimals of a DECIMAL).
  static ValueRef Custom(std::function<Value()> get, std::function<void(const Value&)> set,
                         FieldType type, int size = 0, int decimals = 0);

  Value Get() const { return get_(); }
  void Set(const Value& v) const { set_(v); }
  // Zero or blank by type.
  void Clear() const;
  // The value as it would read after an assignment to this target (type, length, precision).
  Value Convert(const Value& v) const;
  FieldType type() const { return type_; }

 private:
  std::function<Value()> get_;
  std::function<void(const Value&)> set_;
  FieldType type_ = FieldType::kString;
  int size_ = 0;  // 0 = any length
  int decimals_ = 0;
};

// A list of pairs (LEFT, RIGHT).
class FieldPairs {
 public:
  struct Pair {
    ValueRef LEFT;
    ValueRef RIGHT;
  };
  FieldPairs() = default;
  virtual ~FieldPairs() = default;
  FieldPairs(const FieldPairs&) = delete;
  FieldPairs& operator=(const FieldPairs&) = delete;

  // Releases an existing list and starts an empty one.
  void InitPairs();
  // Drops every pair; safe on a list that was never initialised.
  void ReleasePairs();
  virtual void AppendPair(ValueRef left, ValueRef right);

  void RightFromLeft();  // every RIGHT = LEFT
  void LeftFromRight();  // every LEFT = RIGHT
  void BlankLeft();
  void BlankRight();
  // 1 when every LEFT equals its RIGHT (an empty list is equal); stops at the first difference.
  uint8_t LeftEqualsRight() const;

  size_t size() const { return LIST ? LIST->size() : 0; }

 protected:
  std::unique_ptr<std::vector<Pair>> LIST;
};

// A pair list in which each entry also owns a BUFFER of the type of its RIGHT, cleared when the
// pair is added: for range limits and for saving and comparing record fields.
class BufferedPairs {
 public:
  struct Entry {
    ValueRef LEFT;
    ValueRef RIGHT;
    Value BUFFER;
  };
  BufferedPairs() = default;
  virtual ~BufferedPairs() = default;
  BufferedPairs(const BufferedPairs&) = delete;
  BufferedPairs& operator=(const BufferedPairs&) = delete;

  void InitPairs();
  void ReleasePairs();
  virtual void AppendPair(ValueRef left, ValueRef right);

  void RightFromLeft();
  void LeftFromRight();
  void BlankLeft();
  void BlankRight();
  uint8_t LeftEqualsRight() const;

  void SaveLeft();      // BUFFER = LEFT
  void SaveRight();     // BUFFER = RIGHT
  void RestoreLeft();   // LEFT = BUFFER
  void RestoreRight();  // RIGHT = BUFFER
  uint8_t LeftEqualsSaved() const;
  uint8_t RightEqualsSaved() const;

  size_t size() const { return LIST ? LIST->size() : 0; }

 protected:
  std::unique_ptr<std::vector<Entry>> LIST;
};

}  // namespace razazo

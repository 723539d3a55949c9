#pragma once
// Scroll steps map between the position of a list's scroll thumb (a percentile, 1 to 100) and a
// value of the sort order's free key element: dragging the thumb positions the list by key value
// instead of by row count, and the thumb shows where the selected record lies in the key's range.
// A browse list (framework/window/browse_list.h) refers to one step per sort order
// (SortOrder::THUMB); the window procedure owns the steps and must keep them alive as long as
// the list.
//
// Texts are Windows-1252 bytes. Without StepCaseSensitive a step compares texts folded exactly
// as a case-insensitive key of the data files is ordered (KeyCaseText), so a percentile follows
// the list's own order, umlauts included.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace razazo {

// Flags of a step (CONTROLS).
enum StepFlag : uint8_t {
  StepLetters = 1,
  StepPunctuation = 2,
  StepDigits = 4,
  StepCaseSensitive = 8,  // without it values are upper-cased before comparing
  StepDescending = 16,    // the key runs from high to low
};

// Lookup modes of a string step (LOOKUPMODE).
enum StepMode : uint8_t {
  StepNameTable = 1,      // fixed table of 100 three-letter name beginnings
  StepAlphabetTable = 2,  // fixed table of 100 two-letter alphabet steps
  StepRuntimeTable = 3,   // built by SetRange from the key's actual low and high values
};

// The text a case-insensitive key compares: the driver orders such keys as a German dictionary
// does (platform/encoding.h Cp1252Fold: "ä" and "Ä" with "A", "ß" as "SS"). Locators and steps
// compare through this one function so they agree with the list's order.
std::string KeyCaseText(std::string_view cp1252);
// Character classes of the code page: a letter (the runtime's IsAlpha) and a letter that a
// case-insensitive key can hold (upper case, or a letter without an upper-case form such as
// "ß"; the runtime's IsUpper for the purpose of a key).
bool IsKeyLetter(unsigned char c);
bool IsKeyUpper(unsigned char c);

// The base step: no range, the thumb always in the middle.
class ScrollStep {
 public:
  ScrollStep() = default;
  explicit ScrollStep(uint8_t flags) : CONTROLS(flags) {}
  virtual ~ScrollStep() = default;
  ScrollStep(const ScrollStep&) = delete;
  ScrollStep& operator=(const ScrollStep&) = delete;

  // Virtual operations, in slot order.
  // The percentile (1..100) at which `value` lies; never 0.
  virtual uint8_t PercentileOf(const Value& value);
  // A value of the free element for a thumb at `percentile` (1..100), as text.
  virtual std::string ValueAt(uint8_t percentile);
  // Frees what the step allocated; it may be set up again afterwards.
  virtual void ReleaseStep() {}
  // The key's first and last value, which a list gives when WantsRange answers 1.
  virtual void SetRange(const Value& /*low*/, const Value& /*high*/) {}
  virtual uint8_t WantsRange() { return 1; }

  uint8_t CONTROLS = 0;
};

// A step over a numeric key: linear between the key's low and high value.
class RealStep : public ScrollStep {
 public:
  using ScrollStep::ScrollStep;
  uint8_t PercentileOf(const Value& value) override;
  std::string ValueAt(uint8_t percentile) override;
  void SetRange(const Value& low, const Value& high) override;

  double LOW = 0;
  double HIGH = 0;
};

// A step over a text key: a table of 100 key beginnings, entry i standing for percentile i + 1.
class StringStep : public ScrollStep {
 public:
  static constexpr int kEntries = 100;
  static constexpr size_t kRootSize = 39;   // characters of ROOT
  static constexpr size_t kValueSize = 80;  // characters of a range value taken

  StringStep() = default;
  // InitStringStep in one go.
  StringStep(uint8_t flags, uint8_t mode) { InitStringStep(flags, mode); }

  // Sets the flags and the mode: modes 1 and 2 use their fixed tables; mode 3 builds SORTCHARS
  // and waits for SetRange (until then every entry is blank).
  void InitStringStep(uint8_t flags, uint8_t mode);

  uint8_t PercentileOf(const Value& value) override;
  std::string ValueAt(uint8_t percentile) override;
  void ReleaseStep() override;
  // Mode 3 only: builds the table between the two values (see the .cpp for the steps).
  void SetRange(const Value& low, const Value& high) override;
  uint8_t WantsRange() override { return LOOKUPMODE == StepRuntimeTable ? 1 : 0; }

  // Mode 3 arithmetic: 4 characters as a number in base SORTCHARS.size() (first character most
  // significant; a character not in SORTCHARS counts 0) and back.
  int64_t KeyToNumber(std::string_view key) const;
  std::string NumberToKey(int64_t number) const;
  // Table entry i (0..99), TESTLEN characters.
  std::string Entry(int i) const;

  uint8_t LOOKUPMODE = 0;
  std::string_view REF;   // the step table: a fixed table, or the one built by SetRange
  std::string ROOT;       // common beginning of the low and high value (mode 3)
  std::string SORTCHARS;  // the characters a key can hold, in code order (mode 3)
  uint8_t TESTLEN = 0;    // characters per table entry

 private:
  std::string Comparable(std::string_view text) const;
  std::unique_ptr<std::string> built_;  // mode 3 table
};

// The fixed tables of modes 1 and 2 (for tests and for anyone who wants to show them).
std::string_view NameStepTable();
std::string_view AlphabetStepTable();

}  // namespace razazo

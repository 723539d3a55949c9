#pragma once
// Filter and order expressions of views, in the runtime's expression syntax over bound field
// names: "TEX:txtkat = 'Einleitung'", "UPPER(AKA:AUFID) = UPPER('AI1234')",
// "AUF:MWST >= 16 AND NOT (AUF:ANGE = 'JA' OR AUF:LIEF = 'JA')".
//
// The language: bound field names (prefix ':' name, case-insensitive), texts in single quotes
// with a quote inside written twice, numbers ("12", "-3.5"), the comparisons = <> < > <= >=,
// AND, OR, NOT (case-insensitive), parentheses and UPPER(...). An expression that is not a
// comparison or a logical operation is true when its value is not zero or blank.
//
// An expression is parsed once against the records bound at that time; it evaluates with the
// runtime's comparison rules (Compare in platform/value.h) against the live buffers, and it can
// be translated to an SQL condition whose values travel as bound parameters, so a view can let
// SQLite narrow its reads.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record.h"
#include "platform/value.h"

namespace razazo {

// The records whose field names expressions may use (the runtime's BIND). Refers to the
// buffers; the caller keeps them alive while expressions parsed against them are in use.
class FieldBindings {
 public:
  // Binds every field of the record under its label ("AKA:AUFID"). Binding the same buffer
  // twice has no effect. Returns the record's number in these bindings.
  int Bind(RecordBuffer& record);

  struct Ref {
    int record;  // number in these bindings
    int field;   // 0-based field index in the record's layout
  };
  // Resolves "AKA:aufid" (prefix and name case-insensitive). A name without prefix resolves
  // when exactly one bound record has such a field.
  std::optional<Ref> Find(std::string_view name) const;

  int size() const { return static_cast<int>(records_.size()); }
  RecordBuffer& record(int i) const { return *records_[i]; }
  const Field& field(Ref r) const { return records_[r.record]->layout().fields()[r.field]; }

 private:
  std::vector<RecordBuffer*> records_;
};

// A condition translated for SQLite: `where` uses "?" placeholders bound in order from
// `params` (texts as Windows-1252 bytes, numbers as numbers). Values never enter the SQL text.
struct SqlCondition {
  std::string where;          // empty: nothing could be translated, every row qualifies
  std::vector<Value> params;  // one per "?" in `where`, in order
  // True when `where` alone selects exactly the rows the expression accepts. When false the
  // rows it selects are a superset and each one must still be checked with Evaluate.
  bool exact = true;
};

// How a bound field is stored in SQL, as the view tells the translator.
struct SqlColumn {
  std::string column;  // SQL expression naming the stored value, e.g. "t"."AUFID"
  // SQL giving the value upper-cased the way Cp1252Upper does; empty when SQL cannot.
  std::string upper_column;
  // Companion column holding Cp1252KeyText of the value, when the file keeps one
  // (case-insensitive key components); empty when none. Equal key texts mean equal upper-cased
  // texts, so an indexed equality on UPPER(field) can use it; its order is the German one, so
  // ranges cannot.
  std::string key_column;
  // Texts are stored without trailing blanks, so blank-padded equality is plain equality.
  bool clipped_text = true;
};
// nullopt: the field has no column usable in SQL (conditions on it are checked in memory).
using SqlColumnNamer = std::function<std::optional<SqlColumn>(FieldBindings::Ref)>;

class ViewExpression {
 public:
  ~ViewExpression();
  ViewExpression(ViewExpression&&) noexcept;
  ViewExpression& operator=(ViewExpression&&) noexcept;

  // Parses `text` against the bound names. On failure returns nullptr and, when given, sets
  // *error to a short English reason ("unknown name AKA:XYZ", "missing )" ...).
  static std::unique_ptr<ViewExpression> Parse(std::string_view text, const FieldBindings& names,
                                               std::string* error = nullptr);

  // Evaluates against the current contents of the bound records.
  bool Evaluate() const;
  Value Result() const;  // the expression's value (1 or 0 for conditions)

  // Translates as much as SQLite can decide exactly; see SqlCondition.
  SqlCondition ToSql(const SqlColumnNamer& namer) const;

  // When the whole expression is a bound field, or UPPER of one (an order component):
  // that field, and whether it is upper-cased.
  std::optional<FieldBindings::Ref> SingleField(bool* upper = nullptr) const;

  struct Node;

 private:
  ViewExpression(std::unique_ptr<Node> root, const FieldBindings* names);
  std::unique_ptr<Node> root_;
  const FieldBindings* names_;
};

// One component of an order text: "AKA:AUFID", "-UPPER(AUF:KUND1)".
struct OrderComponent {
  FieldBindings::Ref field;
  bool upper = false;
  bool descending = false;
};
// Parses an order text: components joined by ",", each a bound field or UPPER of one, with
// "-" in front for descending. An empty text is an empty order (record order). nullopt and
// *error when a component is not a bound field.
std::optional<std::vector<OrderComponent>> ParseOrder(std::string_view text,
                                                      const FieldBindings& names,
                                                      std::string* error = nullptr);

// Writes a text as the runtime's text literal: 'it''s'.
std::string QuoteText(std::string_view cp1252);

}  // namespace razazo

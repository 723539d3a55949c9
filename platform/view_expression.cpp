/*
 * Parses filter and order texts into a tree of Nodes, evaluates that tree against the live bound
 * record buffers, and translates it into an SQLite WHERE condition with bound parameters. The
 * Parser resolves every name through FieldBindings while parsing, so each field Node holds a fixed
 * record and field number. Eval and Translator then walk the same tree: Eval reads the buffers
 * each time it is called, and Translator asks the view's SqlColumnNamer how each field is stored.
 * Where part of a condition cannot be expressed in SQL, the Translator drops it and marks the
 * result inexact, so that each selected row is checked again in memory. ParseOrder reuses Parse
 * for each comma-separated component and keeps only those that are a bare field or UPPER of one.
 */
#include "platform/view_expression.h"

#include <cctype>
#include <utility>

#include "platform/encoding.h"

namespace razazo {

namespace {

// Only these two types count as texts: they decide whether a column compares as text in SQL and
// whether UPPER(field) can be translated.
bool IsTextType(FieldType t) { return t == FieldType::kString || t == FieldType::kCString; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bindings

int FieldBindings::Bind(RecordBuffer& record) {
  // Buffers are matched by address, so binding one twice returns its first number; a number is the
  // buffer's position and stays valid because nothing is ever removed.
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i] == &record) return static_cast<int>(i);
  records_.push_back(&record);
  return static_cast<int>(records_.size()) - 1;
}

std::optional<FieldBindings::Ref> FieldBindings::Find(std::string_view name) const {
  // Any ':' marks the name as prefixed; the layout's FieldIndex does the matching itself.
  bool prefixed = name.find(':') != std::string_view::npos;
  std::optional<Ref> found;
  for (size_t r = 0; r < records_.size(); ++r) {
    int f = records_[r]->layout().FieldIndex(name);
    if (f < 0) continue;
    // A prefixed name takes the first bound record whose layout knows it, with no check for
    // ambiguity.
    if (prefixed) return Ref{static_cast<int>(r), f};
    // A second record with the same unprefixed name makes it ambiguous; the Parser then reports it
    // as an unknown name.
    if (found) return std::nullopt;  // ambiguous without its prefix
    found = Ref{static_cast<int>(r), f};
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Syntax tree

enum class NodeKind { kLiteral, kField, kUpper, kNegate, kCompare, kAnd, kOr, kNot };
enum class CompareOp { kEq, kNe, kLt, kGt, kLe, kGe };

// One shape serves every kind: literal is used by kLiteral, field by kField, op by kCompare; left
// is the operand of kUpper, kNegate and kNot, and left and right are both used by kCompare, kAnd
// and kOr.
struct ViewExpression::Node {
  NodeKind kind;
  Value literal;
  FieldBindings::Ref field{0, 0};
  CompareOp op = CompareOp::kEq;
  std::unique_ptr<Node> left, right;
};

using Node = ViewExpression::Node;

namespace {

std::unique_ptr<Node> MakeNode(NodeKind kind) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  return n;
}

// Each operator carries its own spaces, so callers join column, operator and "?" without adding
// any.
const char* OpSql(CompareOp op) {
  switch (op) {
    case CompareOp::kEq:
      return " = ";
    case CompareOp::kNe:
      return " <> ";
    case CompareOp::kLt:
      return " < ";
    case CompareOp::kGt:
      return " > ";
    case CompareOp::kLe:
      return " <= ";
    case CompareOp::kGe:
      return " >= ";
  }
  return " = ";
}

// `c` is the sign of Compare's result; for example kLe with c = -1 holds, and kGt with c = 0 does
// not.
bool Holds(CompareOp op, int c) {
  switch (op) {
    case CompareOp::kEq:
      return c == 0;
    case CompareOp::kNe:
      return c != 0;
    case CompareOp::kLt:
      return c < 0;
    case CompareOp::kGt:
      return c > 0;
    case CompareOp::kLe:
      return c <= 0;
    case CompareOp::kGe:
      return c >= 0;
  }
  return false;
}

// Swaps the sides of a comparison: a < b  <=>  b > a.
CompareOp Mirror(CompareOp op) {
  // = and <> read the same from either side, so the default passes them through unchanged.
  switch (op) {
    case CompareOp::kLt:
      return CompareOp::kGt;
    case CompareOp::kGt:
      return CompareOp::kLt;
    case CompareOp::kLe:
      return CompareOp::kGe;
    case CompareOp::kGe:
      return CompareOp::kLe;
    default:
      return op;
  }
}

// ---------------------------------------------------------------------------------------------
// Tokens and parser

enum class Tok {
  kEnd,
  kName,
  kText,
  kNumber,
  kOp,
  kLParen,
  kRParen,
  kAnd,
  kOr,
  kNot,
  kUpper,
  kMinus,
  kBad
};

struct Token {
  Tok kind = Tok::kEnd;
  // For kBad the text is the error message that ParseOperand reports.
  std::string text;  // name, text contents, number spelling or operator
};

// Recursive descent with one token of lookahead. Precedence rises from OR through AND, NOT and
// comparison to operands. The constructor reads the first token, so tok_ always holds the current,
// not yet consumed token.
class Parser {
 public:
  Parser(std::string_view src, const FieldBindings& names) : src_(src), names_(names) { Advance(); }

  std::unique_ptr<Node> ParseAll(std::string* error) {
    auto n = ParseOr();
    // Tokens left after a complete expression are an error; for example "A = 1 B" gives
    // "unexpected B".
    if (n && tok_.kind != Tok::kEnd) Fail("unexpected " + Describe(tok_));
    // Any recorded error discards the tree, even when the top-level parse returned a node.
    if (!error_.empty()) {
      if (error) *error = error_;
      return nullptr;
    }
    return n;
  }

 private:
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::kEnd:
        return "end of text";
      case Tok::kText:
        return "'" + t.text + "'";
      default:
        return t.text;
    }
  }

  void Fail(std::string why) {
    // Only the first reason is kept, so the outer levels that fail after an inner failure do not
    // overwrite its more precise message.
    if (error_.empty()) error_ = std::move(why);
  }

  void Advance() {
    while (pos_ < src_.size() &&
           (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
      ++pos_;
    tok_ = Token{};
    // At the end of the text the token stays kEnd with empty text.
    if (pos_ >= src_.size()) return;
    char c = src_[pos_];
    auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (c == '\'') {
      std::string text;
      ++pos_;
      for (;;) {
        if (pos_ >= src_.size()) {
          tok_.kind = Tok::kBad;
          tok_.text = "text without closing quote";
          return;
        }
        // Inside quotes a doubled quote stands for one quote, so 'a''b' yields the text a'b; a
        // text without its closing quote becomes a kBad token.
        if (src_[pos_] == '\'') {
          if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
            text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        text += src_[pos_++];
      }
      tok_.kind = Tok::kText;
      tok_.text = std::move(text);
      return;
    }
    // A number starts with a digit, or with '.' followed by a digit. It has no sign or exponent;
    // '-' is a token of its own. For example ".5" and "12." are both numbers.
    if (is_digit(c) || (c == '.' && pos_ + 1 < src_.size() && is_digit(src_[pos_ + 1]))) {
      size_t start = pos_;
      while (pos_ < src_.size() && is_digit(src_[pos_])) ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '.') {
        ++pos_;
        while (pos_ < src_.size() && is_digit(src_[pos_])) ++pos_;
      }
      tok_.kind = Tok::kNumber;
      tok_.text = std::string(src_.substr(start, pos_ - start));
      return;
    }
    auto is_name_start = [](char ch) {
      return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_';
    };
    if (is_name_start(c)) {
      size_t start = pos_;
      // ':' counts as a name character, so "AKA:AUFID" is one token. Keywords are recognised only
      // as whole tokens, so "ANDX" stays a name.
      while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) ||
                                    src_[pos_] == '_' || src_[pos_] == ':'))
        ++pos_;
      tok_.text = std::string(src_.substr(start, pos_ - start));
      tok_.kind = Tok::kName;
      if (EqualNoCase(tok_.text, "AND"))
        tok_.kind = Tok::kAnd;
      else if (EqualNoCase(tok_.text, "OR"))
        tok_.kind = Tok::kOr;
      else if (EqualNoCase(tok_.text, "NOT"))
        tok_.kind = Tok::kNot;
      else if (EqualNoCase(tok_.text, "UPPER"))
        tok_.kind = Tok::kUpper;
      return;
    }
    ++pos_;
    tok_.text = std::string(1, c);
    switch (c) {
      case '(':
        tok_.kind = Tok::kLParen;
        return;
      case ')':
        tok_.kind = Tok::kRParen;
        return;
      case '-':
        tok_.kind = Tok::kMinus;
        return;
      case '=':
        tok_.kind = Tok::kOp;
        return;
      case '<':
      case '>':
        tok_.kind = Tok::kOp;
        // Only "<=", ">=" and "<>" combine; "=<" lexes as "=" then "<", and any other character
        // such as '!' becomes a kBad token.
        if (pos_ < src_.size() && (src_[pos_] == '=' || (c == '<' && src_[pos_] == '>')))
          tok_.text += src_[pos_++];
        return;
      default:
        tok_.kind = Tok::kBad;
        tok_.text = "unexpected character " + tok_.text;
        return;
    }
  }

  std::unique_ptr<Node> ParseOr() {
    auto left = ParseAnd();
    // Left-associative: "a OR b OR c" builds (a OR b) OR c. A null right side has already recorded
    // its error.
    while (left && tok_.kind == Tok::kOr) {
      Advance();
      auto n = MakeNode(NodeKind::kOr);
      n->left = std::move(left);
      n->right = ParseAnd();
      if (!n->right) return nullptr;
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<Node> ParseAnd() {
    auto left = ParseNot();
    while (left && tok_.kind == Tok::kAnd) {
      Advance();
      auto n = MakeNode(NodeKind::kAnd);
      n->left = std::move(left);
      n->right = ParseNot();
      if (!n->right) return nullptr;
      left = std::move(n);
    }
    return left;
  }

  std::unique_ptr<Node> ParseNot() {
    // NOT applies to the next NOT or comparison only, so "NOT a AND b" is (NOT a) AND b, and "NOT
    // NOT a" nests.
    if (tok_.kind == Tok::kNot) {
      Advance();
      auto n = MakeNode(NodeKind::kNot);
      n->left = ParseNot();
      if (!n->left) return nullptr;
      return n;
    }
    return ParseComparison();
  }

  std::unique_ptr<Node> ParseComparison() {
    auto left = ParseOperand();
    if (!left || tok_.kind != Tok::kOp) return left;
    auto n = MakeNode(NodeKind::kCompare);
    // `op` refers to tok_.text, so it must be read before the Advance below replaces the token.
    const std::string& op = tok_.text;
    n->op = op == "="    ? CompareOp::kEq
            : op == "<>" ? CompareOp::kNe
            : op == "<"  ? CompareOp::kLt
            : op == ">"  ? CompareOp::kGt
            : op == "<=" ? CompareOp::kLe
                         : CompareOp::kGe;
    Advance();
    n->left = std::move(left);
    n->right = ParseOperand();
    if (!n->right) return nullptr;
    // A second operator right after the right operand means a chained comparison such as "a < b <
    // c", which is rejected.
    if (tok_.kind == Tok::kOp) {
      Fail("comparison of a comparison");
      return nullptr;
    }
    return n;
  }

  std::unique_ptr<Node> ParseOperand() {
    // Copied because Advance overwrites tok_ before the token's text is used.
    Token t = tok_;
    switch (t.kind) {
      case Tok::kText: {
        Advance();
        auto n = MakeNode(NodeKind::kLiteral);
        n->literal = Value::Text(t.text);
        return n;
      }
      case Tok::kNumber: {
        Advance();
        auto n = MakeNode(NodeKind::kLiteral);
        // Up to 18 digits always fit in int64, so such integers become Long; longer ones, or those
        // with a '.', go through Decimal, and a spelling Decimal cannot parse becomes Decimal().
        if (t.text.find('.') == std::string::npos && t.text.size() <= 18)
          n->literal = Value::Long(std::stoll(t.text));
        else
          n->literal = Value::Dec(Decimal::Parse(t.text).value_or(Decimal()));
        return n;
      }
      case Tok::kMinus: {
        Advance();
        auto inner = ParseOperand();
        if (!inner) return nullptr;
        // A minus before a numeric literal is folded into it, so "-3.5" is the literal -3.5;
        // before anything else it becomes a kNegate node.
        if (inner->kind == NodeKind::kLiteral && inner->literal.IsNumber()) {
          inner->literal = inner->literal.IsLong() ? Value::Long(-inner->literal.AsLong())
                                                   : Value::Dec(-inner->literal.AsDecimal());
          return inner;
        }
        auto n = MakeNode(NodeKind::kNegate);
        n->left = std::move(inner);
        return n;
      }
      case Tok::kName: {
        // Names are resolved once, here; later changes to the bindings do not re-resolve them.
        auto ref = names_.Find(t.text);
        if (!ref) {
          Fail("unknown name " + t.text);
          return nullptr;
        }
        Advance();
        auto n = MakeNode(NodeKind::kField);
        n->field = *ref;
        return n;
      }
      case Tok::kUpper: {
        Advance();
        if (tok_.kind != Tok::kLParen) {
          Fail("missing ( after UPPER");
          return nullptr;
        }
        Advance();
        auto n = MakeNode(NodeKind::kUpper);
        // The argument may be any expression; Translator handles only a literal or a text field
        // inside UPPER, and everything else is checked in memory.
        n->left = ParseOr();
        if (!n->left) return nullptr;
        if (tok_.kind != Tok::kRParen) {
          Fail("missing )");
          return nullptr;
        }
        Advance();
        return n;
      }
      case Tok::kLParen: {
        Advance();
        auto n = ParseOr();
        if (!n) return nullptr;
        if (tok_.kind != Tok::kRParen) {
          Fail("missing )");
          return nullptr;
        }
        Advance();
        return n;
      }
      case Tok::kBad:
        Fail(t.text);
        return nullptr;
      default:
        Fail("unexpected " + Describe(t));
        return nullptr;
    }
  }

  std::string_view src_;
  size_t pos_ = 0;
  const FieldBindings& names_;
  Token tok_;
  std::string error_;
};

// ---------------------------------------------------------------------------------------------
// Evaluation

Value Eval(const Node& n, const FieldBindings& names);

// Any value counts as a condition: true unless it is zero or blank.
bool Truth(const Node& n, const FieldBindings& names) { return !Eval(n, names).IsZeroOrBlank(); }

Value Eval(const Node& n, const FieldBindings& names) {
  switch (n.kind) {
    case NodeKind::kLiteral:
      return n.literal;
    case NodeKind::kField:
      // Reads the bound buffer at each evaluation, so the result follows the record currently
      // loaded.
      return names.record(n.field.record).Get(n.field.field);
    case NodeKind::kUpper:
      return Value::Text(Cp1252Upper(Eval(*n.left, names).AsText()));
    // Long and Decimal keep their type; any other value is negated as a real through AsReal.
    case NodeKind::kNegate: {
      Value v = Eval(*n.left, names);
      if (v.IsLong()) return Value::Long(-v.AsLong());
      if (v.IsDecimal()) return Value::Dec(-v.AsDecimal());
      return Value::Real(-v.AsReal());
    }
    case NodeKind::kCompare:
      // Comparisons and logical operations yield Long 1 or 0. The built-in && and || skip the
      // right side once the left decides.
      return Value::Long(Holds(n.op, Compare(Eval(*n.left, names), Eval(*n.right, names))));
    case NodeKind::kAnd:
      return Value::Long(Truth(*n.left, names) && Truth(*n.right, names));
    case NodeKind::kOr:
      return Value::Long(Truth(*n.left, names) || Truth(*n.right, names));
    case NodeKind::kNot:
      return Value::Long(!Truth(*n.left, names));
  }
  return Value();
}

// ---------------------------------------------------------------------------------------------
// SQL translation

struct Sql {
  std::string where;
  std::vector<Value> params;
  // False when a dropped part makes `where` select a superset of the accepted rows.
  bool exact = true;
};

// An operand as SQL: a column (text or number) or a constant.
struct Operand {
  bool constant = false;
  Value value;             // the constant
  std::string column;      // SQL of the column
  bool text = false;       // the column holds texts
  std::string key_column;  // for UPPER(field): the companion column of key texts, if any
};

// Condition returns nullopt when a subtree cannot be expressed in SQL. AND keeps whichever half it
// can and marks the result inexact. OR and NOT need more than that.
class Translator {
 public:
  Translator(const FieldBindings& names, const SqlColumnNamer& namer)
      : names_(names), namer_(namer) {}

  std::optional<Sql> Condition(const Node& n) {
    switch (n.kind) {
      case NodeKind::kCompare:
        return Comparison(n);
      case NodeKind::kAnd: {
        auto l = Condition(*n.left);
        auto r = Condition(*n.right);
        if (!l && !r) return std::nullopt;
        // A condition SQLite cannot decide is dropped here; the rows are re-checked.
        if (!l) return Inexact(std::move(*r));
        if (!r) return Inexact(std::move(*l));
        return Join(std::move(*l), " AND ", std::move(*r));
      }
      case NodeKind::kOr: {
        auto l = Condition(*n.left);
        auto r = Condition(*n.right);
        // Dropping one side of an OR would lose the rows only that side accepts, so the whole OR
        // goes to the in-memory check.
        if (!l || !r) return std::nullopt;
        return Join(std::move(*l), " OR ", std::move(*r));
      }
      case NodeKind::kNot: {
        auto inner = Condition(*n.left);
        // The negation of a superset is a subset and would drop qualifying rows, so only an exact
        // inner condition can be negated.
        if (!inner || !inner->exact) return std::nullopt;
        inner->where = "NOT (" + inner->where + ")";
        return inner;
      }
      default: {
        // A value used as a condition: true when not zero or blank.
        auto op = OperandOf(n);
        if (!op) return std::nullopt;
        if (op->constant) return Constant(!op->value.IsZeroOrBlank());
        // Texts are stored clipped, so a blank text is the empty string and the test is <> ''.
        if (op->text) return Sql{"(" + op->column + " <> '')", {}, true};
        return Sql{"(" + op->column + " <> 0)", {}, true};
      }
    }
  }

 private:
  static Sql Inexact(Sql s) {
    s.exact = false;
    return s;
  }
  static Sql Constant(bool b) { return Sql{b ? "(1)" : "(0)", {}, true}; }
  static Sql Join(Sql l, const char* op, Sql r) {
    Sql s;
    s.where = "(" + l.where + op + r.where + ")";
    s.params = std::move(l.params);
    for (auto& p : r.params) s.params.push_back(std::move(p));
    s.exact = l.exact && r.exact;
    return s;
  }

  std::optional<Operand> OperandOf(const Node& n) {
    switch (n.kind) {
      case NodeKind::kLiteral:
        return Operand{true, n.literal, {}, false, {}};
      case NodeKind::kField: {
        // nullopt from the namer means the field has no usable column, and the condition is
        // checked in memory.
        auto col = namer_(n.field);
        if (!col) return std::nullopt;
        bool text = IsTextType(names_.field(n.field).type);
        // Unclipped storage would make blank-padded equality differ from SQL equality, so such
        // text fields are not translated.
        if (text && !col->clipped_text) return std::nullopt;
        return Operand{false, {}, col->column, text, {}};
      }
      case NodeKind::kUpper: {
        const Node& inner = *n.left;
        // UPPER of a literal is folded here into an upper-cased text constant.
        if (inner.kind == NodeKind::kLiteral)
          return Operand{true, Value::Text(Cp1252Upper(inner.literal.AsText())), {}, false, {}};
        if (inner.kind == NodeKind::kField && IsTextType(names_.field(inner.field).type)) {
          auto col = namer_(inner.field);
          if (!col || !col->clipped_text) return std::nullopt;
          // At least one of the two columns is needed. When only the key column exists, `column`
          // is empty and Comparison can use it only for = or <> against a text.
          if (col->upper_column.empty() && col->key_column.empty()) return std::nullopt;
          return Operand{false, {}, col->upper_column, true, col->key_column};
        }
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  // Trailing blanks are removed so the constant matches the clipped stored texts.
  static Value Clipped(const Value& v) { return Value::Text(std::string(Clip(v.AsText()))); }

  std::optional<Sql> Comparison(const Node& n) {
    auto l = OperandOf(*n.left);
    auto r = OperandOf(*n.right);
    if (!l || !r) return std::nullopt;
    CompareOp op = n.op;
    // Two constants are decided at once; for example 1 = 2 becomes "(0)".
    if (l->constant && r->constant) return Constant(Holds(op, Compare(l->value, r->value)));
    // For example, 5 < F becomes F > 5.
    if (l->constant) {  // keep the column on the left
      std::swap(l, r);
      op = Mirror(op);
    }
    Sql s;
    // For example, UPPER(AKA:AUFID) = 'ai1234' becomes (key_column = ?) with the key text of
    // 'ai1234'. The key column's order is not the upper-cased order, so ranges skip it.
    if (r->constant && r->value.IsText() && !l->key_column.empty() &&
        (op == CompareOp::kEq || op == CompareOp::kNe)) {
      // Equal key texts are equal upper-cased texts, and the key column has an index.
      s.params.push_back(Value::Text(Cp1252KeyText(Clip(r->value.AsText()))));
      s.where = "(" + l->key_column + OpSql(op) + "?)";
      return s;
    }
    // Without a plain column the operand has no SQL value, as with UPPER(field) that has only a
    // key column in anything but = or <>.
    if (l->column.empty() || (!r->constant && r->column.empty())) return std::nullopt;
    if (!r->constant) {
      // Column against column: only when both sides compare the same way in SQL.
      if (l->text != r->text) return std::nullopt;
      s.where = "(" + l->column + OpSql(op) + r->column + ")";
      return s;
    }
    if (l->text) {
      // A text column against a number compares as numbers: SQLite cannot do that exactly.
      if (!r->value.IsText()) return std::nullopt;
      s.params.push_back(Clipped(r->value));
    } else if (r->value.IsText()) {
      // A number column against a text constant binds the text's numeric value through AsReal.
      s.params.push_back(Value::Real(r->value.AsReal()));
    } else {
      s.params.push_back(r->value);
    }
    s.where = "(" + l->column + OpSql(op) + "?)";
    return s;
  }

  const FieldBindings& names_;
  const SqlColumnNamer& namer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

ViewExpression::ViewExpression(std::unique_ptr<Node> root, const FieldBindings* names)
    : root_(std::move(root)), names_(names) {}
ViewExpression::~ViewExpression() = default;
ViewExpression::ViewExpression(ViewExpression&&) noexcept = default;
ViewExpression& ViewExpression::operator=(ViewExpression&&) noexcept = default;

std::unique_ptr<ViewExpression> ViewExpression::Parse(std::string_view text,
                                                      const FieldBindings& names,
                                                      std::string* error) {
  // Blank text is caught here with its own message; the parser would report "unexpected end of
  // text".
  if (Trim(text).empty()) {
    if (error) *error = "empty expression";
    return nullptr;
  }
  Parser parser(text, names);
  auto root = parser.ParseAll(error);
  if (!root) return nullptr;
  // The bindings are kept by address, so they must outlive the expression.
  return std::unique_ptr<ViewExpression>(new ViewExpression(std::move(root), &names));
}

bool ViewExpression::Evaluate() const { return Truth(*root_, *names_); }

Value ViewExpression::Result() const { return Eval(*root_, *names_); }

// When nothing translates, `where` stays empty and exact is false, so every row is selected and
// each one is checked with Evaluate.
SqlCondition ViewExpression::ToSql(const SqlColumnNamer& namer) const {
  Translator t(*names_, namer);
  auto sql = t.Condition(*root_);
  SqlCondition out;
  if (!sql) {
    out.exact = false;
    return out;
  }
  out.where = std::move(sql->where);
  out.params = std::move(sql->params);
  out.exact = sql->exact;
  return out;
}

std::optional<FieldBindings::Ref> ViewExpression::SingleField(bool* upper) const {
  const Node* n = root_.get();
  bool up = false;
  // Only one UPPER directly around a field qualifies; UPPER(UPPER(x)) or UPPER of a sum returns
  // nullopt, and *upper is set only on success.
  if (n->kind == NodeKind::kUpper) {
    up = true;
    n = n->left.get();
  }
  if (n->kind != NodeKind::kField) return std::nullopt;
  if (upper) *upper = up;
  return n->field;
}

std::optional<std::vector<OrderComponent>> ParseOrder(std::string_view text,
                                                      const FieldBindings& names,
                                                      std::string* error) {
  std::vector<OrderComponent> out;
  size_t start = 0;
  // `<=` lets the text after the last comma, or the whole text when there is no comma, form a
  // final part.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view part = Trim(text.substr(start, comma - start));
    start = comma + 1;
    // Empty parts are skipped, so "A,,B" has two components and an empty text gives an empty
    // order.
    if (part.empty()) continue;
    OrderComponent c;
    // The sign is stripped before parsing, because "-F" would otherwise parse as a negation and
    // not as a field.
    if (part.front() == '-' || part.front() == '+') {
      c.descending = part.front() == '-';
      part = Trim(part.substr(1));
    }
    std::string why;
    auto e = ViewExpression::Parse(part, names, &why);
    auto field = e ? e->SingleField(&c.upper) : std::nullopt;
    if (!field) {
      // The reason is either the parser's message or, for a valid expression that is not a field,
      // "order component is not a field".
      if (error) *error = e ? "order component is not a field: " + std::string(part) : why;
      return std::nullopt;
    }
    c.field = *field;
    out.push_back(c);
  }
  return out;
}

// Each quote is doubled, the reverse of the tokenizer's rule, so Parse reads the result back as
// the same text.
std::string QuoteText(std::string_view cp1252) {
  std::string out = "'";
  for (char c : cp1252) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace razazo

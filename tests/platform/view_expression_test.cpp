/*
 * Checks that view filter texts parse against bound record buffers, evaluate by the runtime's
 * comparison rules, and translate to SQL that selects the same rows. FieldBindings maps each
 * prefixed or bare field name to a record index (its Bind order) and a field index in that
 * record's layout. A parsed ViewExpression reads the bound buffers each time it is evaluated, not
 * when it is parsed. The SQL cases load identical rows into an in-memory SQLite table and into
 * RecordBuffers, then compare what the WHERE clause returns, re-checked in memory when the
 * translation is inexact, with evaluation in memory alone.
 */
#include "platform/view_expression.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "platform/encoding.h"

namespace razazo {
namespace {

using namespace decl;

// Built once as a function-local static, so every buffer and binding shares one layout; field
// indices run TXTID 0, TXTBEZ 1, TXTKAT 2, NUM 3, AMOUNT 4, CNT 5, which the order test checks.
const RecordLayout& Texts() {
  static const RecordLayout layout("text", "TEX",
                                   {{"TXTID", String(15)},
                                    {"TXTBEZ", String(25)},
                                    {"TXTKAT", String(20)},
                                    {"NUM", Real()},
                                    {"AMOUNT", Dec(7, 2)},
                                    {"CNT", Long()}},
                                   {{"Keytxtbez", {"TXTKAT", "TXTBEZ"}}});
  return layout;
}

// Bound second in the fixture, so its fields resolve with record index 1; it declares no keys.
const RecordLayout& Orders() {
  static const RecordLayout layout("auftrag", "AUF", {{"AUFID", String(15)}, {"MWST", Real()}}, {});
  return layout;
}

// The binding order gives the text buffer record 0 and the order buffer record 1; both buffers are
// fully constructed before the constructor body binds them.
struct Fixture {
  Fixture() : text(Texts()), order(Orders()) {
    names.Bind(text);
    names.Bind(order);
  }
  RecordBuffer text;
  RecordBuffer order;
  FieldBindings names;
};

// Prefix and field name both match whatever their case; a bare name resolves only when one bound
// record has that field, as MWST does.
TEST(ViewExpression, BoundNamesResolveWithoutRegardToCase) {
  Fixture f;
  EXPECT_TRUE(f.names.Find("TEX:txtkat"));
  EXPECT_TRUE(f.names.Find("tex:TXTKAT"));
  EXPECT_EQ(f.names.Find("AUF:AUFID")->record, 1);
  EXPECT_EQ(f.names.Find("mwst")->record, 1);  // unique without its prefix
  EXPECT_FALSE(f.names.Find("AKA:AUFID"));     // akalk is not bound
  EXPECT_FALSE(f.names.Find("XYZ"));
}

struct EvalCase {
  const char* filter;
  bool expected;
};

// Text comparison is case-sensitive and ignores trailing blanks, UPPER folds case, and a text
// against a number compares numerically.
TEST(ViewExpression, EvaluatesWithTheRuntimeComparisonRules) {
  Fixture f;
  f.text.SetText("TXTKAT", "Einleitung");
  // The buffer holds Windows-1252 bytes, so filters with umlauts are converted the same way before
  // parsing.
  f.text.SetText("TXTBEZ", Utf8ToCp1252("it's Müller"));
  f.text.SetReal("NUM", 12.5);
  f.text.Set("AMOUNT", Value::Dec(*Decimal::Parse("19.99")));
  f.text.Set("CNT", Value::Long(3));
  f.order.SetText("AUFID", "AI123");
  f.order.SetReal("MWST", 19);

  const EvalCase cases[] = {
      {"TEX:txtkat = 'Einleitung'", true},
      {"TEX:txtkat = 'Einleitung   '", true},  // texts compare blank padded
      {"TEX:txtkat = 'einleitung'", false},
      {"UPPER(TEX:txtkat) = UPPER('einleitung')", true},
      {"UPPER(TEX:txtkat) = 'EINLEITUNG'", true},
      {"TEX:txtkat <> 'Einleitung'", false},
      {"TEX:txtkat < 'F'", true},
      {"TEX:txtkat > 'Einl'", true},
      {"TEX:txtkat >= 'Einleitung' AND TEX:txtkat <= 'Einleitung'", true},
      {"TEX:NUM = 12.5", true},
      {"TEX:NUM > 12", true},
      {"TEX:NUM < -1", false},
      {"TEX:NUM = '12.5'", true},  // a text against a number compares as numbers
      {"TEX:AMOUNT = 19.99", true},
      {"TEX:AMOUNT > 19.98 AND TEX:AMOUNT < 20", true},
      {"TEX:CNT = 3", true},
      {"AUF:MWST = 19 AND AUF:AUFID = 'AI123'", true},
      {"AUF:MWST = 16 OR AUF:AUFID = 'AI123'", true},
      {"NOT AUF:MWST = 16", true},
      {"NOT (AUF:MWST = 19 OR TEX:CNT = 4)", false},
      {"tex:cnt = 3 and not (tex:txtkat = 'Zusatzinfo')", true},
      {"TEX:CNT", true},     // a value alone: not zero
      {"TEX:TXTID", false},  // a blank text alone: false
      {"1 = 1", true},
      {"'a' = 'a '", true},
  };
  // Every case must parse; on failure the parse error is printed beside the filter.
  for (const auto& c : cases) {
    std::string error;
    auto e = ViewExpression::Parse(c.filter, f.names, &error);
    ASSERT_TRUE(e) << c.filter << ": " << error;
    EXPECT_EQ(e->Evaluate(), c.expected) << c.filter;
  }

  // Inside a literal a doubled quote stands for one quote, so this literal reads it's Müller.
  auto umlaut = ViewExpression::Parse(Utf8ToCp1252("TEX:TXTBEZ = 'it''s Müller'"), f.names);
  ASSERT_TRUE(umlaut);
  EXPECT_TRUE(umlaut->Evaluate());
  // UPPER folds the umlaut as well, so the upper-cased field matches the upper-cased literal.
  auto upper = ViewExpression::Parse(Utf8ToCp1252("UPPER(TEX:TXTBEZ) = 'IT''S MÜLLER'"), f.names);
  ASSERT_TRUE(upper);
  EXPECT_TRUE(upper->Evaluate());
}

// TXTKAT starts blank, so the first evaluation is false; the same parsed expression turns true
// once the buffer changes.
TEST(ViewExpression, FollowsTheLiveBuffer) {
  Fixture f;
  auto e = ViewExpression::Parse("TEX:txtkat = 'Zusatzinfo'", f.names);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->Evaluate());
  f.text.SetText("TXTKAT", "Zusatzinfo");
  EXPECT_TRUE(e->Evaluate());
}

// Each text must be refused with a null result and must also leave a non-empty message in error.
TEST(ViewExpression, RefusesWhatItCannotParse) {
  Fixture f;
  const char* bad[] = {
      "",
      "TEX:txtkat = 'Einleitung",  // no closing quote
      "TEX:nosuch = 1",
      "AKA:AUFID = 'x'",  // file not bound
      "TEX:txtkat = ",
      "(TEX:CNT = 1",
      "TEX:CNT = 1)",
      "UPPER TEX:txtkat",
      "TEX:CNT = 1 AND",
      "TEX:CNT == 1",
      "TEX:CNT = 1 = 1",
      "TEX:CNT # 1",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(ViewExpression::Parse(text, f.names, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Components are comma separated with optional blanks; a leading minus makes one descending and
// UPPER makes it compare without case; field.field is the layout index, 2 for TXTKAT and 5 for
// CNT.
TEST(ViewExpression, OrderTextsNameBoundFields) {
  Fixture f;
  auto order = ParseOrder("UPPER(TEX:TXTKAT), -tex:txtbez,TEX:CNT", f.names);
  ASSERT_TRUE(order);
  ASSERT_EQ(order->size(), 3u);
  EXPECT_TRUE((*order)[0].upper);
  EXPECT_FALSE((*order)[0].descending);
  EXPECT_EQ((*order)[0].field.field, 2);
  EXPECT_TRUE((*order)[1].descending);
  EXPECT_FALSE((*order)[1].upper);
  EXPECT_EQ((*order)[2].field.field, 5);
  // An empty order text yields an empty list rather than a failure, while a comparison or an
  // unknown field is refused.
  EXPECT_TRUE(ParseOrder("", f.names)->empty());
  std::string error;
  EXPECT_FALSE(ParseOrder("TEX:CNT = 1", f.names, &error));
  EXPECT_FALSE(ParseOrder("TEX:nosuch", f.names, &error));
}

// QuoteText wraps the text in single quotes and doubles each quote inside, so the quoted form
// parses back to the original text.
TEST(ViewExpression, QuotesTextsWithDoubledQuotes) {
  EXPECT_EQ(QuoteText("O'Neil"), "'O''Neil'");
  EXPECT_EQ(QuoteText(""), "''");
  Fixture f;
  f.order.SetText("AUFID", "O'Neil");
  auto e = ViewExpression::Parse("AUF:AUFID = " + QuoteText("O'Neil"), f.names);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->Evaluate());
}

// The translation to SQL must select the same rows as the evaluation in memory (after the
// re-check that an inexact translation asks for), and never paste a value into the SQL.
class SqlTranslation : public ::testing::Test {
 protected:
  // Table t mirrors the Texts layout plus rn, the 1-based index into records_, and U_TXTKAT, the
  // key text of TXTKAT that Namer offers as its key column.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    Exec(
        "CREATE TABLE t(rn INTEGER PRIMARY KEY, TXTID TEXT, TXTBEZ TEXT, TXTKAT TEXT, "
        "U_TXTKAT TEXT, NUM REAL, AMOUNT REAL, CNT INTEGER)");
    struct Row {
      const char* bez;
      const char* kat;
      double num;
      const char* amount;
      int cnt;
    };
    // The rows mix case variants, umlauts, an empty TXTBEZ, a negative NUM and a zero CNT so that
    // every translation meets its edge cases.
    const Row rows[] = {
        {"Gruss", "Einleitung", 1, "10.00", 1},     {"it's", "Einleitung", 2, "19.99", 2},
        {"Bar", "Zahlungsbedingung", 3, "0.10", 3}, {"Chef", "Unterschrift", -4, "5.50", 0},
        {"", "Zusatzinfo", 0, "0.00", 5},           {"Ölfilm", "einleitung", 12.5, "7.25", 6},
        {"Straße", "Übergabe", 7, "1.00", 7},       {"Ufer", "übergabe", 8, "2.00", 8},
        {"Ahorn", "Ubergabe", 9, "3.00", 9},
    };
    // rn counts from 1 in step with records_, which SqlRows relies on when it maps a row back to
    // its record.
    int rn = 0;
    for (const auto& r : rows) {
      RecordBuffer b(Texts());
      b.SetText("TXTID", "TI" + std::to_string(++rn));
      b.SetText("TXTBEZ", Utf8ToCp1252(r.bez));
      b.SetText("TXTKAT", Utf8ToCp1252(r.kat));
      b.SetReal("NUM", r.num);
      b.Set("AMOUNT", Value::Dec(*Decimal::Parse(r.amount)));
      b.Set("CNT", Value::Long(r.cnt));
      records_.push_back(b);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?)", -1, &st, nullptr);
      sqlite3_bind_int(st, 1, rn);
      // Texts go in through Clip and are bound with SQLITE_TRANSIENT, so SQLite copies the bytes
      // before the local string is destroyed.
      auto text = [&](int i, std::string s) {
        std::string clipped(Clip(s));
        sqlite3_bind_text(st, i, clipped.data(), static_cast<int>(clipped.size()),
                          SQLITE_TRANSIENT);
      };
      text(2, b.GetText("TXTID"));
      text(3, b.GetText("TXTBEZ"));
      text(4, b.GetText("TXTKAT"));
      // U_TXTKAT receives the key text of the clipped TXTKAT, the form that case-insensitive
      // comparisons through key_column are made against.
      text(5, Cp1252KeyText(Clip(b.GetText("TXTKAT"))));
      sqlite3_bind_double(st, 6, b.GetReal("NUM"));
      // AMOUNT is a decimal in the buffer but is stored as REAL, read through GetReal.
      sqlite3_bind_double(st, 7, b.GetReal("AMOUNT"));
      sqlite3_bind_int64(st, 8, b.Get("CNT").AsLong());
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const char* sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  }

  // Looks the field up in Texts() whatever ref.record is, since only the text layout is bound in
  // these cases; only TXTKAT gets a key_column.
  static std::optional<SqlColumn> Namer(FieldBindings::Ref ref) {
    const Field& f = Texts().fields()[ref.field];
    SqlColumn c;
    c.column = "t.\"" + f.name + "\"";
    // TXTKAT keeps its key text, as a case-insensitive key component does; SQL here has no
    // upper-casing of its own.
    if (f.name == "TXTKAT") c.key_column = "t.\"U_TXTKAT\"";
    return c;
  }

  // Copies each stored record into the bound buffer in turn and collects the rn of every record
  // the filter accepts.
  std::set<int> ExpectedRows(const std::string& filter) {
    std::set<int> out;
    RecordBuffer live(Texts());
    FieldBindings names;
    names.Bind(live);
    // The result is dereferenced without a check, so every filter given here must parse.
    auto e = ViewExpression::Parse(filter, names);
    for (size_t i = 0; i < records_.size(); ++i) {
      live = records_[i];
      if (e->Evaluate()) out.insert(static_cast<int>(i) + 1);
    }
    return out;
  }

  // An empty where selects every row; an inexact translation lets SQL narrow the rows and leaves
  // the final decision to Evaluate.
  std::set<int> SqlRows(const std::string& filter, bool* exact, std::string* where) {
    RecordBuffer live(Texts());
    FieldBindings names;
    names.Bind(live);
    auto e = ViewExpression::Parse(filter, names);
    SqlCondition c = e->ToSql(Namer);
    *exact = c.exact;
    *where = c.where;
    std::string sql = "SELECT rn FROM t";
    if (!c.where.empty()) sql += " WHERE " + c.where;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // Parameters bind to placeholders 1, 2, … in the order ToSql collected them: text as text,
    // long as int64, anything else as double.
    for (size_t i = 0; i < c.params.size(); ++i) {
      const Value& v = c.params[i];
      int n = static_cast<int>(i) + 1;
      if (v.IsText()) {
        std::string s = v.AsText();
        sqlite3_bind_text(st, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else if (v.IsLong()) {
        sqlite3_bind_int64(st, n, v.AsLong());
      } else {
        sqlite3_bind_double(st, n, v.AsReal());
      }
    }
    std::set<int> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
      int rn = sqlite3_column_int(st, 0);
      // The row's record goes into the bound buffer so the in-memory re-check sees that row.
      live = records_[rn - 1];
      // Only an inexact translation re-evaluates the row; an exact one accepts what SQL returned.
      if (c.exact || e->Evaluate()) out.insert(rn);
    }
    sqlite3_finalize(st);
    return out;
  }

  sqlite3* db_ = nullptr;
  std::vector<RecordBuffer> records_;
};

struct SqlCase {
  std::string filter;
  bool narrows;  // SQLite can do at least part of the work
};

// A comparison that cannot be translated drops out of an AND, keeping the other side as a
// narrowing, but empties an OR or a NOT around it, so such cases expect no WHERE at all.
TEST_F(SqlTranslation, SelectsTheSameRowsAsTheEvaluation) {
  const SqlCase cases[] = {
      {"TEX:txtkat = 'Einleitung'", true},
      {"TEX:txtkat = 'Einleitung  '", true},
      {"UPPER(TEX:txtkat) = UPPER('einleitung')", true},
      // Equality through the key text: Ü is not U, though it sorts with it.
      {Utf8ToCp1252("UPPER(TEX:txtkat) = 'ÜBERGABE'"), true},
      {Utf8ToCp1252("UPPER(TEX:txtkat) <> UPPER('übergabe')"), true},
      {"UPPER(TEX:txtkat) = 'UBERGABE'", true},
      {"UPPER(TEX:txtkat) > 'E'", false},    // the key text's order is not the code order
      {"UPPER(TEX:TXTBEZ) = 'BAR'", false},  // no upper-cased column kept for TXTBEZ
      {"TEX:TXTBEZ = 'it''s'", true},
      {Utf8ToCp1252("TEX:TXTBEZ = 'Ölfilm'"), true},
      {"TEX:TXTBEZ = ''", true},
      {"TEX:TXTBEZ", true},
      {"TEX:TXTBEZ > 'C' AND TEX:TXTBEZ < 'H'", true},
      {"TEX:txtkat <> 'Einleitung'", true},
      {"TEX:NUM >= 2", true},
      {"TEX:NUM < -1 OR TEX:NUM > 10", true},
      {"TEX:NUM = '12.5'", true},
      {"TEX:AMOUNT = 0.1", true},
      {"TEX:CNT", true},
      {"NOT TEX:CNT = 0", true},
      {"TEX:TXTID = 1", false},  // a text against a number: numeric compare, checked in memory
      {"TEX:CNT > 1 AND UPPER(TEX:TXTBEZ) = 'BAR'", true},
      {"TEX:CNT > 1 OR UPPER(TEX:TXTBEZ) = 'CHEF'", false},
      {"NOT (TEX:CNT > 1 AND UPPER(TEX:TXTBEZ) = 'BAR')", false},
      {"3 > 2 AND TEX:CNT = 2", true},
      {"'x' = 'y'", true},
  };
  for (const auto& c : cases) {
    bool exact = false;
    std::string where;
    std::set<int> got = SqlRows(c.filter, &exact, &where);
    EXPECT_EQ(got, ExpectedRows(c.filter)) << c.filter << "  ->  " << where;
    // narrows is checked against whether ToSql produced any WHERE text.
    EXPECT_EQ(!where.empty(), c.narrows) << c.filter << "  ->  " << where;
  }
}

// The literal decodes to x' OR 1=1 -- and must travel as a bound parameter; the WHERE text carries
// only placeholders, and the 3 becomes a long parameter.
TEST_F(SqlTranslation, ValuesTravelAsParameters) {
  RecordBuffer live(Texts());
  FieldBindings names;
  names.Bind(live);
  auto e = ViewExpression::Parse("TEX:TXTBEZ = 'x'' OR 1=1 --' AND TEX:NUM > 3", names);
  ASSERT_TRUE(e);
  SqlCondition c = e->ToSql(Namer);
  EXPECT_EQ(c.where, "((t.\"TXTBEZ\" = ?) AND (t.\"NUM\" > ?))");
  ASSERT_EQ(c.params.size(), 2u);
  EXPECT_EQ(c.params[0].AsText(), "x' OR 1=1 --");
  EXPECT_EQ(c.params[1].AsLong(), 3);
  EXPECT_TRUE(c.exact);
}

}  // namespace
}  // namespace razazo

/*
 * Reads the primary data file through SQLite in a chosen order and filter, one page of rows at a
 * time. SetOrder and SetFilter parse their texts. Set, SetAtCurrent and Reset store a bound of
 * sort values, the last of which may be a record number. Next and Previous go through Read, which
 * calls Fetch for a new page. Fetch runs statements cached by Statement under the key (direction,
 * level, strict), then copies each row's record image into the file's buffer and fills the related
 * files' buffers. The cached statements belong to one connection and are dropped when the order,
 * the filter's SQL or the connection changes.
 */
#include "platform/view.h"

#include <algorithm>
#include <charconv>

#include "platform/encoding.h"

namespace razazo {

namespace {

// Quotes an SQL identifier by doubling embedded quotes: a"b becomes "a""b".
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool IsText(FieldType t) { return t == FieldType::kString || t == FieldType::kCString; }

// Upper-casing inside SQL the way Cp1252Upper does, for order and filter terms on texts that
// have no upper-cased companion column.
void SqlUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Numbers and NULL pass through unchanged, so only texts are upper-cased.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  std::string up = Cp1252Upper(std::string_view(p, sqlite3_value_bytes(argv[0])));
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since `up` is destroyed when the function
  // returns.
  sqlite3_result_text(ctx, up.data(), static_cast<int>(up.size()), SQLITE_TRANSIENT);
}
constexpr const char* kUpperFunction = "razazo_upper";
// Shared by all views. Read increments it for each row it loads, including rows the in-memory
// filter then rejects. RecordsRead reports it.
int64_t g_records_read = 0;
// Cp1252KeyText in SQL, registered on the data connection by the driver.
constexpr const char* kKeyTextFunction = "razazo_keytext";

// A value that is neither text nor LONG, a DECIMAL included, is bound as a double. Parameter
// numbers start at 1.
void Bind(sqlite3_stmt* st, int n, const Value& v) {
  if (v.IsText()) {
    std::string s = v.AsText();
    sqlite3_bind_text(st, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  } else if (v.IsLong()) {
    sqlite3_bind_int64(st, n, v.AsLong());
  } else {
    sqlite3_bind_double(st, n, v.AsReal());
  }
}

// Positions are "recno;" followed by each sort value as a tag (T text, I integer, R real), its
// length and ':' and its bytes, so any text survives.
std::string EncodePosition(const std::vector<Value>& values, int64_t recno) {
  // Traced: values {Text "AB", Long 7} with recno 42 give "42;T2:ABI1:7". The length prefix lets a
  // body contain ';' or ':'.
  std::string out = std::to_string(recno) + ";";
  for (const Value& v : values) {
    std::string body = v.IsText()   ? v.AsText()
                       : v.IsLong() ? std::to_string(v.AsLong())
                                    : RealText(v.AsReal());
    out += v.IsText() ? 'T' : v.IsLong() ? 'I' : 'R';
    out += std::to_string(body.size()) + ":" + body;
  }
  return out;
}

// Fails on a missing ';', a record number that is not all digits, a bad length, a body running
// past the end, or an unknown tag. On failure `values` may already hold some decoded values.
// Nothing after the ';' decodes to zero values and succeeds.
bool DecodePosition(std::string_view text, std::vector<Value>& values, int64_t& recno) {
  values.clear();
  size_t semi = text.find(';');
  if (semi == std::string_view::npos) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + semi, recno);
  if (ec != std::errc() || p != text.data() + semi) return false;
  size_t i = semi + 1;
  while (i < text.size()) {
    char tag = text[i++];
    size_t colon = text.find(':', i);
    if (colon == std::string_view::npos) return false;
    size_t len = 0;
    auto [q, ec2] = std::from_chars(text.data() + i, text.data() + colon, len);
    if (ec2 != std::errc() || q != text.data() + colon || colon + 1 + len > text.size())
      return false;
    std::string body(text.substr(colon + 1, len));
    i = colon + 1 + len;
    if (tag == 'T')
      values.push_back(Value::Text(body));
    else if (tag == 'I')
      values.push_back(Value::Long(Value::Text(body).AsLong()));
    else if (tag == 'R')
      values.push_back(Value::Real(Value::Text(body).AsReal()));
    else
      return false;
  }
  return true;
}

}  // namespace

// The primary buffer is bound first. Field references with a record other than 0 name related
// files, and the order and the SQL filter reject or skip them.
View::View(DataFile& primary) : primary_(&primary) { names_.Bind(primary.buffer()); }

View::~View() { DropStatements(); }

// `links` pairs a primary field with a related field. LoadRelated copies each pair before reading
// the related file by `key`.
void View::AddRelated(DataFile& related, int key, std::vector<std::pair<int, int>> links) {
  related_.push_back({&related, key, std::move(links)});
  names_.Bind(related.buffer());
}

int View::Fail(int code, std::string_view why) {
  SetFileError(code, code == kErrDriver ? "VIEW" : "", std::string(why));
  return code;
}

// The access mode is ignored: the view only reads.
int View::Open(int /*access_mode*/) {
  if (open_) return Fail(kErrAlreadyOpen, "");
  if (!primary_->IsOpen()) return Fail(kErrDriver, "the view's file is not open");
  sqlite3* db = DataConnection();
  if (!db) return Fail(kErrDriver, "no data connection");
  // Statements prepared on another connection are finalized before db_ is replaced.
  if (db != db_) DropStatements();
  db_ = db;
  // Registered at every open: the connection may be a new one at the same address.
  sqlite3_create_function_v2(db_, kUpperFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             SqlUpper, nullptr, nullptr, nullptr);
  open_ = true;
  // A cleared bound means the first read starts at the beginning of the order.
  bound_ = Bound{};
  ResetReading();
  SetFileError(kErrNone);
  return kErrNone;
}

int View::Close() {
  DropStatements();
  open_ = false;
  ResetReading();
  SetFileError(kErrNone);
  return kErrNone;
}

void View::DropStatements() {
  for (auto& [k, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
}

void View::ResetReading() {
  page_.clear();
  current_.reset();
  exhausted_ = false;
}

// A page holds at least one row; zero or negative sizes become 1. The other arguments are ignored.
void View::SetBuffer(int page_size, int, int, int) { page_size_ = std::max(1, page_size); }

// ---------------------------------------------------------------------------------------------
// Order and filter

int View::SetOrder(std::string_view text) {
  ResetReading();
  bound_ = Bound{};
  // Repeating the same non-empty order keeps the parsed order and the prepared statements. The
  // reading position is still reset above. An empty text is always parsed again.
  if (text == order_text_ && !order_text_.empty()) {
    SetFileError(kErrNone);
    return kErrNone;
  }
  DropStatements();
  order_.clear();
  order_text_.clear();
  std::string why;
  auto parsed = ParseOrder(text, names_, &why);
  if (!parsed) return Fail(kErrDriver, "invalid order: " + why);
  // Only primary columns can appear in ORDER BY. After a failure order_ and order_text_ stay empty
  // and the statements are already dropped.
  for (const OrderComponent& c : *parsed)
    if (c.field.record != 0) return Fail(kErrDriver, "the order names a related file");
  order_ = std::move(*parsed);
  order_text_ = std::string(text);
  SetFileError(kErrNone);
  return kErrNone;
}

int View::SetFilter(std::string_view text) {
  ResetReading();
  bound_ = Bound{};
  filter_.reset();
  filter_text_.clear();
  // The previous WHERE text is kept, so statements are dropped only when the SQL part of the
  // filter really changes.
  std::string old_where = sql_filter_.where;
  sql_filter_ = SqlCondition{};
  // A range that moves to another parent record changes only the bound values: the prepared
  // statements stay.
  auto keep_statements_if_same = [&] {
    if (sql_filter_.where != old_where) DropStatements();
  };
  if (Trim(text).empty()) {
    keep_statements_if_same();
    SetFileError(kErrNone);
    return kErrNone;
  }
  std::string why;
  auto parsed = ViewExpression::Parse(text, names_, &why);
  if (!parsed) {
    keep_statements_if_same();
    return Fail(kErrDriver, "invalid filter: " + why);
  }
  filter_ = std::move(parsed);
  filter_text_ = std::string(text);
  // Only primary fields map to columns. The column is given three ways: as stored, upper-cased
  // through the registered function, and as the companion column when the file has one. References
  // the callback refuses leave the SQL condition inexact, and Read then checks those rows in
  // memory.
  sql_filter_ = filter_->ToSql([this](FieldBindings::Ref ref) -> std::optional<SqlColumn> {
    if (ref.record != 0) return std::nullopt;  // related files are checked in memory
    SqlColumn c;
    c.column = Quoted(primary_->ColumnName(ref.field));
    c.upper_column = std::string(kUpperFunction) + "(" + c.column + ")";
    std::string companion = primary_->UpperColumnName(ref.field);
    if (!companion.empty()) c.key_column = Quoted(companion);
    return c;
  });
  keep_statements_if_same();
  SetFileError(kErrNone);
  return kErrNone;
}

std::string View::SortColumn(int i) const {
  // The index one past the last order component is the record-number column, the final tiebreaker
  // of every sort.
  if (i == static_cast<int>(order_.size())) return Quoted(kRecnoColumn);
  const OrderComponent& c = order_[i];
  std::string column = Quoted(primary_->ColumnName(c.field.field));
  if (!c.upper || !IsText(names_.field(c.field).type)) return column;
  // Case-insensitive order is the keys' German order: the companion column, or the same text
  // made in SQL.
  std::string companion = primary_->UpperColumnName(c.field.field);
  // This is the same key text that SortValuesOfBuffer produces with Cp1252KeyText, so bound values
  // and column values compare alike.
  return companion.empty() ? std::string(kKeyTextFunction) + "(" + column + ")" : Quoted(companion);
}

bool View::SortDescending(int i) const {
  // The record-number level is never descending, so among equal sort values rows come in ascending
  // record numbers when reading forward.
  return i < static_cast<int>(order_.size()) && order_[i].descending;
}

// The sort values of the primary buffer, as the table stores them.
std::vector<Value> View::SortValuesOfBuffer(int count) const {
  std::vector<Value> out;
  const RecordBuffer& rec = primary_->buffer();
  // `count` is capped at the number of order components. Texts become key text for
  // case-insensitive components. REAL, SREAL and DECIMAL become doubles and the rest become
  // integers, matching the types Bind gives SQLite.
  for (int i = 0; i < count && i < static_cast<int>(order_.size()); ++i) {
    const OrderComponent& c = order_[i];
    const Field& f = names_.field(c.field);
    Value v = rec.Get(c.field.field);
    if (IsText(f.type)) {
      std::string s(Clip(v.AsText()));
      out.push_back(Value::Text(c.upper ? Cp1252KeyText(s) : s));
    } else if (f.type == FieldType::kReal || f.type == FieldType::kSReal ||
               f.type == FieldType::kDecimal) {
      out.push_back(Value::Real(v.AsReal()));
    } else {
      out.push_back(Value::Long(v.AsLong()));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Positioning

int View::Set(int components) {
  if (!open_) return Fail(kErrDriver, "the view is not open");
  ResetReading();
  // An inclusive bound of n values starts with the rows whose first n sort values equal the
  // buffer's. Set(0) gives an empty inclusive bound, which Fetch reads as the whole table in
  // order.
  bound_ = Bound{SortValuesOfBuffer(std::max(0, components)), true};
  SetFileError(kErrNone);
  return kErrNone;
}

int View::SetAtCurrent() {
  if (!open_) return Fail(kErrDriver, "the view is not open");
  ResetReading();
  bound_ = Bound{SortValuesOfBuffer(static_cast<int>(order_.size())), true};
  // Adding the record number makes the inclusive bound start at the current record itself.
  bound_.values.push_back(Value::Long(primary_->Pointer()));
  SetFileError(kErrNone);
  return kErrNone;
}

std::string View::Position() const {
  if (!current_) return {};
  // The last key is the record number that PageRow appended; EncodePosition writes it separately.
  std::vector<Value> values(current_->keys.begin(), current_->keys.end() - 1);
  return EncodePosition(values, current_->recno);
}

int View::Reset(std::string_view position) {
  if (!open_) return Fail(kErrDriver, "the view is not open");
  std::vector<Value> values;
  int64_t recno = 0;
  // A position must carry exactly as many sort values as the current order has components.
  if (!DecodePosition(position, values, recno) || values.size() != order_.size())
    return Fail(kErrDriver, "not a position of this view's order");
  ResetReading();
  values.push_back(Value::Long(recno));
  // The bound is inclusive, so the next read returns the record at that position if it still
  // exists.
  bound_ = Bound{std::move(values), true};
  SetFileError(kErrNone);
  return kErrNone;
}

int View::Reget(std::string_view position) {
  if (!open_) return Fail(kErrDriver, "the view is not open");
  std::vector<Value> values;
  int64_t recno = 0;
  if (!DecodePosition(position, values, recno) || values.size() != order_.size())
    return Fail(kErrDriver, "not a position of this view's order");
  values.push_back(Value::Long(recno));
  int err = LoadRow(recno);
  // If the record cannot be read, the reading state stays as it was.
  if (err != kErrNone) return err;
  ResetReading();
  current_ = Row{recno, std::move(values)};
  return kErrNone;
}

// ---------------------------------------------------------------------------------------------
// Reading

int64_t View::RecordsRead() { return g_records_read; }

int View::Next() { return Read(true); }
int View::Previous() { return Read(false); }

int View::Read(bool forward) {
  if (!open_) return Fail(kErrDriver, "the view is not open");
  // After the connection is replaced or the file is closed, the view closes itself instead of
  // using finalized statements.
  if (DataConnection() != db_ || !primary_->IsOpen()) {
    // The files were closed under the open view: its statements belong to a connection that is
    // going; let it go and read nothing.
    DropStatements();
    open_ = false;
    return Fail(kErrDriver, "the view's file was closed");
  }
  // The page is stale after a write. Reading resumes just after (exclusive) the current row's
  // keys.
  if (generation_ != DataGeneration() && !page_.empty()) {
    // Something was written since the page was read: read on from the last record afresh.
    page_.clear();
    exhausted_ = false;
    if (current_) bound_ = Bound{current_->keys, false};
  }
  // On a change of direction the page is discarded and reading restarts from the current row's
  // keys, exclusive, in the new direction.
  if (forward != bound_forward_) {
    page_.clear();
    exhausted_ = false;
    if (current_) bound_ = Bound{current_->keys, false};
    bound_forward_ = forward;
  }
  for (;;) {
    if (page_.empty()) {
      // exhausted_ means the last fetch found fewer rows than it asked for, so no further query is
      // needed.
      if (exhausted_) return Fail(kErrNoRecords, "");
      int err = Fetch(forward);
      if (err != kErrNone) return err;
      if (page_.empty()) return Fail(kErrNoRecords, "");
    }
    // page_.next is the index of the next unread row in the page.
    size_t row = page_.next++;
    int err = LoadPageRow(row);
    if (err != kErrNone) return err;
    ++g_records_read;
    current_ = PageRow(row);
    // Rows that fail the in-memory filter are skipped, but they were already loaded into the
    // buffers and made current.
    if (filter_ && !sql_filter_.exact && !filter_->Evaluate()) continue;
    SetFileError(kErrNone);
    return kErrNone;
  }
}

Value View::CellValue(const Cell& c) const {
  switch (c.type) {
    case SQLITE_INTEGER:
      return Value::Long(c.i);
    case SQLITE_FLOAT:
      return Value::Real(c.d);
    case SQLITE_NULL:
      // NULL reads as an empty text.
      return Value::Text("");
    default:
      return Value::Text(page_.text.substr(c.off, c.len));
  }
}

View::Row View::PageRow(size_t row) const {
  // Cells are stored row by row, page_.width cells per row.
  const Cell* cells = page_.cells.data() + row * page_.width;
  Row out;
  out.recno = page_.recnos[row];
  for (int i = 0; i < page_.width; ++i) out.keys.push_back(CellValue(cells[i]));
  // The record number is appended as the last key, matching the record-number sort level.
  out.keys.push_back(Value::Long(out.recno));
  return out;
}

int View::LoadRow(int64_t recno) {
  int err = primary_->GetByPointer(recno);
  if (err != kErrNone) return err;
  LoadRelated();
  return kErrNone;
}

// Hands a row of the page to the file as read just now: buffer, record number and the version
// read with the page, so a PUT afterwards still sees another station's change since.
int View::LoadPageRow(size_t row) {
  const size_t size = primary_->layout().size();
  // Images are stored row by row, each one layout size bytes.
  primary_->LoadImage(page_.images.data() + row * size, page_.recnos[row], page_.versions[row]);
  LoadRelated();
  return kErrNone;
}

void View::LoadRelated() {
  const RecordBuffer& rec = primary_->buffer();
  for (Related& r : related_) {
    RecordBuffer& buf = r.file->buffer();
    buf.Clear();
    for (auto [mine, theirs] : r.links) buf.Set(theirs, rec.Get(mine));
    // When the related record is not found, its buffer is left cleared.
    if (r.file->Get(r.key) != kErrNone) buf.Clear();
  }
}

// One page of rows after (or before) the bound, in as many seeks as the order has levels: rows
// with all bound values equal and a greater record number first, then rows with the first
// values equal and a greater next value, and so on, so every query walks an index range.
int View::Fetch(bool forward) {
  generation_ = DataGeneration();
  page_.clear();
  const int levels = static_cast<int>(bound_.values.size());
  int wanted = page_size_;
  // Traced with a two-field order and the exclusive bound {A=5, B=7, recno=9}: levels is 3. Level
  // 2 asks A=5 AND B=7 AND recno>9, level 1 asks A=5 AND B>7, and level 0 asks A>5. The loop stops
  // early once the page is full. An inclusive bound adds a first non-strict query with all values
  // equal.
  for (int level = bound_.inclusive ? levels : levels - 1; level >= 0 && wanted > 0; --level) {
    bool strict = level < levels;
    sqlite3_stmt* st = Statement(forward, level, strict);
    if (!st) return kErrDriver;
    const size_t size = primary_->layout().size();
    page_.width = SortCount() - 1;
    page_.images.reserve(static_cast<size_t>(page_size_) * size);
    page_.cells.reserve(static_cast<size_t>(page_size_) * page_.width);
    int n = 1;
    // The parameter order is the equal values, then the strict value, then the filter's
    // parameters, then LIMIT. This matches the order of the terms in Statement.
    for (int i = 0; i < level + (strict ? 1 : 0); ++i) Bind(st, n++, bound_.values[i]);
    for (const Value& p : sql_filter_.params) Bind(st, n++, p);
    // LIMIT is the number of rows still missing from the page, so the later, wider seeks only fill
    // the rest.
    sqlite3_bind_int(st, n, wanted);
    ++queries_;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      page_.images.resize(page_.images.size() + size);
      int64_t recno, version;
      primary_->DecodeRow(st, 0, page_.images.data() + page_.images.size() - size, &recno,
                          &version);
      page_.recnos.push_back(recno);
      page_.versions.push_back(version);
      // Sort-value columns follow the record columns, which end at row_columns_ as set by
      // Statement.
      for (int i = row_columns_; i < row_columns_ + page_.width; ++i) {
        Cell c;
        c.type = sqlite3_column_type(st, i);
        if (c.type == SQLITE_INTEGER) {
          c.i = sqlite3_column_int64(st, i);
        } else if (c.type == SQLITE_FLOAT) {
          c.d = sqlite3_column_double(st, i);
        } else if (c.type != SQLITE_NULL) {
          auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
          c.len = static_cast<uint32_t>(sqlite3_column_bytes(st, i));
          c.off = static_cast<uint32_t>(page_.text.size());
          // A NULL text pointer is stored as an empty text.
          if (p)
            page_.text.append(p, c.len);
          else
            c.len = 0;
          c.type = SQLITE_TEXT;
        }
        page_.cells.push_back(c);
      }
      ++page_.rows;
      --wanted;
    }
    // The error message is read before sqlite3_reset.
    std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
      page_.clear();
      return Fail(kErrDriver, message);
    }
  }
  // Fewer rows than asked for in all seeks means nothing lies beyond this page in this direction.
  if (wanted > 0) exhausted_ = true;
  // The next fetch continues just after (exclusive) the last row of this page.
  if (page_.rows > 0) bound_ = Bound{PageRow(page_.rows - 1).keys, false};
  return kErrNone;
}

sqlite3_stmt* View::Statement(bool forward, int level, bool strict) {
  auto key = std::make_tuple(forward, level, strict);
  auto it = statements_.find(key);
  if (it != statements_.end()) return it->second;

  // The whole record with the page, in one read, then the sort values to read on from.
  row_columns_ = 2 + static_cast<int>(primary_->layout().fields().size());
  std::string sql = "SELECT " + primary_->RowSelectList();
  for (int i = 0; i < SortCount() - 1; ++i) sql += ", " + SortColumn(i);
  sql += " FROM " + Quoted(primary_->SchemaAlias()) + "." + Quoted(kTableName);
  std::vector<std::string> terms;
  for (int i = 0; i < level; ++i) terms.push_back(SortColumn(i) + " = ?");
  if (strict) {
    // Reading backward over a descending level, or forward over an ascending one, looks for
    // greater values; the other two cases look for smaller ones.
    bool ascending = forward != SortDescending(level);
    terms.push_back(SortColumn(level) + (ascending ? " > ?" : " < ?"));
  }
  if (!sql_filter_.where.empty()) terms.push_back(sql_filter_.where);
  for (size_t i = 0; i < terms.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + terms[i];
  sql += " ORDER BY ";
  for (int i = 0; i < SortCount(); ++i) {
    bool ascending = forward != SortDescending(i);
    sql += (i ? ", " : "") + SortColumn(i) + (ascending ? " ASC" : " DESC");
  }
  sql += " LIMIT ?";

  sqlite3_stmt* st = nullptr;
  // The statement is cached under its key until DropStatements finalizes it, so it is prepared as
  // persistent.
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
      SQLITE_OK) {
    Fail(kErrDriver, sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return nullptr;
  }
  statements_[key] = st;
  return st;
}

}  // namespace razazo

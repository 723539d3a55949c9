#pragma once
// The runtime's VIEW over the driver's tables: a primary data file, optionally with related
// files joined to it, read forwards and backwards in an order given as text ("UPPER(AKA:AUFID)",
// "-AUF:ADAT,AUF:AUFID"; record order when empty), limited by a filter in the runtime's
// expression syntax over the bound field names (platform/view_expression.h).
//
// Order and filter run inside SQLite where they can: the filter is translated with bound
// values, and the view reads in pages by key position (seek past the last row read, never
// OFFSET), so a filtered or range-limited view over a large file reads only what it needs.
// Conditions SQLite cannot decide exactly are checked on each record read.
//
// Each record read becomes the primary file's current record, with the version read in its
// page, so a PUT afterwards fails (89) if another station changed it since; related files get the
// record their link names, or a cleared buffer when there is none. Between reads the view holds no
// statement open, so it never keeps other stations from writing.
//
// Errors follow the driver: every operation leaves ERRCODE() (platform/file_driver.h) and
// returns it. An order or filter the view cannot use gives 90 with the reason as FILEERRORMSG();
// the view then reads without it (record order, or unfiltered).
//
// REQUIRES: the files stay open while the view is open; Close the view before closing them.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/file_driver.h"
#include "platform/view_expression.h"

namespace razazo {

class View {
 public:
  // `primary` (and every related file) is referred to, not owned.
  explicit View(DataFile& primary);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Joins a related file: for each primary record, the first record of `related` in the order
  // of key `key` whose linking fields equal the primary record's (pairs of 0-based field
  // indexes: primary field, related field); its buffer is cleared when there is none. Its
  // fields can be used in the filter (checked in memory).
  void AddRelated(DataFile& related, int key, std::vector<std::pair<int, int>> links);

  // OPEN with an access mode (kept for the runtime's signature; a view only reads).
  int Open(int access_mode = kAccessReadWrite | kDenyWrite);
  int Close();
  bool IsOpen() const { return open_; }

  // The order and filter properties. Taking effect at once; reading starts again at SET.
  int SetOrder(std::string_view text);
  int SetFilter(std::string_view text);
  const std::string& Order() const { return order_text_; }
  const std::string& Filter() const { return filter_text_; }
  // The BUFFER property: records read per page (at least 1); the others are kept for the
  // runtime's signature.
  void SetBuffer(int page_size, int pages_behind = 0, int pages_ahead = 0, int timeout = 0);

  // SET: the next NEXT reads the first record whose first `components` order values are >= the
  // primary buffer's values (0: the first record), PREVIOUS the last whose values are <= them.
  int Set(int components = 0);
  // SET at the record in the buffer: the next NEXT reads it again (or what follows it).
  int SetAtCurrent();
  int Next();      // 33 at the end
  int Previous();  // 33 at the start
  // Records every view of the process has delivered by NEXT and PREVIOUS, filtered out or not:
  // what a list costs in reads, for benchmarks.
  static int64_t RecordsRead();

  // POSITION of the record read last: opaque text; "" when none.
  std::string Position() const;
  // RESET to a position: NEXT reads that record again (or, if it has gone, what follows it),
  // PREVIOUS reads it (or what precedes it).
  int Reset(std::string_view position);
  // REGET: reads the record at a position into the buffers (33 when it has gone).
  int Reget(std::string_view position);

  // The names filters may use: the primary and related files' fields.
  const FieldBindings& Names() const { return names_; }
  DataFile& Primary() { return *primary_; }
  // Number of files: 1 + related files; File(0) is the primary.
  int FileCount() const { return 1 + static_cast<int>(related_.size()); }
  DataFile& File(int i) { return i == 0 ? *primary_ : *related_[i - 1].file; }

  // For tests and the benchmark: SQL statements run so far by this view.
  int64_t QueriesRun() const { return queries_; }

 private:
  struct Related {
    DataFile* file;
    int key;
    std::vector<std::pair<int, int>> links;
  };
  // A stored value as read with the page; texts live in the page's text buffer.
  struct Cell {
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    uint32_t off = 0, len = 0;
  };
  struct Row {
    int64_t recno = 0;
    std::vector<Value> keys;  // order values as stored, then the record number
  };
  // The rows of the last page read, flat: per row the record image as the file decodes it, with
  // its record number and version, and the sort values.
  struct Page {
    std::vector<uint8_t> images;
    std::vector<int64_t> recnos;
    std::vector<int64_t> versions;
    std::vector<Cell> cells;  // sort values
    std::string text;
    int width = 0;  // sort values per row
    size_t rows = 0;
    size_t next = 0;  // next row to hand out
    bool empty() const { return next >= rows; }
    void clear() {
      images.clear();
      recnos.clear();
      versions.clear();
      cells.clear();
      text.clear();
      rows = next = 0;
    }
  };
  // Where reading goes on from: the first `count` sort values, inclusive or not.
  struct Bound {
    std::vector<Value> values;
    bool inclusive = true;
  };

  int Read(bool forward);
  int Fetch(bool forward);
  int LoadRow(int64_t recno);
  int LoadPageRow(size_t row);
  Value CellValue(const Cell& c) const;
  Row PageRow(size_t row) const;
  void LoadRelated();
  sqlite3_stmt* Statement(bool forward, int level, bool strict);
  void DropStatements();
  void ResetReading();
  std::vector<Value> SortValuesOfBuffer(int count) const;
  std::string SortColumn(int i) const;
  bool SortDescending(int i) const;
  int SortCount() const { return static_cast<int>(order_.size()) + 1; }
  int Fail(int code, std::string_view why);

  DataFile* primary_;
  std::vector<Related> related_;
  FieldBindings names_;
  bool open_ = false;
  std::string order_text_;
  std::string filter_text_;
  std::vector<OrderComponent> order_;
  std::unique_ptr<ViewExpression> filter_;
  SqlCondition sql_filter_;
  int page_size_ = 20;

  // Reading state.
  Bound bound_;
  bool bound_forward_ = true;  // direction the cached rows run in
  bool exhausted_ = false;     // no more rows beyond the cache in that direction
  Page page_;
  std::optional<Row> current_;
  uint64_t generation_ = 0;

  sqlite3* db_ = nullptr;
  std::map<std::tuple<bool, int, bool>, sqlite3_stmt*> statements_;
  int row_columns_ = 0;  // columns of the file's select list, before the sort values
  int64_t queries_ = 0;
};

}  // namespace razazo

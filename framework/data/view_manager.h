#pragma once
// A ViewManager reads the records of a view (platform/view.h) in one of several sort orders,
// limited to a range of key values and to any number of named filter expressions. Browse lists
// and the process and report managers derive from it. It builds the view's order and filter as
// text in the runtime's expression syntax, positions the view, reads it forward or backward,
// lets a derived class reject records (AcceptRecord), and primes a new record with the range
// values so that a record inserted in a range-limited list falls inside the range.
//
// Failures: an order or filter the view rejects shows message 40 (a notice) and the view reads
// without it; a read error other than the end shows message 1 and returns SeverityFatal (3); the
// end of the data or of the range returns SeverityNotice (5) without a message.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/error_manager.h"
#include "framework/data/field_pairs.h"
#include "framework/data/relation_manager.h"
#include "platform/record.h"
#include "platform/view.h"

namespace razazo {

// Range limit types.
enum LimitType : uint8_t {
  LimitNone = 0,
  LimitConstant = 1,  // component i = value i for every pair; never re-applied
  LimitValue = 2,     // as LimitConstant; re-applied when the last value changes
  LimitBetween = 3,   // components 1..n-2 equal, component n-1 between pairs n-1 and n
  LimitParent = 4,    // component i = value i (a parent record's linking fields); any change
};

// A browse list's companions of an order, defined by the window framework; an order only keeps
// references to them (the browse list that sets them owns and releases them).
class Locator;
class ScrollStep;

struct NamedFilter {
  std::string ID;      // at most 30 characters
  std::string FILTER;  // expression text
};

// One sort order.
struct SortOrder {
  // Named filters, created on first use, kept sorted by ID in descending order.
  std::unique_ptr<std::vector<NamedFilter>> FILTER;
  int FREEELEMENT = -1;  // 0-based field index of the first component after the range; -1 none
  uint8_t LIMITTYPE = LimitNone;
  const Key* MAINKEY = nullptr;  // the key that gives the order, or none
  std::string ORDER;             // order text given to the view
  // Range pairs: LEFT fixes the value's type (for a parent range: the view file's field),
  // RIGHT is the live limiting value, BUFFER the value as last applied.
  std::unique_ptr<LinkPairs> RANGELIST;

  // What a browse list keeps per order (the view manager never reads them): the order's
  // locator (referred to; none = nullptr), the fields whose change forces a reload (LEFT the
  // watched field, RIGHT its remembered value), and the scroll step of the thumb (referred to).
  Locator* LOCATOR = nullptr;
  std::unique_ptr<LinkPairs> RESETS;
  ScrollStep* THUMB = nullptr;
};

class ViewManager {
 public:
  ViewManager() = default;
  virtual ~ViewManager();
  ViewManager(const ViewManager&) = delete;
  ViewManager& operator=(const ViewManager&) = delete;

  // REQUIRES: `view` and `primary` outlive this manager (or its Shutdown). `orders` may be
  // shared with the caller, who keeps it; with none the manager makes its own.
  void Initialize(View& view, RelationManager& primary, std::vector<SortOrder>* orders = nullptr);
  // Opens every file of the view through its FileManager (usage 2); the first failure's level.
  Severity EnsureFilesOpen();
  // Appends an order over a key of the view's file (0-based index in its layout; -1 for none,
  // record order) and makes it current. Returns its number (1-based).
  int AddOrder(int key = -1);
  // Limits the current order to the record of `other` (its linking fields, taken from the
  // relation of `view_file` to `other` when that carries links, else from the reverse one).
  void AddParentRange(RelationManager& view_file, RelationManager& other);
  // Adds a range pair to the current order with the given limit type: `left` fixes the type,
  // `right` is the live limiting value. For LimitBetween the last two pairs are the low and the
  // high bound.
  void AddRange(LimitType type, ValueRef left, ValueRef right);

  // --- Virtual operations, in slot order ------------------------------------------------
  virtual void BuildFilter();
  virtual void PushOrderToView();
  virtual bool RefreshRangeIfChanged();
  virtual void Close();
  virtual std::string FreeComponentName();
  virtual int FreeComponentNumber();
  virtual void Shutdown();
  virtual Severity Next();
  virtual void Open();
  virtual Severity PrepareNewRecord(bool keep_buffer = false);
  virtual Severity Previous();
  virtual void Restart(int components = 0);
  virtual void RestartAtTop();
  virtual void SetDefaultFilter(std::string_view text);
  virtual void SetFilterById(std::string_view text, std::string_view id);
  virtual void ReplaceOrderText(std::string_view text);
  virtual bool ChooseOrder(int n);
  // Judges each record read: 0 accept, 1 stop (the range has ended), anything else skip.
  virtual int AcceptRecord();

  // True when the current order has a free key element: a component of its key that no range
  // fixes (FreeComponentNumber() != 0). Only then may a locator or a thumb position the view by
  // writing that element; on an order without one (record order, or every component fixed by a
  // parent range) writing "the free element" would overwrite a linking field.
  bool HasFreeElement() { return FreeComponentNumber() != 0; }

  // Positioning and rereading, for lists that keep the position of a row:
  // the next Next reads the record at `position` again (or what follows it, if it has gone);
  // Previous reads it (or what precedes it).
  [[nodiscard]] Severity PositionAt(std::string_view position);
  // The next Next reads the record now in the primary buffer again (or what follows it).
  [[nodiscard]] Severity PositionAtCurrent();
  // Reads the record at `position` into the view's buffers. SeverityNotice when it has gone,
  // SeverityFatal (message 1 shown) for another failure.
  [[nodiscard]] Severity Reread(std::string_view position);
  // The position of the record read last ("" when none).
  std::string CurrentPosition() const;

  // The filter text BuildFilter gives to the view (for the current order).
  std::string FilterText();
  // The current order's entry and number (1-based; 0 when there is none).
  SortOrder& CurrentOrder() { return (*ORDER)[current_ - 1]; }
  int CurrentOrderNumber() const { return current_; }

  // --- Members ----------------------------------------------------------------------------
  uint8_t DISPOSEORDER = 0;
  uint8_t OPENED = 0;
  std::vector<SortOrder>* ORDER = nullptr;
  int16_t PAGESAHEAD = 0;
  int16_t PAGESBEHIND = 2;
  int16_t PAGESIZE = 20;
  int32_t TIMEOUT = 60;
  RelationManager* PRIMARY = nullptr;
  View* VIEW = nullptr;

 protected:
  Severity Read(bool forward);
  // A positioning's driver code as a result: the end is a notice, anything else is reported.
  Severity PositionResult(int err);
  FileManager& PrimaryFile();
  // The range limit as text ("UPPER(AKA:AUFID) = UPPER('AI1')"), empty without a range.
  std::string RangeText();
  std::string FormatValue(const BufferedPairs::Entry& pair, int component);
  void Recompute();

 private:
  std::unique_ptr<std::vector<SortOrder>> own_orders_;
  int current_ = 0;
};

}  // namespace razazo

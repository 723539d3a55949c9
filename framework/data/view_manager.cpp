/*
 * Drives a View over the primary file of a RelationManager and the files joined to it. A list of
 * sort orders, each with a key, an optional range of value pairs and named filters, is turned into
 * the order and filter text sent to the view. current_ selects an order by its 1-based number,
 * with 0 meaning none, and most order and filter methods do nothing while it is 0. Every
 * positioning call opens the view first, and Open pushes the order before the filter. Reads go
 * through AcceptRecord, which a subclass can use to skip records.
 */
#include "framework/data/view_manager.h"

#include <algorithm>

#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/view_expression.h"

namespace razazo {

namespace {

// Filter ids longer than this are cut before they are stored or looked up, so two ids that differ
// only after 30 characters name the same filter.
constexpr size_t kFilterIdLength = 30;
constexpr const char* kDefaultFilterId = "5 Standard";

// Key numbers are 1-based; the helpers take a 0-based index, and a missing key gives -1.
int KeyIndex(const Key* key) { return key ? key->number - 1 : -1; }

bool IsTextType(FieldType t) { return t == FieldType::kString || t == FieldType::kCString; }

}  // namespace

ViewManager::~ViewManager() = default;

// A caller's order list is borrowed and kept on Shutdown (DISPOSEORDER 0); without one, the
// manager owns a fresh list and frees it on Shutdown.
void ViewManager::Initialize(View& view, RelationManager& primary, std::vector<SortOrder>* orders) {
  VIEW = &view;
  PRIMARY = &primary;
  if (orders) {
    ORDER = orders;
    DISPOSEORDER = 0;
  } else {
    own_orders_ = std::make_unique<std::vector<SortOrder>>();
    ORDER = own_orders_.get();
    DISPOSEORDER = 1;
  }
  // A non-empty borrowed list starts on its first order; an empty list leaves no order selected.
  current_ = ORDER->empty() ? 0 : 1;
  PAGESIZE = 20;
  PAGESBEHIND = 2;
  PAGESAHEAD = 0;
  TIMEOUT = 60;
  EnsureFilesOpen();
}

FileManager& ViewManager::PrimaryFile() { return *PRIMARY->OWNFILE; }

// File 0 falls back to the primary file when the registry has no manager for it; other files
// without a manager are skipped. The first open that fails stops the loop and is returned.
Severity ViewManager::EnsureFilesOpen() {
  FileRegistry* registry = PrimaryFile().registry();
  for (int i = 0; i < VIEW->FileCount(); ++i) {
    FileManager* fm = registry ? registry->ManagerOf(VIEW->File(i)) : nullptr;
    if (!fm && i == 0) fm = &PrimaryFile();
    if (!fm) continue;
    Severity s = fm->EnsureOpen(UsageRead);
    if (s != SeverityNone) return s;
  }
  return SeverityNone;
}

int ViewManager::AddOrder(int key) {
  SortOrder o;
  const RecordLayout& layout = *PrimaryFile().RECORDTYPE;
  // An out-of-range key gives an order without MAINKEY, so it produces no range text and no free
  // component.
  if (key >= 0 && key < static_cast<int>(layout.keys().size())) {
    o.MAINKEY = &layout.keys()[key];
    o.FREEELEMENT = PrimaryFile().KeyComponentField(key, 1);
    o.ORDER = PrimaryFile().KeyOrderText(key, 1);
  }
  o.RANGELIST = std::make_unique<LinkPairs>();
  ORDER->push_back(std::move(o));
  // The new order becomes the current one and its 1-based number is returned.
  current_ = static_cast<int>(ORDER->size());
  return current_;
}

void ViewManager::AddParentRange(RelationManager& view_file, RelationManager& other) {
  SortOrder& o = CurrentOrder();
  o.LIMITTYPE = LimitParent;
  // The links of view_file -> other when that relation carries them, else other -> view_file
  // (whose pairs then run the other way round).
  LinkPairs* pairs = nullptr;
  bool reversed = false;
  // When several relations to `other` carry links, the last one found wins.
  for (auto& r : view_file.RELATIONS)
    if (r.FILE == &other && r.FIELDS && r.FIELDS->size() > 0) pairs = r.FIELDS.get();
  if (!pairs) {
    for (auto& r : other.RELATIONS)
      if (r.FILE == &view_file && r.FIELDS && r.FIELDS->size() > 0) pairs = r.FIELDS.get();
    reversed = true;
  }
  if (pairs) {
    for (auto& e : pairs->entries()) {
      // Pairs taken from the other file's relation are swapped, so LEFT is always view_file's
      // field and RIGHT the other file's field.
      if (reversed)
        o.RANGELIST->AppendPair(e.RIGHT, e.LEFT);
      else
        o.RANGELIST->AppendPair(e.LEFT, e.RIGHT);
    }
  }
  Recompute();
}

void ViewManager::AddRange(LimitType type, ValueRef left, ValueRef right) {
  SortOrder& o = CurrentOrder();
  o.LIMITTYPE = type;
  o.RANGELIST->AppendPair(std::move(left), std::move(right));
  Recompute();
}

void ViewManager::Recompute() {
  SortOrder& o = CurrentOrder();
  int c = FreeComponentNumber();
  // With no free component, FREEELEMENT and ORDER keep their earlier values.
  if (c == 0) return;
  int key = KeyIndex(o.MAINKEY);
  o.FREEELEMENT = PrimaryFile().KeyComponentField(key, c);
  o.ORDER = PrimaryFile().KeyOrderText(key, 1);
}

// ---------------------------------------------------------------------------------------------
// Order and filter

void ViewManager::PushOrderToView() {
  if (current_ == 0) return;
  if (VIEW->SetOrder(CurrentOrder().ORDER) != kErrNone) PrimaryFile().RaiseError(MsgViewOpenError);
}

std::string ViewManager::FormatValue(const BufferedPairs::Entry& pair, int component) {
  // The range value (RIGHT) is converted to the type of the view's field (LEFT) before it is
  // formatted.
  Value v = pair.LEFT.Convert(pair.RIGHT.Get());
  if (!IsTextType(pair.LEFT.type())) return v.AsText();
  // Blank padding does not change a comparison of texts, so the value goes without it.
  std::string quoted = QuoteText(Clip(v.AsText()));
  std::string name = PrimaryFile().KeyComponentName(KeyIndex(CurrentOrder().MAINKEY), component);
  // The literal is upper-cased in the same way as a key component compared through UPPER(), so
  // case-insensitive keys match.
  if (name.find("UPPER(") != std::string::npos) return "UPPER(" + quoted + ")";
  return quoted;
}

std::string ViewManager::RangeText() {
  SortOrder& o = CurrentOrder();
  if (o.LIMITTYPE == LimitNone || !o.MAINKEY || !o.RANGELIST) return {};
  auto& pairs = o.RANGELIST->entries();
  int n = static_cast<int>(pairs.size());
  int key = KeyIndex(o.MAINKEY);
  int components = PrimaryFile().KeyComponentCount(key);
  std::string text;
  auto term = [&](const std::string& t) { text += (text.empty() ? "" : " AND ") + t; };
  // Example: a between range with 3 pairs gives "C1 = v0 AND C2 >= v1 AND C2 <= v2"; a value range
  // with 2 pairs gives "C1 = v0 AND C2 = v1". Pairs beyond the key's component count are dropped.
  int equal_pairs = o.LIMITTYPE == LimitBetween ? n - 2 : n;
  for (int i = 1; i <= equal_pairs && i <= components; ++i)
    term(PrimaryFile().KeyComponentName(key, i) + " = " + FormatValue(pairs[i - 1], i));
  if (o.LIMITTYPE == LimitBetween && n >= 2 && n - 1 <= components) {
    std::string name = PrimaryFile().KeyComponentName(key, n - 1);
    term(name + " >= " + FormatValue(pairs[n - 2], n - 1));
    term(name + " <= " + FormatValue(pairs[n - 1], n - 1));
  }
  return text;
}

std::string ViewManager::FilterText() {
  if (current_ == 0) return {};
  std::string text = RangeText();
  SortOrder& o = CurrentOrder();
  if (o.FILTER)
    for (const NamedFilter& f : *o.FILTER) text += (text.empty() ? "(" : " AND (") + f.FILTER + ")";
  return text;
}

void ViewManager::BuildFilter() {
  if (current_ == 0) return;
  std::string text = FilterText();
  // The range values are saved as the filter is built; RefreshRangeIfChanged compares RIGHT with
  // the saved BUFFER copies.
  if (CurrentOrder().RANGELIST) CurrentOrder().RANGELIST->SaveRight();
  if (VIEW->SetFilter(text) != kErrNone) PrimaryFile().RaiseError(MsgViewOpenError);
}

bool ViewManager::RefreshRangeIfChanged() {
  if (current_ == 0) return false;
  SortOrder& o = CurrentOrder();
  if (!o.RANGELIST) return false;
  auto& pairs = o.RANGELIST->entries();
  int n = static_cast<int>(pairs.size());
  auto changed = [](const BufferedPairs::Entry& e) {
    return Compare(e.RIGHT.Get(), e.BUFFER) != 0;
  };
  // Only pairs whose value can change are checked: for a between range both bounds (the lower
  // bound falls through to the upper one), for a value range its last pair, and for a parent range
  // every link. The first change rebuilds the filter.
  switch (o.LIMITTYPE) {
    case LimitBetween:
      if (n >= 2 && changed(pairs[n - 2])) {
        BuildFilter();
        return true;
      }
      [[fallthrough]];
    case LimitValue:
      if (n >= 1 && changed(pairs[n - 1])) {
        BuildFilter();
        return true;
      }
      return false;
    case LimitParent:
      for (auto& e : pairs)
        if (changed(e)) {
          BuildFilter();
          return true;
        }
      return false;
    default:
      return false;
  }
}

void ViewManager::SetDefaultFilter(std::string_view text) { SetFilterById(text, kDefaultFilterId); }

void ViewManager::SetFilterById(std::string_view text, std::string_view id) {
  if (current_ == 0) return;
  SortOrder& o = CurrentOrder();
  if (!o.FILTER) o.FILTER = std::make_unique<std::vector<NamedFilter>>();
  std::string key(id.substr(0, kFilterIdLength));
  auto& list = *o.FILTER;
  auto it =
      std::find_if(list.begin(), list.end(), [&](const NamedFilter& f) { return f.ID == key; });
  // Empty text removes the filter with that id. Otherwise an existing id gets the new text, and a
  // new id is inserted before the first entry whose ID sorts lower, which keeps the list in
  // descending order.
  if (text.empty()) {
    if (it != list.end()) list.erase(it);
    return;
  }
  if (it != list.end()) {
    it->FILTER = std::string(text);
    return;
  }
  // Sorted by ID, descending.
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const NamedFilter& f) { return CompareText(f.ID, key) < 0; });
  list.insert(at, NamedFilter{key, std::string(text)});
}

void ViewManager::ReplaceOrderText(std::string_view text) {
  if (current_ == 0) return;
  CurrentOrder().ORDER = std::string(text);
}

bool ViewManager::ChooseOrder(int n) {
  if (ORDER->empty()) return false;
  // Out-of-range numbers are clamped to the first or last order. The result reports whether the
  // selection changed; the view is not told here.
  n = std::clamp(n, 1, static_cast<int>(ORDER->size()));
  if (n == current_) return false;
  current_ = n;
  return true;
}

int ViewManager::FreeComponentNumber() {
  if (current_ == 0) return 0;
  SortOrder& o = CurrentOrder();
  if (!o.MAINKEY) return 0;
  int c = static_cast<int>(o.RANGELIST ? o.RANGELIST->size() : 0);
  // Each pair limits one component and the next one is free; a between range spends two pairs
  // on its last component, which stays free to position on inside the bounds.
  if (o.LIMITTYPE == LimitBetween)
    --c;
  else
    ++c;
  // Example: a value range with 2 pairs frees component 3, and a between range with 3 pairs frees
  // component 2. A free component past the key's last one gives 0.
  if (c < 1) return 0;
  return static_cast<int>(o.MAINKEY->components.size()) >= c ? c : 0;
}

std::string ViewManager::FreeComponentName() {
  int c = FreeComponentNumber();
  if (c == 0) return {};
  return PrimaryFile().KeyComponentName(KeyIndex(CurrentOrder().MAINKEY), c);
}

// ---------------------------------------------------------------------------------------------
// Opening and reading

void ViewManager::Open() {
  // The open flag makes repeated calls cheap, so every positioning method can call Open first.
  if (OPENED) return;
  if (VIEW->Open(kAccessReadWrite | kDenyWrite) != kErrNone)
    PrimaryFile().RaiseError(MsgViewOpenError);
  VIEW->SetBuffer(PAGESIZE, PAGESBEHIND, PAGESAHEAD, TIMEOUT);
  OPENED = 1;
  PushOrderToView();
  BuildFilter();
}

void ViewManager::Close() {
  if (OPENED) VIEW->Close();
  OPENED = 0;
}

void ViewManager::Restart(int components) {
  Open();
  VIEW->Set(components);
}

void ViewManager::RestartAtTop() { Restart(0); }

// An empty result is a notice; any other driver error is shown as a retrieval error and is fatal.
Severity ViewManager::PositionResult(int err) {
  if (err == kErrNone) return SeverityNone;
  if (err == kErrNoRecords) return SeverityNotice;
  PrimaryFile().RaiseError(MsgRetrievalError);
  return SeverityFatal;
}

Severity ViewManager::PositionAt(std::string_view position) {
  Open();
  return PositionResult(VIEW->Reset(position));
}

Severity ViewManager::PositionAtCurrent() {
  Open();
  return PositionResult(VIEW->SetAtCurrent());
}

Severity ViewManager::Reread(std::string_view position) {
  Open();
  return PositionResult(VIEW->Reget(position));
}

std::string ViewManager::CurrentPosition() const { return VIEW ? VIEW->Position() : std::string(); }

// The base class accepts every record; 0 accepts it, 1 ends the read with a notice, and any other
// value skips it.
int ViewManager::AcceptRecord() { return 0; }

Severity ViewManager::Next() { return Read(true); }
Severity ViewManager::Previous() { return Read(false); }

Severity ViewManager::Read(bool forward) {
  // Records are read in the chosen direction until one is accepted, the end is reached or an error
  // occurs.
  for (;;) {
    int err = forward ? VIEW->Next() : VIEW->Previous();
    if (err == kErrNoRecords) return SeverityNotice;
    if (err != kErrNone) {
      PrimaryFile().RaiseError(MsgRetrievalError);
      return SeverityFatal;
    }
    int verdict = AcceptRecord();
    if (verdict == 0) return SeverityNone;
    if (verdict == 1) return SeverityNotice;
  }
}

Severity ViewManager::PrepareNewRecord(bool keep_buffer) {
  if (!keep_buffer)
    for (int i = 0; i < VIEW->FileCount(); ++i) VIEW->File(i).buffer().Clear();
  if (current_ != 0) {
    SortOrder& o = CurrentOrder();
    if (o.MAINKEY && o.RANGELIST && o.LIMITTYPE != LimitNone) {
      auto& pairs = o.RANGELIST->entries();
      int n = static_cast<int>(pairs.size());
      // Only the equality pairs are copied into the new record's leading key components, so the
      // new record falls inside the range; a between range leaves its bounded component free.
      if (o.LIMITTYPE == LimitBetween) n -= 2;
      RecordBuffer& rec = *PrimaryFile().RECORDADDRESS;
      for (int i = 0; i < n && i < static_cast<int>(o.MAINKEY->components.size()); ++i)
        rec.Set(o.MAINKEY->components[i], pairs[i].RIGHT.Get());
    }
  }
  return PrimaryFile().PrepareNewRecord(true);
}

void ViewManager::Shutdown() {
  if (ORDER) {
    for (SortOrder& o : *ORDER) {
      if (o.RANGELIST) o.RANGELIST->ReleasePairs();
      o.RANGELIST.reset();
      o.FILTER.reset();
      o.ORDER.clear();
      o.FREEELEMENT = -1;
    }
    // A borrowed list keeps its now-emptied entries; only an owned list is freed.
    if (DISPOSEORDER) {
      own_orders_.reset();
      ORDER = nullptr;
    }
  }
  current_ = 0;
}

}  // namespace razazo

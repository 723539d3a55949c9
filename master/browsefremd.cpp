/*
 * Builds the outside-services list window and, on top of the shared ListWindow behaviour, keeps
 * fremneu a copy of fremd. RefreshFremneu opens fremneu's relation and saves both files' record
 * buffers through RestoredBuffer. It then starts one transaction over both data files, deletes
 * every fremneu record, adds a field-by-field copy of each fremd record and commits. The window
 * runs that refresh once, on the first close event that its base handler passes without error.
 * Driver errors come back as German text from DriverFailure and are shown in a message box.
 */
#include "master/browsefremd.h"

#include <vector>

#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/message_box.h"

namespace razazo {
namespace {

WindowLayout BuildBrims007() {
  WindowLayout l;
  l.name = "brimsel_qor$brims007";
  l.title = "Übersicht FREMDKOSTEN";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 600, 200};
  l.controls = {
      Control(kControlList)
          .Id(kServiceList)
          .At({10, 22, 580, 122})
          .Format("90L~Kostenart~|90L~Fremd- Firma~|60L~Telefon~|80L~Strasse~|26L~PLZ~|"
                  "70L~Ort~|50C~Kosten in EUR~|40L~Einheit pro~"),
      Control(kControlButton, " NEU")
          .Id(kServiceListInsert)
          .Icon("neu_haa.ico")
          .At({394, 150, 62, 14}),
      Control(kControlButton, "Details")
          .Id(kServiceListChange)
          .Icon("and_haa.ico")
          .At({460, 150, 62, 14}),
      Control(kControlButton, "Löschen")
          .Id(kServiceListDelete)
          .Icon("loe_haa.ico")
          .At({526, 150, 62, 14}),
      Control(kControlSheet).Id(kServiceListSheet).At({4, 4, 592, 166}),
      Control(kControlTab, "Übersicht").Id(kServiceListTab).Parent(kServiceListSheet),
      Control(kControlButton, " ENDE")
          .Id(kServiceListClose)
          .Icon("TINEXITS.ICO")
          .At({526, 178, 62, 16}),
  };
  return l;
}

const ListWindowDecl& Decl() {
  static const ListWindowDecl decl = [] {
    ListWindowDecl s;
    s.layout = &brims007;
    s.record = &FremdLayout();
    s.list = kServiceList;
    s.insert = kServiceListInsert;
    s.change = kServiceListChange;
    s.remove = kServiceListDelete;
    s.close = kServiceListClose;
    s.orders = {{"Keyfrid", "FRID", true}};
    s.shown = {{"KBEZ", "S50"}, {"FBEZ", "S50"}, {"TEL", "S25"},    {"STR", "S50"},
               {"PLZ", "S5"},   {"ORT", "S50"},  {"KOST", "N8.`2"}, {"EINH", "S5"}};
    s.hidden = {"FRID"};
    s.form = "Updatefremd";
    return s;
  }();
  return decl;
}

// Why the last driver statement failed, in words.
std::string DriverFailure() {
  // Builds the reason from ERROR(), adding the file message in brackets when there is one. When
  // both are empty it falls back to "Fehler " followed by ERRCODE().
  std::string why = ERROR();
  if (!FILEERRORMSG().empty()) why += " (" + FILEERRORMSG() + ")";
  return why.empty() ? "Fehler " + std::to_string(ERRCODE()) : why;
}

// Puts a file manager's saved record buffer back on every path.
class RestoredBuffer {
 public:
  // PushBuffer saves the buffer and returns its id, and the destructor pops that id. Copying is
  // deleted so the pop happens exactly once, on every return path.
  explicit RestoredBuffer(FileManager& file) : file_(file), id_(file.PushBuffer()) {}
  ~RestoredBuffer() { file_.PopBuffer(id_, true); }
  RestoredBuffer(const RestoredBuffer&) = delete;
  RestoredBuffer& operator=(const RestoredBuffer&) = delete;

 private:
  FileManager& file_;
  uint16_t id_;
};

// Opens a relation manager for the running procedure and closes it again.
class OpenedRelation {
 public:
  // Close is called only when Open reported SeverityNone, so a failed open is never closed.
  explicit OpenedRelation(RelationManager& r) : r_(r), ok_(r.Open() == SeverityNone) {}
  ~OpenedRelation() {
    if (ok_) (void)r_.Close();
  }
  OpenedRelation(const OpenedRelation&) = delete;
  OpenedRelation& operator=(const OpenedRelation&) = delete;
  bool ok() const { return ok_; }

 private:
  RelationManager& r_;
  bool ok_;
};

}  // namespace

const LayoutDeclaration brims007(BuildBrims007);

std::string RefreshFremneu() {
  // Locals are destroyed in reverse order: the transaction ends first, then both buffers are
  // restored, and only then is the relation closed.
  OpenedRelation copy(FremneuRelation());
  if (!copy.ok()) return "Die Datei fremneu lässt sich nicht öffnen.";
  FileManager& from_access = FremdAccess();
  FileManager& to_access = FremneuAccess();
  if (from_access.EnsureOpen(UsageNoScope) != SeverityNone ||
      to_access.EnsureOpen(UsageNoScope) != SeverityNone)
    return "Die Dateien fremd und fremneu lassen sich nicht öffnen.";
  // Other windows show these buffers (the calculation form's lookups): they come back as they
  // were.
  RestoredBuffer keep_from(from_access);
  // keep_to is declared after keep_from, so to_access's buffer is popped before from_access's.
  RestoredBuffer keep_to(to_access);
  DataFile& from = DataFileOf(FremdLayout());
  DataFile& to = DataFileOf(FremneuLayout());
  // Both data files join one transaction. Any return before Commit leaves the guard uncommitted.
  LogoutGuard transaction(5, {&from, &to});
  if (transaction.error() != kErrNone) return DriverFailure();

  // The record pointers are collected first and deleted afterwards, so the scan never walks a file
  // it is changing at the same time.
  std::vector<int64_t> old;
  if (to.SetRecordOrder() != kErrNone) return DriverFailure();
  while (to.Next() == kErrNone) old.push_back(to.Pointer());
  // Next stops on any error. Only kErrNoRecords means the end was reached; any other code is
  // treated as a failure.
  if (ERRCODE() != kErrNoRecords) return DriverFailure();
  for (int64_t recno : old)
    if (to.GetByPointer(recno) != kErrNone || to.Delete() != kErrNone) return DriverFailure();

  RecordBuffer& source = from.buffer();
  RecordBuffer& target = to.buffer();
  // Fields are copied by index, which requires fremneu's layout to have at least as many fields as
  // fremd's, in the same order.
  const int fields = static_cast<int>(source.layout().fields().size());
  if (from.SetRecordOrder() != kErrNone) return DriverFailure();
  while (from.Next() == kErrNone) {
    // Clearing first keeps values from the previously added record out of fields that are not
    // copied.
    target.Clear();
    for (int i = 0; i < fields; ++i) target.Set(i, source.Get(i));
    if (to.Add() != kErrNone) return DriverFailure();
  }
  if (ERRCODE() != kErrNoRecords) return DriverFailure();
  // Commit is the last driver step. Every earlier failure returned before it.
  if (transaction.Commit() != kErrNone) return DriverFailure();
  return {};
}

BrowsefremdWindow::BrowsefremdWindow() : ListWindow(Decl()) {}

Severity BrowsefremdWindow::OnAccepted() {
  Severity s = ListWindow::OnAccepted();
  // Records are synced only when the window was closed by the " ENDE" button, after the base class
  // has handled the accept.
  if (window() && window()->Accepted() == kServiceListClose) SyncBrowseRecords();
  return s;
}

Severity BrowsefremdWindow::OnWindowEvent() {
  Severity s = ListWindow::OnWindowEvent();
  const int event = CurrentEvent();
  // Both close events can arrive for one window. refreshed_ makes the copy run once, and only when
  // the base handler reported no error.
  if (s == SeverityNone && !refreshed_ &&
      (event == kEventCloseWindow || event == kEventCloseDown)) {
    refreshed_ = true;
    const std::string why = RefreshFremneu();
    if (!why.empty()) {
      // The reason is appended after kTextCopyFailed. The message has a single OK button.
      Beep(150, 16);
      ShowMessage(std::string(kTextCopyFailed) + why, "H I N W E I S", MessageIcon::kExclamation,
                  kButtonOk, kButtonOk);
    }
  }
  return s;
}

}  // namespace razazo

#pragma once
// `Browsefremd`, the list of outside services ("Übersicht FREMDKOSTEN"): every record of
// `fremd` by id, with cost type, firm, address, price and unit; " NEU", "Details" and "Löschen"
// call `Updatefremd`.
//
// The calculation forms offer a second outside service from `fremneu`, a copy of `fremd`. When
// the list closes (by " ENDE" or by the window's close box) the copy is made equal to `fremd`,
// record by record in one transaction: a refresh that fails is reported and leaves `fremneu` as
// it was, never half copied.
#include <string>

#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims007;

enum BrowsefremdControl : int {
  kServiceList = 1,
  kServiceListInsert = 2,
  kServiceListChange = 3,
  kServiceListDelete = 4,
  kServiceListSheet = 5,
  kServiceListTab = 6,
  kServiceListClose = 7,
};

// The text of the hint when the copy could not be refreshed (UTF-8; the reason follows).
inline constexpr const char* kTextCopyFailed =
    "Die Fremdleistungen für die zweite Auswahl (fremneu) konnten nicht erneuert werden;|sie "
    "bleiben, wie sie waren.||";

// Makes `fremneu` hold exactly the records of `fremd`, in one transaction. The record buffers
// of both files are the same afterwards as before. Empty when done, else why not (German).
// REQUIRES: the data files are set up and `fremd` is open for the calling procedure.
std::string RefreshFremneu();

class BrowsefremdWindow : public ListWindow {
 public:
  BrowsefremdWindow();
  Severity OnAccepted() override;
  Severity OnWindowEvent() override;

 private:
  bool refreshed_ = false;
};

}  // namespace razazo

#pragma once
// `updtexte`, the list of standard texts ("  Standardtexte"): every text of `text` by category
// and short description, with its three lines; " Neu", "Details" and "Löschen" call `uptext`.
// Typing on the list finds a category.
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims032;

enum UpdtexteControl : int {
  kTextList = 1,
  kTextListInsert = 2,
  kTextListChange = 3,
  kTextListDelete = 4,
  kTextListSheet = 5,
  kTextListTab = 6,
  kTextListClose = 7,
};

class UpdtexteWindow : public ListWindow {
 public:
  UpdtexteWindow();
  Severity OnAccepted() override;
};

}  // namespace razazo

#pragma once
// The shape every master-data list and form of this folder shares, declared as data.
//
// ListWindow: one browse list over one file, its sort orders (each with a locator on its key
// field and, where asked, a scroll step), its shown and hidden columns, a close button, the
// resizer, and insert / change / delete calling the form by name. A list window is a declaration
// and, where it differs, an override of the hooks below.
//
// MasterForm: an update form of one file called by its list: the file watched and opened, the
// history key (Ctrl+') on the given controls, cancel without asking, the OK and close buttons,
// the title per request, and a new id ("FR…") put into a blank id field when the window opens.
#include <memory>
#include <utility>
#include <vector>

#include "app/dictionary/data_files.h"
#include "framework/window/browse_list.h"
#include "framework/window/locator.h"
#include "framework/window/resizer.h"
#include "framework/window/scroll_step.h"
#include "framework/window/window_controller.h"
#include "platform/view.h"

namespace razazo {

struct ListOrderDecl {
  const char* key;      // key name of the file ("Keylbez")
  const char* locator;  // the key field the locator types into ("LBEZ")
  bool step = false;    // a scroll step on the field (the thumb goes by value)
};
struct ListColumnDecl {
  const char* field;
  const char* picture;
};

// Everything referred to must outlive the window (all of it is static data).
struct ListWindowDecl {
  const LayoutDeclaration* layout = nullptr;
  const RecordLayout* record = nullptr;  // the primary file's layout
  int list = 0, insert = 0, change = 0, remove = 0, close = 0;
  std::vector<ListOrderDecl> orders;  // added in this order; the last is current at first
  std::vector<ListColumnDecl> shown;
  std::vector<const char*> hidden;  // fields each row carries unseen
  const char* form = nullptr;       // the update form's procedure name
  int sheet = 0;                    // the sheet whose tab picks the order (with order_of_tab)
  int (*order_of_tab)(int tab) = nullptr;  // 1-based order for the selected tab; null: current
};

class ListWindow;

// The browse list of a ListWindow: asks its window about requests and redraws.
class ListBrowse : public BrowseList {
 public:
  bool ApplyOrderChoice(uint8_t force) override;
  uint8_t RequestUpdate(uint8_t request) override;
  void RedrawControls() override;

  ListWindow* owner = nullptr;
};

class ListWindow : public WindowController {
 public:
  explicit ListWindow(const ListWindowDecl& decl) : decl_(decl) {}
  Severity Setup() override;
  // Runs the form named in the declaration with the request and answers its response.
  uint8_t CallUpdate(uint16_t procedure, uint8_t request) override;

  // The request the list really makes of its form for a button or key; 0 makes none.
  virtual uint8_t AdjustRequest(uint8_t request) { return request; }
  // After the list enabled and disabled its buttons.
  virtual void AfterRedraw() {}

  const ListWindowDecl& decl() const { return decl_; }
  ListBrowse browse;

 private:
  const ListWindowDecl& decl_;
  std::vector<std::unique_ptr<StringStep>> steps_;
  std::vector<std::unique_ptr<Locator>> locators_;
  std::unique_ptr<View> view_;
  Resizer resizer_;
};

// Everything referred to must outlive the form (all of it is static data).
struct MasterFormDecl {
  const LayoutDeclaration* layout = nullptr;
  const RecordLayout* record = nullptr;          // the primary file's layout
  std::vector<const RecordLayout*> also_opened;  // further files the form opens
  int ok = 0, cancel = 0;
  std::vector<std::pair<int, int>> history;  // control -> 1-based field number
  const char* insert_title = "";
  const char* change_title = "";
  const char* id_field = nullptr;  // "FRID": filled when blank as the window opens
  const char* id_tag = nullptr;    // "FR"
  CancelAction cancel_action = CancelNoCheck;
};

class MasterForm : public WindowController {
 public:
  explicit MasterForm(const MasterFormDecl& decl) : decl_(decl) {}
  Severity Setup() override;
  void RunLoop() override;
  Severity OnWindowEvent() override;
  // A new record whose id another station took since the form opened gets the next free one.
  Severity OnCompleted() override;

  // The primary file's record buffer (the global one).
  RecordBuffer& Record() const;
  const MasterFormDecl& decl() const { return decl_; }

 protected:
  // After the window opened and the id was filled: what the form fills or shows besides.
  virtual void OnOpened() {}

 private:
  const MasterFormDecl& decl_;
};

}  // namespace razazo

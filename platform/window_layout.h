#pragma once
// The layout declaration language: windows, their controls and menus declared once as data and
// named after their layout ("brimsel_qor$brims030"). A control's number is its 1-based position
// in the declaration; a menu item's number is its negative position (-1, -2, ...). Code refers
// to them by enum constants whose values are those numbers; a declaration may carry its constant
// (ControlDecl::Id, MenuDecl::Id), and CheckLayout refuses a layout where a constant does not
// match the position, so inserting a control can never silently rewire the others.
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace razazo {

// Control types.
enum ControlType : int {
  kControlString = 1,  // display-only text (with a picture and use variable, or literal)
  kControlImage = 2,
  kControlBox = 3,
  kControlPanel = 4,
  kControlLine = 5,
  kControlEntry = 8,
  kControlButton = 9,
  kControlPrompt = 10,
  kControlList = 11,
  kControlCheck = 12,
  kControlText = 13,  // multi-line entry
  kControlGroup = 14,
  kControlSpin = 15,
  kControlDropList = 16,
  kControlRadio = 21,  // one choice of an option group; `value` is what the group's use gets
  kControlCombo = 34,  // entry with a drop list
  kControlSheet = 37,
  kControlTab = 38,     // a page of a sheet; parent = the sheet
  kControlOption = 39,  // option group of radios
  kControlProgress = 40,
  kControlMenuBar = 50,  // not a numbered control; menus live in WindowLayout::menu
};

// Standard actions the runtime carries out for a menu item or button by itself.
enum class StandardAction {
  kNone,
  kClose,  // closes the window (for the frame: ends the program)
  kPrintSetup,
  kCut,
  kCopy,
  kPaste,
  kTile,
  kCascade,
  kArrange,
  kHelpContents,
  kHelpSearch,
  kHelpOnHelp,
};

// ---- layouts (declared once as data, named after the layout) -----------------------------

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// One control of a layout. Its number is its 1-based position in WindowLayout::controls.
struct ControlDecl {
  ControlType type = kControlString;
  std::string text;     // caption or prompt ("&" marks the mnemonic); a literal string
  std::string use;      // use variable by name ("LOH:LBEZ", a global's name); "" none
  std::string picture;  // "s50", "n8.`2"; entries, strings, spins, lists' columns
  Rect at;              // layout units
  int parent = 0;       // number of the sheet, tab, group or option; 0 the window
  std::string icon;     // "TINEXITS.ICO"
  std::string tip;
  std::string status;              // status-bar text while focused
  std::string format;              // list columns (see ListColumn)
  std::string value;               // radio: the value it gives its option; check: the "on" value
  std::string off_value;           // check: the "off" value ("" = 0)
  std::vector<std::string> items;  // drop list / spin choices when not fed by the program
  bool disabled = false;
  bool hidden = false;
  bool default_button = false;
  bool read_only = false;
  bool required = false;  // accept-all refuses the entry while its value is blank or 0
  StandardAction action = StandardAction::kNone;
  int id = 0;  // the number the code knows this control by (Id); 0 = not named

  // Names the control by the enum constant the code uses for it. CheckLayout refuses the layout
  // unless the constant's value is this control's position.
  template <class E>
  requires std::is_enum_v<E> ControlDecl& Id(E constant) {
    id = static_cast<int>(constant);
    return *this;
  }

  // Chained setters, so that a layout reads like its table and needs no aggregate braces:
  //   Control(kControlEntry).Use("LOH:LBEZ").Picture("s50").At({60, 20, 120, 10})
  ControlDecl& Text(std::string v) {
    text = std::move(v);
    return *this;
  }
  ControlDecl& Use(std::string v) {
    use = std::move(v);
    return *this;
  }
  ControlDecl& Picture(std::string v) {
    picture = std::move(v);
    return *this;
  }
  ControlDecl& At(Rect v) {
    at = v;
    return *this;
  }
  ControlDecl& Parent(int v) {
    parent = v;
    return *this;
  }
  ControlDecl& Icon(std::string v) {
    icon = std::move(v);
    return *this;
  }
  ControlDecl& Tip(std::string v) {
    tip = std::move(v);
    return *this;
  }
  ControlDecl& Status(std::string v) {
    status = std::move(v);
    return *this;
  }
  ControlDecl& Format(std::string v) {
    format = std::move(v);
    return *this;
  }
  ControlDecl& Gives(std::string on, std::string off = {}) {
    value = std::move(on);
    off_value = std::move(off);
    return *this;
  }
  ControlDecl& Items(std::vector<std::string> v) {
    items = std::move(v);
    return *this;
  }
  ControlDecl& Disabled() {
    disabled = true;
    return *this;
  }
  ControlDecl& Hidden() {
    hidden = true;
    return *this;
  }
  ControlDecl& Default() {
    default_button = true;
    return *this;
  }
  ControlDecl& ReadOnly() {
    read_only = true;
    return *this;
  }
  ControlDecl& Required() {
    required = true;
    return *this;
  }
  ControlDecl& Does(StandardAction v) {
    action = v;
    return *this;
  }
};
inline ControlDecl Control(ControlType type, std::string text = {}) {
  ControlDecl d;
  d.type = type;
  d.text = std::move(text);
  return d;
}

// A menu entry. Item numbers are negative in declaration order (-1, -2, ...).
struct MenuDecl {
  std::string text;
  std::string status;
  std::string icon;
  int parent = 0;        // number (negative) of the menu it belongs to; 0 the menu bar
  bool submenu = false;  // holds items instead of acting
  bool separator = false;
  StandardAction action = StandardAction::kNone;
  std::string procedure;  // the procedure this item starts, by its name in the procedure table
  int id = 0;             // the (negative) number the code knows this item by; 0 = not named

  // Starts the named procedure on a runtime thread of its own when chosen.
  MenuDecl& Starts(std::string name) {
    procedure = std::move(name);
    return *this;
  }
  // Names the item (or submenu) by an enum constant; CheckLayout refuses the layout unless the
  // constant's value is this item's number.
  template <class E>
  requires std::is_enum_v<E> MenuDecl& Id(E constant) {
    id = static_cast<int>(constant);
    return *this;
  }
  MenuDecl& Status(std::string v) {
    status = std::move(v);
    return *this;
  }
  MenuDecl& Icon(std::string v) {
    icon = std::move(v);
    return *this;
  }
  MenuDecl& In(int menu) {
    parent = menu;
    return *this;
  }
  MenuDecl& Submenu() {
    submenu = true;
    return *this;
  }
  MenuDecl& Separator() {
    separator = true;
    return *this;
  }
  MenuDecl& Does(StandardAction v) {
    action = v;
    return *this;
  }
};
inline MenuDecl Menu(std::string text) {
  MenuDecl d;
  d.text = std::move(text);
  return d;
}

enum class WindowKind { kMdiChild, kFrame, kDialog };

struct WindowLayout {
  std::string name;  // "brimsel_qor$brims022"
  std::string title;
  std::string icon;
  std::string background;  // picture drawn behind the controls ("hinten1.jpg")
  Rect at;
  WindowKind kind = WindowKind::kMdiChild;
  bool resizable = true;
  bool centered = false;
  int timer = 0;                  // hundredths of a second
  std::vector<int> status_zones;  // widths of the status bar's zones; empty = none
  std::vector<ControlDecl> controls;
  std::vector<MenuDecl> menu;
};

// Refuses a layout whose names do not match their places (std::logic_error naming the layout
// and the control or item): a control's Id must be its position, a menu item's Id its number;
// a control's parent must be another control of the layout, a menu item's parent a submenu
// declared before it, and an item that starts a procedure must be a plain item.
void CheckLayout(const WindowLayout& layout);

// Layouts by name, for procedures and scripts that open a window by its layout's name.
void RegisterWindowLayout(const WindowLayout& layout);
const WindowLayout* FindWindowLayout(std::string_view name);

// A layout declared once, at namespace scope beside the window that shows it:
//   const LayoutDeclaration brims030(BuildBrims030);
// The layout is built, checked (CheckLayout) and registered by name while the program (or a test
// binary) loads, so a layout whose names and places disagree stops every start at once instead
// of misbehaving in front of a user. It lives as long as the program.
class LayoutDeclaration {
 public:
  explicit LayoutDeclaration(WindowLayout (*build)());
  const WindowLayout& operator()() const { return layout_; }
  LayoutDeclaration(const LayoutDeclaration&) = delete;
  LayoutDeclaration& operator=(const LayoutDeclaration&) = delete;

 private:
  WindowLayout layout_;
};

}  // namespace razazo

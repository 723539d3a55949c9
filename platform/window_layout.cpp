/*
 * Checks declared window layouts against their numbering rules and keeps one process-wide table of
 * them by name. A LayoutDeclaration builds its layout through the given function, checks it and
 * registers the address of its own copy. FindWindowLayout therefore hands out pointers into
 * declaration objects, which must stay alive while the table is used. Registering a name twice
 * keeps only the later layout.
 */
#include "platform/window_layout.h"

#include <map>
#include <string>

namespace razazo {
namespace {

// Registered layouts by name; the layouts themselves live in their declarations.
std::map<std::string, const WindowLayout*, std::less<>>& Layouts() {
  // A function-local static is created on first use, so namespace-scope LayoutDeclarations in any
  // translation unit can register during load. std::less<> lets a string_view be looked up without
  // building a string.
  static std::map<std::string, const WindowLayout*, std::less<>> m;
  return m;
}

[[noreturn]] void Refuse(const WindowLayout& layout, const std::string& what) {
  throw std::logic_error("layout " + layout.name + ": " + what);
}

}  // namespace

void CheckLayout(const WindowLayout& layout) {
  const int controls = static_cast<int>(layout.controls.size());
  for (int number = 1; number <= controls; ++number) {
    const ControlDecl& c = layout.controls[number - 1];
    // Id 0 means the control is unnamed and is not checked. For example, a third control carrying
    // a constant of value 4 is refused as "the control named 4 is declared as control 3".
    if (c.id != 0 && c.id != number) {
      Refuse(layout, "the control named " + std::to_string(c.id) + " is declared as control " +
                         std::to_string(number));
    }
    // Parent 0 is the window. Any other parent must lie between 1 and the control count and must
    // not be the control itself.
    if (c.parent < 0 || c.parent > controls || c.parent == number) {
      Refuse(layout, "control " + std::to_string(number) + " names parent " +
                         std::to_string(c.parent) + ", which is no other control of the layout");
    }
  }
  const int items = static_cast<int>(layout.menu.size());
  for (int n = 1; n <= items; ++n) {
    const MenuDecl& m = layout.menu[n - 1];
    // The n-th item's number is -n, so the second item may only carry a constant of value -2.
    if (m.id != 0 && m.id != -n) {
      Refuse(layout, "the menu item named " + std::to_string(m.id) + " is declared as item " +
                         std::to_string(-n));
    }
    if (m.parent != 0) {
      const int parent = -m.parent;
      // The parent is turned back into a position. It must come earlier and be flagged as a
      // submenu: item 3 declared In(-1) requires item 1 to be a submenu.
      if (parent < 1 || parent >= n || !layout.menu[parent - 1].submenu) {
        Refuse(layout, "menu item " + std::to_string(-n) + " names parent " +
                           std::to_string(m.parent) + ", which is no submenu declared before it");
      }
    }
    if (!m.procedure.empty() && (m.submenu || m.action != StandardAction::kNone)) {
      Refuse(layout, "menu item " + std::to_string(-n) + " starts " + m.procedure +
                         " but is a submenu or carries a standard action");
    }
  }
}

// A layout with the same name replaces the earlier entry. Only the address is stored.
void RegisterWindowLayout(const WindowLayout& layout) { Layouts()[layout.name] = &layout; }

const WindowLayout* FindWindowLayout(std::string_view name) {
  auto it = Layouts().find(name);
  return it == Layouts().end() ? nullptr : it->second;
}

// The layout is checked before it is registered, so a refused layout is never findable. At
// namespace scope the thrown logic_error escapes static initialisation, and std::terminate ends
// the program.
LayoutDeclaration::LayoutDeclaration(WindowLayout (*build)()) : layout_(build()) {
  CheckLayout(layout_);
  RegisterWindowLayout(layout_);
}

}  // namespace razazo

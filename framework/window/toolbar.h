#pragma once
// The toolbar dispatcher: the object through which a toolbar shared by all windows routes its
// buttons to the active window's current target. Every window attaches one
// (WindowController::SetToolbar). No window of this program registers a target, so the list
// stays empty and the navigation request stays 0; the dispatcher is kept so that the windows'
// flow (history button, navigation request) reads the same whether targets exist or not.
#include <cstdint>
#include <memory>
#include <vector>

namespace razazo {

// Navigation codes a target may leave in a window's navigation request.
enum NavigationCode : int32_t {
  kNavNone = 0,
  kNavInsert = 2000,
  kNavLast = 2004,
  kNavFirst = 2005,
  kNavPageDown = 2006,
  kNavPageUp = 2007,
  kNavNext = 2008,
  kNavPrevious = 2009,
  kNavHistory = 2011,  // the history button: recall the focused field
};

// A toolbar target: a browse or form that takes the toolbar's buttons while it is current.
class ToolbarTarget {
 public:
  virtual ~ToolbarTarget() = default;
  // Asked by SelectTarget(0): does this target want to be current?
  virtual bool WantsToolbar() = 0;
  // Becomes current: enable and show its buttons.
  virtual void TakeToolbar() = 0;
  // Redraws its buttons.
  virtual void DisplayButtons() = 0;
  // Handles a toolbar button; may set the window's navigation request.
  virtual void HandleButton(int button, int32_t& navigation_request) = 0;
};

class ToolbarDispatcher {
 public:
  struct Target {
    int32_t ID = 0;
    ToolbarTarget* OBJECT = nullptr;  // referred to, not owned
  };
  virtual ~ToolbarDispatcher() = default;

  // Creates the (empty) target list. Called by WindowController::SetToolbar.
  void InitToolbar();
  // Adds a target under an id (the id of an existing one is replaced).
  void AddTarget(int32_t id, ToolbarTarget& target);
  // id: that target becomes current and activates itself; 0: every target is asked and the last
  // that wants it becomes current. Unknown ids and an empty list change nothing.
  void SelectTarget(int32_t id);
  int32_t CurrentTarget() const { return current_; }
  bool HasTargets() const { return TARGETS && !TARGETS->empty(); }

  // Virtual operations, in slot order.
  virtual void ShowTarget();
  virtual void ReleaseToolbar();
  virtual void HandleToolbarButton(int button, int32_t& navigation_request);

  std::unique_ptr<std::vector<Target>> TARGETS;

 private:
  Target* Find(int32_t id);
  int32_t current_ = 0;
};

// The one dispatcher of the frame that every window attaches.
ToolbarDispatcher& FrameToolbar();

}  // namespace razazo

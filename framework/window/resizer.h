#pragma once
// The window resizer moves and stretches a window's controls when the user resizes the window,
// so that a layout designed at one size stays usable at any larger size. At start-up it records
// every control's designed rectangle and which control lies inside which (a control on a tab
// belongs to the tab's sheet; otherwise the smallest control that holds its top-left corner);
// on each window-sized event it computes every control's rectangle from its parent's designed
// and new rectangles by a positional rule and a resize rule per control, in decimal arithmetic
// (ResizeControl). Back at the designed size every control gets its designed rectangle exactly.
//
// A window procedure sets it up after OpenWindow and hands it to its controller:
//   resizer_.InitResizer(*window(), 2, 1, 0);
//   resizer_.AUTOTRANSPARENT = 1;
//   resizer_.SetParents();
//   SetResizer(resizer_);
// The controller passes it every window-sized event (WindowSized) and releases it in its
// Teardown. The resizer refers to the window, which must stay open until ReleaseResizer.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/window/window_controller.h"
#include "platform/window.h"

namespace razazo {

// Positional rules (POSITIONALSTRATEGY = horizontal + vertical).
enum ResizePosition : uint16_t {
  PositionMove = 0,  // scale the position with the parent
  PositionLockX = 1,
  PositionFixRight = 2,
  PositionFixLeft = 3,
  PositionFixCenterX = 4,
  PositionFixNearestX = 5,
  PositionLockY = 256,
  PositionFixBottom = 512,
  PositionFixTop = 768,
  PositionFixCenterY = 1024,
  PositionFixNearestY = 1280,
};
// Resize rules (RESIZESTRATEGY, bits).
enum ResizeRule : uint16_t {
  ResizeScale = 0,
  ResizeLockWidth = 1,
  ResizeLockHeight = 2,
  ResizeConstantRight = 4,   // the right edge keeps its distance to the parent's right edge
  ResizeConstantBottom = 8,  // the bottom edge keeps its distance to the parent's bottom edge
};

class Resizer : public WindowResizer {
 public:
  struct WindowRect {
    int32_t XPOS = 0;
    int32_t YPOS = 0;
    int32_t WIDTH = 0;
    int32_t HEIGHT = 0;
    uint8_t MAXIMIZED = 0;
    uint8_t ICONIZED = 0;
  };
  // One managed control (CONTROLQUEUE), keyed by its number.
  struct ControlEntry {
    int32_t CONTROL = 0;
    int32_t TYPE = 0;
    uint8_t HASCHILDREN = 0;
    uint16_t POSITIONALSTRATEGY = 0;
    uint16_t RESIZESTRATEGY = 0;
    int32_t XPOS = 0;  // designed rectangle
    int32_t YPOS = 0;
    int32_t WIDTH = 0;
    int32_t HEIGHT = 0;
    int32_t PARENTID = 0;  // 0 = the window
    Rect Designed() const { return {XPOS, YPOS, WIDTH, HEIGHT}; }
  };
  // One control of a resize pass (RESIZELIST).
  struct WorkEntry {
    int32_t PRIORITY = 0;
    int32_t CONTROLID = 0;
    int32_t TYPE = 0;
    Rect BEFORE;
    Rect AFTER;
  };

  Resizer() = default;
  ~Resizer() override;
  Resizer(const Resizer&) = delete;
  Resizer& operator=(const Resizer&) = delete;

  // Creates the queues, keeps `app_strategy` (1, 2 or 3: the default rules, below), asks the
  // window for resizing events at once, records the controls (SnapshotControls; with strategy 2
  // also SetParents); with `set_minimum` (`set_maximum`) the window cannot be made smaller
  // (larger) than designed. REQUIRES: `window` is open and stays open until ReleaseResizer.
  void InitResizer(Window& window, uint8_t app_strategy, uint8_t set_minimum, uint8_t set_maximum);
  // Forgets the window and disposes of both queues. Idempotent.
  void ReleaseResizer();

  // Gives one control rules of its own instead of the default ones. REQUIRES: InitResizer.
  void SetStrategy(int32_t control, uint16_t positional, uint16_t resize);

  // --- WindowResizer -------------------------------------------------------------------------
  void WindowSized() override { ResizeWindow(); }
  void Teardown() override { ReleaseResizer(); }

  // --- Virtual operations, in slot order -----------------------------------------------------
  // The control `control` lies in: its sheet (a tab counts as its sheet), else the smallest
  // managed control holding its top-left corner; 0 = the window.
  virtual int32_t FindParent(int32_t control);
  // Records the window's rectangle and every control's designed rectangle (new controls with
  // their default rules, parent 0).
  virtual void SnapshotControls();
  virtual void ResizeWindow() { ResizeFrom(0); }
  // Lays out the children of `parent` (0 = the window) for the window's current size; 1 when a
  // pass ran, 0 when nothing was to do (no controls, or the size is the one of the last pass).
  virtual uint8_t ResizeFrom(int32_t parent);
  // The window and every control back to the designed size.
  virtual void RestoreOriginalSize();
  // Every control's PARENTID from FindParent.
  virtual void SetParents();
  // The control's new rectangle: `designed_parent` (O) became `new_parent` (N); `designed` (C)
  // is the control's designed rectangle. Uses the control's rules; see the .cpp.
  virtual Rect ResizeControl(const Rect& designed_parent, const Rect& new_parent,
                             const Rect& designed, uint16_t positional, uint16_t resize);

  // The managed control's entry, nullptr when it is not managed.
  const ControlEntry* Entry(int32_t control) const;

  // --- Members -------------------------------------------------------------------------------
  uint8_t APPSTRATEGY = 0;
  uint8_t AUTOTRANSPARENT = 0;
  WindowRect ORIGWIN;
  std::unique_ptr<std::vector<ControlEntry>> CONTROLQUEUE;
  uint8_t DEFERMOVES = 0;
  WindowRect PREVIOUSWIN;
  uint8_t RESIZECALLED = 0;
  std::unique_ptr<std::vector<WorkEntry>> RESIZELIST;

 private:
  ControlEntry* MutableEntry(int32_t control);
  // Lays out every control whose parent is `parent`, which went from `designed` to `now`, and
  // so on down to their children.
  void ResizeChildren(int32_t parent, const Rect& designed, const Rect& now);
  void MoveTo(int32_t control, const Rect& rect);
  Rect WindowNow() const;

  Window* window_ = nullptr;
};

}  // namespace razazo

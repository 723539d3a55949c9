#pragma once
// The Qt backend's own windows outside the window model: the message boxes and popup menus a
// runtime thread waits on, the help window and the printer set-up. None is modal, so the rest
// of the program stays usable while one is open. Internal to the Qt backend.
#include <QPoint>
#include <QPointer>
#include <string>

#include "platform/message_box.h"
#include "platform/window.h"

class QDialog;
class QPrinter;
class QWidget;

namespace razazo {

// Shows the message box of the waiting request `id`, owned by `owner` (nullptr: none) and
// centred over `over` when that is another widget. Answers WindowSystem::Answer(id, button)
// once: with the button clicked or, closed without one, with Cancel when it is offered, else
// the default button. The program's own buttons (`button_texts`) replace the standard ones and
// answer their 1-based number; closed without one, it answers the last of them. Deletes itself
// when closed; the caller may only refer to it.
QWidget* OpenMessageBox(int id, const MessageRequest& request, QWidget* owner, QWidget* over);

// Pops up the runtime's menu text (see WindowBackend::ShowPopup) at the global point `at` for
// the waiting request `id`. Answers the chosen item (1-based), or 0 when it closes without a
// choice. Deletes itself when closed; the caller may only refer to it.
QWidget* OpenPopup(int id, const std::string& menu, QWidget* parent, QPoint at);

// Shows the program's help for `action` (contents, searching, help on help) in `help`, which is
// made as a child of `parent` on first use and reused while it lives.
void ShowHelp(QPointer<QDialog>& help, QWidget* parent, StandardAction action);

// Qt's printer set-up for `printer`, which must outlive the dialog.
void OpenPrintSetup(QPrinter& printer, QWidget* parent);

}  // namespace razazo

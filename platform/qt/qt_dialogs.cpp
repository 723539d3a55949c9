/*
 * Builds the Qt backend's non-modal windows that sit outside the window model. Message boxes and
 * popup menus each belong to a waiting request id and report back through WindowSystem::Answer. A
 * message box answers exactly once: either from a click or, when it is destroyed unanswered, with
 * a fallback. A popup answers a chosen item's number, and 0 after hiding. The help dialog is kept
 * in the caller's guarded pointer and rebuilt only after it has been deleted.
 */
#include "platform/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "platform/qt/qt_text.h"

namespace razazo {
namespace {

// "|" breaks a line in the runtime's message texts.
QString MessageText(const std::string& utf8) {
  return Q(utf8).replace(QLatin1Char('|'), QLatin1Char('\n'));
}

// Picks the help page for an action. The search action gets the general contents plus a search
// hint, help-on-help gets its own short page, and any other action gets the plain contents.
QString HelpHtml(StandardAction action) {
  const QString contents = QStringLiteral(
      "<h2>Razazo - Kalkulation</h2>"
      "<p>Das Programm kalkuliert Etiketten mit Razazo-Beschichtung (Vitrana) und f&uuml;hrt "
      "Auftr&auml;ge vom Angebot &uuml;ber den Lieferschein bis zur Rechnung.</p>"
      "<h3>Men&uuml;</h3><ul>"
      "<li><b>Auftr&auml;ge / Kalkulationen</b>: Auftr&auml;ge mit Positionen, Ausdruck von "
      "Angebot, Lieferschein und Rechnung; Kalkulationen ohne Auftrag.</li>"
      "<li><b>Ausdrucke</b>: Listen der Dateien in der gew&auml;hlten Sortierung.</li>"
      "<li><b>Stand.-Einstellungen</b>: Fremdleistungen, Fixkosten, Lohnkosten, die "
      "Werksangaben von Vitrana, Standard-Texte, Steuernummer und MwSt-Satz.</li>"
      "<li><b>Window</b>: Fenster nebeneinander oder &uuml;berlappend anordnen.</li></ul>"
      "<h3>Bedienung</h3><ul>"
      "<li>Jede Funktion &ouml;ffnet ein eigenes Fenster; mehrere Fenster k&ouml;nnen "
      "gleichzeitig offen sein.</li>"
      "<li>Tab wechselt zum n&auml;chsten Feld, Enter l&ouml;st die hervorgehobene "
      "Schaltfl&auml;che aus.</li>"
      "<li>Strg+' holt den zuletzt gespeicherten Wert eines Feldes zur&uuml;ck.</li></ul>");
  switch (action) {
    case StandardAction::kHelpSearch:
      return contents + QStringLiteral(
                            "<p><i>Suchen: Strg+F im Hilfefenster oder das Suchfeld oben "
                            "benutzen.</i></p>");
    case StandardAction::kHelpOnHelp:
      return QStringLiteral(
          "<h2>Hilfe benutzen</h2><p>&Uuml;ber <b>Hilfe &rarr; Contents</b> erscheint diese "
          "&Uuml;bersicht. <b>Search for Help On...</b> &ouml;ffnet sie mit einem Suchfeld: "
          "Begriff eingeben und Enter dr&uuml;cken, weiter suchen mit erneutem Enter.</p>");
    default:
      return contents;
  }
}

}  // namespace

QWidget* OpenMessageBox(int id, const MessageRequest& request, QWidget* owner, QWidget* over) {
  auto* box = new QMessageBox(owner);
  // A plain dialog window that is not modal, so the answer comes from the signal handlers below
  // rather than from exec(). Deleting on close is what fires the destroyed handler.
  box->setWindowFlags(Qt::Dialog);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(Q(request.title));
  box->setText(MessageText(request.text));
  // One name per request, e.g. id 7 gives messagebox7, so several open boxes stay distinguishable
  // by name.
  box->setObjectName(QStringLiteral("messagebox%1").arg(id));
  switch (request.icon) {
    case MessageIcon::kInformation:
      box->setIcon(QMessageBox::Information);
      break;
    case MessageIcon::kExclamation:
      box->setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::kQuestion:
      box->setIcon(QMessageBox::Question);
      break;
    case MessageIcon::kHand:
      box->setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::kNone:
      break;
  }
  struct Map {
    int ours;
    QMessageBox::StandardButton qt;
  };
  const Map map[] = {{kButtonOk, QMessageBox::Ok},        {kButtonYes, QMessageBox::Yes},
                     {kButtonNo, QMessageBox::No},        {kButtonAbort, QMessageBox::Abort},
                     {kButtonRetry, QMessageBox::Retry},  {kButtonIgnore, QMessageBox::Ignore},
                     {kButtonCancel, QMessageBox::Cancel}};
  // The program's own buttons ("&JA", "&NEIN") replace the standard ones.
  const bool own = !request.button_texts.empty();
  // No standard buttons are shown when the program's own are given. A request with no buttons at
  // all still shows OK, so the box can always be answered by a click.
  int buttons = own ? 0 : request.buttons == 0 ? kButtonOk : request.buttons;
  // Held through a shared pointer because the click handler copies it and outlives this function.
  // It maps each added button to the answer it stands for.
  auto answers = std::make_shared<std::map<QAbstractButton*, int>>();
  for (const Map& m : map) {
    if (!(buttons & m.ours)) continue;
    QAbstractButton* b = box->addButton(m.qt);
    (*answers)[b] = m.ours;
    if (request.default_button == m.ours) box->setDefaultButton(static_cast<QPushButton*>(b));
  }
  // A box closed without a click answers Cancel when Cancel is shown, else the default button;
  // e.g. Yes|No with default No answers No.
  int fallback = (buttons & kButtonCancel) ? kButtonCancel : request.default_button;
  if (own) {
    for (const auto& [text, answer] : MessageButtons(request)) {
      QPushButton* b = box->addButton(Q(text), QMessageBox::ActionRole);
      (*answers)[b] = answer;
      if (request.default_button == answer) box->setDefaultButton(b);
    }
    // Closing the box answers the last one, the answer that changes nothing ("&NEIN").
    fallback = static_cast<int>(request.button_texts.size());
  }
  // Shared by both handlers, so a click followed by the box's destruction still gives a single
  // answer.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [id, answers, answered](QAbstractButton* b) {
                     auto it = answers->find(b);
                     // Clicks on buttons outside the map, or after the first answer, are ignored.
                     if (it == answers->end() || *answered) return;
                     *answered = true;
                     WindowSystem::Get().Answer(id, it->second);
                   });
  QObject::connect(box, &QObject::destroyed, [id, answered, fallback] {
    if (!*answered) WindowSystem::Get().Answer(id, fallback);
  });
  box->show();
  // Moved only after show(), so the centring uses the shown size. Over the owner itself, the
  // default placement is kept.
  if (over && over != owner) {
    QPoint center = over->mapToGlobal(over->rect().center());
    box->move(center - QPoint(box->width() / 2, box->height() / 2));
  }
  box->raise();
  box->activateWindow();
  return box;
}

QWidget* OpenPopup(int id, const std::string& menu, QWidget* parent, QPoint at) {
  auto* m = new QMenu(parent);
  m->setAttribute(Qt::WA_DeleteOnClose);
  m->setObjectName(QStringLiteral("popup%1").arg(id));
  const std::vector<PopupItem> items = ParsePopupMenu(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    QAction* a = m->addAction(Q(items[i].text));
    a->setEnabled(!items[i].disabled);
    if (items[i].checked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    // Items answer by 1-based position, e.g. the third parsed item answers 3.
    int number = static_cast<int>(i) + 1;
    QObject::connect(a, &QAction::triggered, m,
                     [id, number] { WindowSystem::Get().Answer(id, number); });
  }
  // Closing the menu without a choice answers 0, once the chosen item (if any) has answered.
  QObject::connect(m, &QMenu::aboutToHide, m,
                   [id] { QTimer::singleShot(0, [id] { WindowSystem::Get().Answer(id, 0); }); });
  m->popup(at);
  return m;
}

void ShowHelp(QPointer<QDialog>& help, QWidget* parent, StandardAction action) {
  // The QPointer turns null once the dialog has deleted itself on close, so the next call builds a
  // fresh one.
  if (!help) {
    auto* d = new QDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Hilfe - Razazo - Kalkulation"));
    d->setObjectName(QStringLiteral("help"));
    auto* layout = new QVBoxLayout(d);
    auto* find = new QLineEdit(d);
    find->setObjectName(QStringLiteral("helpsearch"));
    find->setPlaceholderText(QStringLiteral("Suchen ..."));
    auto* text = new QTextBrowser(d);
    text->setObjectName(QStringLiteral("helptext"));
    layout->addWidget(find);
    layout->addWidget(text);
    QObject::connect(find, &QLineEdit::returnPressed, d, [find, text] {
      // Searches on from the cursor. On a miss it wraps to the top and tries once more, so
      // repeated Enter cycles through every match.
      if (!text->find(find->text())) {
        text->moveCursor(QTextCursor::Start);
        text->find(find->text());
      }
    });
    d->resize(520, 420);
    help = d;
  }
  // Found by object name, since a reused dialog was built by an earlier call.
  auto* text = help->findChild<QTextBrowser*>(QStringLiteral("helptext"));
  auto* find = help->findChild<QLineEdit*>(QStringLiteral("helpsearch"));
  text->setHtml(HelpHtml(action));
  find->setVisible(action == StandardAction::kHelpSearch);
  help->show();
  help->raise();
  if (action == StandardAction::kHelpSearch) find->setFocus();
}

void OpenPrintSetup(QPrinter& printer, QWidget* parent) {
  auto* d = new QPrintDialog(&printer, parent);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("printsetup"));
  d->setWindowTitle(QStringLiteral("Druckereinstellungen"));
  // Not modal and deleting itself on close, so the call returns at once; the printer is changed by
  // the dialog, not here.
  d->setModal(false);
  d->show();
}

}  // namespace razazo

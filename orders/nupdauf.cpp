/*
 * Runs the order form: one auftrag record shown as a quote, delivery note or invoice, with its
 * akalk positions in a list and quick picks from the standard texts. Setup opens the four files,
 * builds the positions list and the four text lists, and binds the running totals to the window.
 * OnOpened, reached through OnWindowEvent, fills in defaults and enters the stored status.
 * EnterStatus and ApplyStatusLayout fill that status's numbers and dates and show only that
 * document's groups. OK writes the running totals into the order, and Teardown deletes the
 * positions of a new order that was never stored.
 */
#include "orders/nupdauf.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/record_id.h"
#include "calc/order_totals.h"
#include "framework/window/procedure.h"
#include "platform/datetime.h"
#include "platform/message_box.h"

namespace razazo {

// Shared with whatever else reads it, and bound to the check box: exactly "JA" prints each
// document twice, any other value once. OnOpened resets it to "JA" on every opening.
std::string PrintTwice = "JA";

namespace {

// Highest control number; the layout is padded up to it so that a control's position equals its
// number, which Setup's history loop relies on.
constexpr int kControls = 95;

ControlDecl Text(int x, int y, int w, std::string text) {
  return Control(kControlString, std::move(text)).At({x, y, w, 9});
}
// A prompt sits one unit below the given y, so it shares its row with an entry built at the same
// y.
ControlDecl Prompt(int x, int y, int w, std::string text) {
  return Control(kControlPrompt, std::move(text)).At({x, y + 1, w, 9});
}
template <class E>
ControlDecl Entry(E id, int x, int y, int w, std::string use, std::string picture) {
  return Control(kControlEntry)
      .Id(id)
      .Use(std::move(use))
      .Picture(std::move(picture))
      .At({x, y, w, 10});
}
// A field the form shows but does not let the user type.
template <class E>
ControlDecl Shown(E id, int x, int y, int w, std::string use, std::string picture) {
  return Control(kControlString)
      .Id(id)
      .Use(std::move(use))
      .Picture(std::move(picture))
      .At({x, y, w, 10});
}
template <class E>
ControlDecl Label(E id, int x, int y, int w, std::string text) {
  return Control(kControlString, std::move(text)).Id(id).At({x, y, w, 9});
}
template <class E>
ControlDecl TextList(E id, int x, int y, const char* format) {
  return Control(kControlList).Id(id).At({x, y, 196, 32}).Format(format);
}

constexpr const char* kTextColumns = "50L~Kurz-Beschr.~|90L~1. Zeile~|90L~2. Zeile~|50L~Text-Kat.~";
constexpr const char* kIntroColumns = "50L~Kurzbeschr.~|90L~1. Zeile~|90L~2. Zeile~|50L~Text-Kat.~";
constexpr const char* kSignatureColumns =
    "50L~Kurz-Beschr.~|90L~1. Zeile~|90L~3. Zeile~|50L~Text-Kat.~";
constexpr const char* kPositionColumns =
    "96L~Beschreibung~|56R~Etik.-Stück~|60R~Preis /Stück~|70R~Preis / Gesamt~|"
    "96R~benötigte Menge Vitrana /kg~";

WindowLayout BuildBrims028() {
  WindowLayout l;
  l.name = "brimsel_qor$brims028";
  l.title = "";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 640, 446};
  std::map<int, ControlDecl> c;

  // Title of the document and its status.
  c[kOrderTitleQuote] = Label(kOrderTitleQuote, 8, 4, 110, "ANGEBOT");
  // The three titles share one spot; ApplyStatusLayout hides all of them except the status's own.
  c[kOrderTitleDelivery] = Label(kOrderTitleDelivery, 8, 4, 110, "LIEFERSCHEIN");
  c[kOrderTitleInvoice] = Label(kOrderTitleInvoice, 8, 4, 110, "RECHNUNG");
  c[kOrderStatus] = Shown(kOrderStatus, 124, 4, 80, "AUF:STATID", "s15");
  // The option holds the three status radios. Their values, set below, are the strings stored in
  // STATID and matched by EnterStatus and ApplyStatusLayout.
  c[kOrderStatusOption] = Control(kControlOption).Id(kOrderStatusOption).At({330, 0, 302, 16});
  c[kOrderRadioQuote] = Control(kControlRadio, "  Angebot  ")
                            .Id(kOrderRadioQuote)
                            .At({336, 4, 80, 10})
                            .Parent(kOrderStatusOption);
  c[kOrderRadioDelivery] = Control(kControlRadio, "  Lieferschein  ")
                               .Id(kOrderRadioDelivery)
                               .At({420, 4, 96, 10})
                               .Parent(kOrderStatusOption);
  c[kOrderRadioInvoice] = Control(kControlRadio, "  Rechnung  ")
                              .Id(kOrderRadioInvoice)
                              .At({520, 4, 80, 10})
                              .Parent(kOrderStatusOption);
  c[kOrderRadioQuote].value = "Angebot";
  c[kOrderRadioDelivery].value = "Lieferschein";
  c[kOrderRadioInvoice].value = "Rechnung";

  // Customer.
  c[31] = Prompt(8, 22, 70, "Firma/ Kunde ");
  c[kOrderCustomer1] = Entry(kOrderCustomer1, 80, 22, 230, "AUF:KUND1", "s50");
  c[kOrderCustomer2] = Entry(kOrderCustomer2, 80, 34, 230, "AUF:KUND2", "s50");
  c[33] = Prompt(8, 46, 70, "Strasse / Nr. ");
  c[kOrderStreet] = Entry(kOrderStreet, 80, 46, 230, "AUF:STR", "s50");
  c[37] = Prompt(8, 58, 70, "PLZ / Ort ");
  c[kOrderPostcode] = Entry(kOrderPostcode, 80, 58, 40, "AUF:PLZ", "s7");
  c[kOrderTown] = Entry(kOrderTown, 124, 58, 186, "AUF:ORT", "s50");

  // Numbers and dates.
  c[40] = Prompt(322, 22, 74, "Auftragsnummer ");
  c[kOrderNumber] = Entry(kOrderNumber, 398, 22, 100, "AUF:ANNR", "s20");
  c[45] = Prompt(506, 22, 40, "Datum:");
  c[kOrderDate] = Entry(kOrderDate, 548, 22, 84, "AUF:ADAT", "d6.");
  c[48] = Prompt(322, 34, 74, "Lieferschein-Nr. ");
  c[kOrderDeliveryNumber] = Entry(kOrderDeliveryNumber, 398, 34, 100, "AUF:LIENR", "s20");
  c[49] = Prompt(506, 34, 40, "Lieferung:");
  c[kOrderDeliveryDateEntry] = Entry(kOrderDeliveryDateEntry, 548, 34, 84, "AUF:LDAT", "d6.");
  c[59] = Prompt(322, 46, 74, "Rechnungs-Nr. ");
  c[kOrderInvoiceNumber] = Entry(kOrderInvoiceNumber, 398, 46, 100, "AUF:RECNR", "s20");
  c[61] = Prompt(506, 46, 40, "Rechnung:");
  c[kOrderInvoiceDateEntry] = Entry(kOrderInvoiceDateEntry, 548, 46, 84, "AUF:RDAT", "d6.");

  // Printed flags and dates: quote, delivery note, invoice.
  c[63] = Text(322, 60, 74, " ausgedruckt? ");
  c[kOrderQuotePrinted] = Shown(kOrderQuotePrinted, 398, 60, 24, "AUF:ANGE", "s4");
  c[kOrderQuotePrintedOn] = Shown(kOrderQuotePrintedOn, 424, 60, 44, "AUF:ADATDR", "d6.");
  c[kOrderDeliveryPrinted] = Shown(kOrderDeliveryPrinted, 478, 60, 24, "AUF:LIEF", "s4");
  c[kOrderDeliveryPrintedOn] = Shown(kOrderDeliveryPrintedOn, 504, 60, 44, "AUF:LIEDATDR", "d6.");
  c[kOrderInvoicePrinted] = Shown(kOrderInvoicePrinted, 558, 60, 24, "AUF:RECHN", "s4");
  c[kOrderInvoicePrintedOn] = Shown(kOrderInvoicePrintedOn, 584, 60, 44, "AUF:RECDATDR", "d6.");
  c[65] = Text(322, 70, 300, " am:  Angebot / Lieferschein / Rechnung");

  // Delivery (F) and invoice (G) dates as shown on the document.
  c[kOrderDeliveryDateLabel] = Label(kOrderDeliveryDateLabel, 8, 74, 66, "Lieferung vom ");
  // Read-only copy of the same LDAT field as the entry above. OnFieldEvent redisplays after either
  // date entry, so this copy and the RDAT copy follow the typed dates.
  c[kOrderDeliveryDate] = Shown(kOrderDeliveryDate, 80, 74, 60, "AUF:LDAT", "d6.");
  c[kOrderInvoiceDateLabel] = Label(kOrderInvoiceDateLabel, 160, 74, 66, "Rechnung vom ");
  c[kOrderInvoiceDate] = Shown(kOrderInvoiceDate, 230, 74, 60, "AUF:RDAT", "d6.");

  // Positions.
  c[kOrderPositionSheet] = Control(kControlSheet).Id(kOrderPositionSheet).At({4, 86, 632, 112});
  c[kOrderPositionTab] =
      Control(kControlTab, " / (Kalkulationen)").Id(kOrderPositionTab).Parent(kOrderPositionSheet);
  c[kOrderPositions] =
      Control(kControlList).Id(kOrderPositions).At({10, 102, 500, 90}).Format(kPositionColumns);
  c[kOrderPositionInsert] =
      Control(kControlButton, "Neue Position").Id(kOrderPositionInsert).At({516, 104, 112, 16});
  c[kOrderPositionChange] =
      Control(kControlButton, "Detail Position").Id(kOrderPositionChange).At({516, 124, 112, 16});
  c[kOrderPositionDelete] =
      Control(kControlButton, "Löschen Posiotion").Id(kOrderPositionDelete).At({516, 144, 112, 16});

  // Introduction (A).
  c[kOrderIntroPrompt] = Label(kOrderIntroPrompt, 8, 204, 100, "Einleitungstext / Anrede ");
  c[kOrderIntro1] = Entry(kOrderIntro1, 110, 204, 316, "AUF:ETXT1", "s80");
  c[kOrderIntro2] = Entry(kOrderIntro2, 110, 216, 316, "AUF:ETXT2", "s80");
  c[kOrderIntro3] = Entry(kOrderIntro3, 110, 228, 316, "AUF:ETXT3", "s80");
  c[kOrderIntroPick] = Label(kOrderIntroPick, 436, 196, 100, "Schnell - Auswahl ");
  c[kOrderIntroList] = TextList(kOrderIntroList, 436, 206, kIntroColumns);
  // Payment terms (B).
  c[kOrderPaymentPrompt] = Label(kOrderPaymentPrompt, 8, 246, 100, "Zahlungsweise ");
  c[kOrderPayment1] = Entry(kOrderPayment1, 110, 246, 316, "AUF:ZTXT1", "s80");
  c[kOrderPayment2] = Entry(kOrderPayment2, 110, 258, 316, "AUF:ZTXT2", "s80");
  c[kOrderPayment3] = Entry(kOrderPayment3, 110, 270, 316, "AUF:ZTXT3", "s80");
  c[kOrderPaymentPick] = Label(kOrderPaymentPick, 436, 238, 100, "Schnell - Auswahl ");
  c[kOrderPaymentList] = TextList(kOrderPaymentList, 436, 248, kTextColumns);
  // Additional information, always shown.
  c[78] = Text(8, 288, 100, "zusätzliche Informationen ");
  c[kOrderInfo1] = Entry(kOrderInfo1, 110, 288, 316, "AUF:UTXT1", "s80");
  c[kOrderInfo2] = Entry(kOrderInfo2, 110, 300, 316, "AUF:UTXT2", "s80");
  c[kOrderInfo3] = Entry(kOrderInfo3, 110, 312, 316, "AUF:UTXT3", "s80");
  c[kOrderInfoList] = TextList(kOrderInfoList, 436, 288, kTextColumns);
  // Signature (C).
  c[kOrderSignaturePrompt] = Label(kOrderSignaturePrompt, 8, 330, 100, "Unterschrift:  ");
  c[kOrderSignature1] = Entry(kOrderSignature1, 110, 330, 160, "AUF:UTXT4", "s40");
  c[kOrderSignature3] = Entry(kOrderSignature3, 110, 342, 160, "AUF:UTXT6", "s40");
  c[kOrderSignaturePick] = Label(kOrderSignaturePick, 436, 322, 100, "Schnell - Auswahl ");
  c[kOrderSignatureList] = TextList(kOrderSignatureList, 436, 330, kSignatureColumns);

  // Quote totals (D) and invoice totals (E) share the row: one of them shows.
  c[kOrderQuoteTotalsLabel] = Label(kOrderQuoteTotalsLabel, 8, 370, 70, "Gesamt- Auftrag. ");
  c[kOrderQuoteNetLabel] = Label(kOrderQuoteNetLabel, 80, 370, 60, "(netto) Preis:");
  // Has no field behind it: Setup binds the quote and invoice totals to the running values.
  c[kOrderQuoteNet] = Shown(kOrderQuoteNet, 142, 370, 56, "", "n10.`2");
  c[kOrderQuoteEur] = Label(kOrderQuoteEur, 202, 370, 20, "EUR");
  c[kOrderQuoteResinLabel] = Label(kOrderQuoteResinLabel, 230, 370, 56, " ben. Menge:");
  c[kOrderQuoteResin] = Shown(kOrderQuoteResin, 288, 370, 56, "", "n11.`3");
  c[kOrderQuoteKg] = Label(kOrderQuoteKg, 348, 370, 20, "kg  ");
  c[kOrderInvoiceTotalsLabel] = Label(kOrderInvoiceTotalsLabel, 8, 382, 70, "Rechnungsbetrag:");
  c[kOrderInvoiceNet] = Shown(kOrderInvoiceNet, 80, 382, 56, "", "n10.`2");
  c[kOrderInvoiceVatLabel] =
      Label(kOrderInvoiceVatLabel, 140, 382, 110, "EUR     zzgl.       % Mwst.:");
  // MWST comes from the order record; OnOpened fills it from the mwst file when it is zero or
  // blank.
  c[kOrderVatRate] = Shown(kOrderVatRate, 252, 382, 14, "AUF:MWST", "n2");
  c[kOrderInvoiceVat] = Shown(kOrderInvoiceVat, 270, 382, 50, "", "n10.`2");
  c[kOrderInvoiceGrossLabel] = Label(kOrderInvoiceGrossLabel, 324, 382, 70, "EUR       GESAMT:");
  c[kOrderInvoiceGross] = Shown(kOrderInvoiceGross, 396, 382, 56, "", "n10.`2");
  c[kOrderInvoiceEur] = Label(kOrderInvoiceEur, 456, 382, 20, "EUR");

  // Printing and the form's buttons.
  c[kOrderPrintTwiceLabel] = Label(kOrderPrintTwiceLabel, 8, 402, 56, "Druck  2 x  ?");
  c[kOrderPrintTwice] = Control(kControlCheck).Id(kOrderPrintTwice).At({66, 402, 12, 10});
  // When ticked, the check box writes "JA" into PrintTwice, which Setup binds to it; when cleared,
  // it writes "NEIN".
  c[kOrderPrintTwice].value = "JA";
  c[kOrderPrintTwice].off_value = "NEIN";
  // "JA" with the copy image and "NEIN" share one place; ShowPrintTwice shows one side and hides
  // the other.
  c[kOrderPrintTwiceYes] = Label(kOrderPrintTwiceYes, 80, 402, 24, " JA ");
  c[kOrderPrintTwiceImage] =
      Control(kControlImage).Id(kOrderPrintTwiceImage).Icon("copy_haa.ico").At({106, 400, 14, 14});
  c[kOrderPrintTwiceNo] = Label(kOrderPrintTwiceNo, 80, 402, 24, "NEIN ");
  c[kOrderPrint] =
      Control(kControlButton, "Druck").Id(kOrderPrint).Icon("WIZPRN.ICO").At({352, 400, 64, 18});
  c[kOrderOk] = Control(kControlButton, " Ende")
                    .Id(kOrderOk)
                    .Icon("TINEXITS.ICO")
                    .At({422, 400, 64, 18})
                    .Default();
  c[kOrderCancel] = Control(kControlButton, "Abbruch")
                        .Id(kOrderCancel)
                        .Icon("cancel_haa.ico")
                        .At({492, 400, 64, 18});
  c[kOrderHelp] = Control(kControlButton, "Help")
                      .Id(kOrderHelp)
                      .At({562, 400, 64, 18})
                      .Does(StandardAction::kHelpContents);
  c[90] = Text(8, 424, 400, "Die Texte in der Schnell- Auswahl können unter:");
  c[92] = Text(8, 434, 400, "Stand.-Einstellungen   ..... Standard -Texte geändert werden.");

  // Fills 1 to 95; gaps get a zero-size string, so controls[n-1] is always control n.
  for (int n = 1; n <= kControls; ++n) {
    auto it = c.find(n);
    l.controls.push_back(it != c.end() ? it->second : Control(kControlString).At({0, 0, 0, 0}));
  }
  return l;
}

// Groups of controls the status shows and hides.
const std::vector<int> kIntro = {kOrderIntroPrompt, kOrderIntro1,    kOrderIntro2,
                                 kOrderIntro3,      kOrderIntroList, kOrderIntroPick};
const std::vector<int> kPayment = {kOrderPaymentPrompt, kOrderPayment1,    kOrderPayment2,
                                   kOrderPayment3,      kOrderPaymentList, kOrderPaymentPick};
const std::vector<int> kSignature = {kOrderSignaturePrompt, kOrderSignature1, kOrderSignature3,
                                     kOrderSignatureList, kOrderSignaturePick};
// The quote totals and invoice totals share a row, and no row of kShapes turns both on, so at most
// one group shows.
const std::vector<int> kQuoteTotals = {
    kOrderQuoteTotalsLabel, kOrderQuoteNetLabel, kOrderQuoteNet, kOrderQuoteEur,
    kOrderQuoteResinLabel,  kOrderQuoteResin,    kOrderQuoteKg};
const std::vector<int> kInvoiceTotals = {
    kOrderInvoiceTotalsLabel, kOrderInvoiceNet,        kOrderInvoiceVatLabel, kOrderVatRate,
    kOrderInvoiceVat,         kOrderInvoiceGrossLabel, kOrderInvoiceGross,    kOrderInvoiceEur};
const std::vector<int> kDeliveryDate = {kOrderDeliveryDateLabel, kOrderDeliveryDate};
const std::vector<int> kInvoiceDate = {kOrderInvoiceDateLabel, kOrderInvoiceDate};

RecordBuffer& Order() { return AuftragRecord(); }
// The history buffer outlives every form that uses it: Ctrl+' recalls the last saved values.
RecordBuffer& History() {
  // Built on the first call from the auftrag layout and kept for the program's life.
  static RecordBuffer buffer(AuftragLayout());
  return buffer;
}
// Drops trailing spaces, e.g. "Rechnung  " gives "Rechnung". An all-blank field gives npos, npos +
// 1 wraps to 0, and the result is empty.
std::string Trimmed(const RecordBuffer& r, const char* field) {
  std::string t = r.Get(field).AsText();
  return t.substr(0, t.find_last_not_of(' ') + 1);
}
bool IsZero(const RecordBuffer& r, const char* field) { return r.Get(field).IsZeroOrBlank(); }
std::string Upper(std::string s) {
  // The unsigned char cast keeps std::toupper defined for chars with negative values.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The documents: status (upper case), print-out procedure, question, flag and print date.
struct Document {
  const char* status;
  const char* procedure;
  const char* question;
  const char* flag;
  const char* printed_on;
};
// The status keys are upper case because Print compares them with the upper-cased STATID, so
// "Rechnung" matches "RECHNUNG".
constexpr Document kDocuments[] = {
    {"ANGEBOT", "PrintAKA", "Wurde das Angebot korrekt ausgedruckt?|", "ANGE", "ADATDR"},
    {"LIEFERSCHEIN", "PrintAKAlief", "Wurde der Lieferschein korrekt ausgedruckt?|", "LIEF",
     "LIEDATDR"},
    {"RECHNUNG", "PrintAKArech", "Wurde die Rechnung korrekt ausgedruckt?|", "RECHN", "RECDATDR"},
};

}  // namespace

const LayoutDeclaration brims028(BuildBrims028);

// Deletes every akalk position whose AUFID equals order_id, in one transaction. Returns
// SeverityNone for a blank id, a missing file, no matches or success, and SeverityNotice after any
// failure.
Severity RemovePositionsOf(const std::string& order_id) {
  if (order_id.find_first_not_of(' ') == std::string::npos) return SeverityNone;
  FileManager& access = AkalkAccess();
  RecordBuffer buffer(AkalkLayout());
  // A local DataFile with its own buffer, so the scan does not move the shared AkalkRecord that
  // the positions list shows.
  DataFile file(AkalkLayout(), buffer, DataFileOf(AkalkLayout()).Name());
  int err = file.Open();
  if (err == kErrFileNotFound) return SeverityNone;
  // On any failure: roll back an open transaction, record a delete error with the file manager,
  // raise it, and report a notice.
  auto fail = [&] {
    if (InTransaction()) Rollback();
    access.RecordError(MsgDeleteFailed);
    access.RaiseLastError();
    return SeverityNotice;
  };
  if (err != kErrNone) return fail();
  const int key = AkalkLayout().KeyIndex("Keyauf");
  const int field = AkalkLayout().FieldIndex("AUFID");
  std::vector<int64_t> found;
  // SetAtKey positions by the key value held in the buffer, so the AUFID is placed there first.
  buffer.SetText(field, order_id);
  if (file.SetAtKey(key) != kErrNone) return fail();
  // The scan stops at the first record with another AUFID. Record pointers are gathered here, and
  // no record is deleted until the scan has finished.
  while ((err = file.Next()) == kErrNone && Trimmed(buffer, "AUFID") == order_id)
    found.push_back(file.Pointer());
  // kErrNoRecords only means the scan ran off the end of the file.
  if (err != kErrNone && err != kErrNoRecords) return fail();
  if (found.empty()) return SeverityNone;
  // The deletes run between Logout and Commit; a failed fetch or delete leaves through fail, which
  // rolls back.
  if (Logout(2, {&file}) != kErrNone) return fail();
  for (int64_t recno : found)
    if (file.GetByPointer(recno) != kErrNone || file.Delete() != kErrNone) return fail();
  if (Commit() != kErrNone) return fail();
  return SeverityNone;
}

NupdaufForm::NupdaufForm() = default;
NupdaufForm::~NupdaufForm() = default;

// Builds one quick-pick list over the text file, filtered to one category. For a signature, the
// third column shows TXT3 and TXT2 becomes the hidden field; for the other categories it is the
// reverse.
void NupdaufForm::SetUpTextPick(TextPick& pick, int control, const char* category, bool signature) {
  RecordBuffer& t = TextRecord();
  pick.view = std::make_unique<View>(DataFileOf(TextLayout()));
  pick.list.Setup(control, *this, TextRelation(), *pick.view);
  pick.list.AddListOrder(nullptr, -1);
  // E.g. the category "Zusatzinfo" gives the filter TEX:txtkat = 'Zusatzinfo'.
  pick.list.SetDefaultFilter(std::string("TEX:txtkat = '") + category + "'");
  pick.list.AddField(ValueRef::FieldOf(t, "TXTBEZ"), "S25");
  pick.list.AddField(ValueRef::FieldOf(t, "TXT1"), "s80");
  pick.list.AddField(ValueRef::FieldOf(t, signature ? "TXT3" : "TXT2"), "s80");
  pick.list.AddField(ValueRef::FieldOf(t, "TXTKAT"), "s20");
  pick.list.AddHiddenField(ValueRef::FieldOf(t, signature ? "TXT2" : "TXT3"));
}

Severity NupdaufForm::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  // Ctrl+' recalls values from History into every control registered below.
  HISTORYKEY = kKeyCtrlQuote;
  SetHistoryRecord(AuftragRecord(), History());
  const WindowLayout& layout = brims028();
  // Uses control number i + 1 because the layout was padded so that index and number line up. Only
  // controls whose Use starts with "AUF:" are registered.
  for (size_t i = 0; i < layout.controls.size(); ++i) {
    const std::string& use = layout.controls[i].use;
    if (use.rfind("AUF:", 0) == 0)
      AddHistoryControl(static_cast<int>(i) + 1, AuftragLayout().FieldIndex(use) + 1);
  }
  AddCloseButton(kOrderCancel, RequestCancelled);
  // All four files are opened before PrepareRequest; the first failure ends Setup with its
  // severity.
  for (RelationManager* file :
       {&AuftragRelation(), &AkalkRelation(), &MwstRelation(), &TextRelation()})
    if ((s = OpenFile(*file)) != SeverityNone) return s;
  PRIMARY = &AuftragRelation();
  CANCELACTION = CancelNoCheck;
  OKCONTROL = kOrderOk;
  // When PrepareRequest fails, Setup stops before any list or binding is built.
  if (PrepareRequest() != SeverityNone) return SeverityNotice;

  positions_view_ = std::make_unique<View>(DataFileOf(AkalkLayout()));
  positions.Setup(kOrderPositions, *this, AkalkRelation(), *positions_view_);
  positions.AddListOrder(nullptr, AkalkLayout().KeyIndex("Keyauf"));
  // Limits the positions list to the positions of the current auftrag record.
  positions.AddParentRange(AkalkRelation(), AuftragRelation());
  RecordBuffer& p = AkalkRecord();
  positions.AddField(ValueRef::FieldOf(p, "ETBEZ"), "s20");
  positions.AddField(ValueRef::FieldOf(p, "EST"), "n10.");
  positions.AddField(ValueRef::FieldOf(p, "KSTP"), "n10.`2");
  positions.AddField(ValueRef::FieldOf(p, "KGESP"), "n12.`2");
  positions.AddField(ValueRef::FieldOf(p, "ASKG"), "n11.`3");
  positions.AddHiddenField(ValueRef::FieldOf(p, "AUFID"));
  // The four filtered pick lists share the text record buffer, so QuickSelect reloads the clicked
  // list's row before it reads that buffer.
  SetUpTextPick(intro_, kOrderIntroList, "Einleitung", false);
  SetUpTextPick(info_, kOrderInfoList, "Zusatzinfo", false);
  SetUpTextPick(signature_, kOrderSignatureList, "Unterschrift", true);
  SetUpTextPick(payment_, kOrderPaymentList, "Zahlungsbedingung", false);

  Window& w = OpenWindow(layout);
  // The quote net and the invoice net are both bound to RunningNet, so both rows show the same
  // amount.
  w.Bind(kOrderQuoteNet, UseReal(RunningNet));
  w.Bind(kOrderQuoteResin, UseReal(RunningResinKg));
  w.Bind(kOrderInvoiceNet, UseReal(RunningNet));
  w.Bind(kOrderInvoiceVat, UseReal(RunningVat));
  w.Bind(kOrderInvoiceGross, UseReal(RunningGross));
  w.Bind(kOrderPrintTwice, UseText(PrintTwice));
  resizer_.InitResizer(w, 2, 1, 0);
  resizer_.AUTOTRANSPARENT = 1;
  resizer_.SetParents();
  SetResizer(resizer_);
  positions.INSERTCONTROL = kOrderPositionInsert;
  positions.CHANGECONTROL = kOrderPositionChange;
  positions.DELETECONTROL = kOrderPositionDelete;
  positions.ASKPROCEDURE = 1;
  // Runs after OpenWindow, because ShowPrintTwice does nothing without a window.
  ShowPrintTwice();
  ArmKeys();
  return SeverityNone;
}

// The base teardown runs first; a non-None severity returns before any cleanup of positions.
Severity NupdaufForm::Teardown() {
  Severity s = WindowController::Teardown();
  if (s != SeverityNone) return s;
  // A new order that was not stored leaves no positions behind.
  if (ORIGINALREQUEST == InsertRecord && RESPONSE != RequestCompleted) {
    (void)RemovePositionsOf(new_order_id_);
  }
  return SeverityNone;
}

void NupdaufForm::RunLoop() {
  if (Window* w = window()) {
    // The title is set each time the loop starts, from the current request; any other request gets
    // an empty title.
    w->SetTitle(REQUEST == InsertRecord   ? "NEUER Auftrag"
                : REQUEST == ChangeRecord ? "DETAILS / Änderungen"
                                          : "");
  }
  WindowController::RunLoop();
}

void NupdaufForm::PrimeNewRecord() {
  RecordBuffer& o = Order();
  // The id is also kept in new_order_id_, so Teardown can remove this order's positions if the
  // order is never stored.
  const std::string id = NewRecordId("AI", AuftragLayout(), "AUFID");
  new_order_id_ = id;
  o.Set("AUFID", Value::Text(id));
  o.Set("ADAT", Value::Long(Today()));
  // A new order starts with all three documents unprinted and as a quote.
  for (const char* flag : {"RECHN", "LIEF", "ANGE"}) o.Set(flag, Value::Text("NEIN"));
  o.Set("STATID", Value::Text("Angebot"));
}

uint8_t NupdaufForm::CallUpdate(uint16_t procedure, uint8_t request) {
  WindowController::CallUpdate(procedure, request);
  // A new position belongs to this order.
  if (request == InsertRecord) AkalkRecord().Set("AUFID", Order().Get("AUFID"));
  // The response of Upkalkauftg is returned unchanged. The redisplay shows the list and the bound
  // totals anew.
  uint8_t response = CallProcedure("Upkalkauftg", static_cast<RequestCode>(request));
  if (Window* w = window()) w->Display();
  return response;
}

void NupdaufForm::ShowPrintTwice() {
  Window* w = window();
  if (!w) return;
  // Only the exact text "JA" counts as printing twice.
  const bool twice = PrintTwice == "JA";
  w->Hide(kOrderPrintTwiceYes, !twice);
  w->Hide(kOrderPrintTwiceImage, !twice);
  w->Hide(kOrderPrintTwiceNo, twice);
}

void NupdaufForm::OnOpened() {
  RecordBuffer& o = Order();
  // An empty status becomes a quote, so ApplyStatusLayout finds a matching shape.
  if (Trimmed(o, "STATID").empty()) o.Set("STATID", Value::Text("Angebot"));
  PrintTwice = "JA";
  ShowPrintTwice();
  // The rate is read from the first mwst record in record order, with the file opened read-only
  // and shared. If the file does not open or has no record, MWST stays zero.
  if (IsZero(o, "MWST")) {
    // A new order takes today's rate and tax number; a stored one keeps its own.
    RecordBuffer rate(MwstLayout());
    DataFile mwst(MwstLayout(), rate, DataFileOf(MwstLayout()).Name());
    if (mwst.Open(kAccessReadOnly | kDenyNone) == kErrNone) {
      if (mwst.SetRecordOrder() == kErrNone && mwst.Next() == kErrNone) {
        o.Set("MWST", rate.Get("MWST"));
        o.Set("STEUNR", rate.Get("STEUNR"));
      }
      mwst.Close();
    }
  }
  // A zero or blank order date becomes today.
  if (IsZero(o, "ADAT")) o.Set("ADAT", Value::Long(Today()));
  // The totals are taken as stored, also below zero: they are the sums of the positions (a
  // credit position can make them negative), and setting them to 0 would part them.
  RunningNet = o.Get("GEPR").AsReal();
  RunningResinKg = o.Get("GMENGE").AsReal();
  RunningGross = o.Get("GEBRUTTO").AsReal();
  RunningVatRate = o.Get("MWST").AsReal();
  RunningVat = o.Get("GEMWST").AsReal();
  // Entering the stored status fills that status's missing dates and numbers, then lays out the
  // window.
  EnterStatus(Trimmed(o, "STATID"));
}

void NupdaufForm::EnterStatus(const std::string& status) {
  RecordBuffer& o = Order();
  // Delivery note: a zero LDAT becomes today and a blank LIENR takes the order number, e.g. ANNR
  // "A17" gives LIENR "A17".
  if (status == "Lieferschein") {
    if (IsZero(o, "LDAT")) o.Set("LDAT", Value::Long(Today()));
    if (Trimmed(o, "LIENR").empty()) o.Set("LIENR", o.Get("ANNR"));
  } else if (status == "Rechnung") {
    if (IsZero(o, "RDAT")) o.Set("RDAT", Value::Long(Today()));
    if (Trimmed(o, "RECNR").empty()) o.Set("RECNR", o.Get("ANNR"));
    // An invoice without a delivery date beeps, shows the note, and copies RDAT into LDAT. RDAT
    // was filled just above, so a fresh invoice ends with both dates today.
    if (IsZero(o, "LDAT")) {
      Beep(150, 16);
      ShowMessage(std::string(kTextNoDeliveryDate), "HINWEIS", MessageIcon::kInformation);
      o.Set("LDAT", o.Get("RDAT"));
    }
  }
  // The layout is applied for every status, including one that matches none of the shapes.
  ApplyStatusLayout();
}

void NupdaufForm::ApplyStatusLayout() {
  Window* w = window();
  if (!w) return;
  const std::string status = Trimmed(Order(), "STATID");
  auto show = [w](const std::vector<int>& group, bool on) {
    for (int control : group) w->Hide(control, !on);
  };
  struct Shape {
    const char* status;
    int title;
    bool intro, payment, signature, quote_totals, invoice_totals, delivery, invoice;
  };
  // One row per status: its title and which groups show. A status matching no row changes no
  // control, but the window is still updated and redisplayed.
  static const Shape kShapes[] = {
      {"Angebot", kOrderTitleQuote, true, true, true, true, false, false, false},
      {"Lieferschein", kOrderTitleDelivery, false, false, false, true, false, true, false},
      {"Rechnung", kOrderTitleInvoice, false, true, false, false, true, true, true},
  };
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    const Shape& s = kShapes[i];
    if (status != s.status) continue;
    // The option choice, 1 to 3, follows the row order, which is the same order as kStatus in
    // OnAccepted.
    w->SetChoice(kOrderStatusOption, static_cast<int>(i) + 1);
    for (int title : {kOrderTitleQuote, kOrderTitleDelivery, kOrderTitleInvoice})
      w->Hide(title, title != s.title);
    show(kIntro, s.intro);
    show(kPayment, s.payment);
    show(kSignature, s.signature);
    show(kQuoteTotals, s.quote_totals);
    show(kInvoiceTotals, s.invoice_totals);
    show(kDeliveryDate, s.delivery);
    show(kInvoiceDate, s.invoice);
    // The position buttons are enabled for a quote and a delivery note; for an invoice this method
    // leaves their state as it is.
    if (s.title != kOrderTitleInvoice)
      for (int b : {kOrderPositionInsert, kOrderPositionChange, kOrderPositionDelete}) w->Enable(b);
  }
  w->Update();
  w->Display();
}

Severity NupdaufForm::OnWindowEvent() {
  // OnOpened runs on the open-window event before the base handler sees it.
  if (CurrentEvent() == kEventOpenWindow) OnOpened();
  return WindowController::OnWindowEvent();
}

// Copies the chosen text's three lines into the order fields of the list's group.
void NupdaufForm::QuickSelect(int list) {
  struct Pick {
    int list;
    const char* category;
    const char* fields[3];
    size_t width;
  };
  static const Pick kPicks[] = {
      {kOrderIntroList, "Einleitung", {"ETXT1", "ETXT2", "ETXT3"}, 80},
      {kOrderPaymentList, "Zahlungsbedingung", {"ZTXT1", "ZTXT2", "ZTXT3"}, 80},
      {kOrderInfoList, "Zusatzinfo", {"UTXT1", "UTXT2", "UTXT3"}, 80},
      {kOrderSignatureList, "Unterschrift", {"UTXT4", "UTXT5", "UTXT6"}, 40},
  };
  // The four lists share the text buffer: take this list's own row into it first.
  for (TextPick* pick : {&intro_, &payment_, &info_, &signature_})
    if (pick->list.LISTCONTROL == list && pick->list.RowCount() > 0) pick->list.RowToBuffer();
  RecordBuffer& t = TextRecord();
  for (const Pick& p : kPicks) {
    // The category check keeps a row left over from another list's filter out of this group, e.g.
    // when the clicked list has no rows.
    if (p.list != list || Trimmed(t, "TXTKAT") != p.category) continue;
    const char* lines[3] = {"TXT1", "TXT2", "TXT3"};
    for (int i = 0; i < 3; ++i) {
      std::string text = t.Get(lines[i]).AsText();
      // Signature fields take 40 characters, so an 80-character line keeps its first 40; shorter
      // lines pass unchanged.
      if (text.size() > p.width) text.resize(p.width);
      // For a signature, TXT2 lands in UTXT5, which has no entry on the form.
      Order().Set(p.fields[i], Value::Text(text));
    }
    if (Window* w = window()) {
      w->Update();
      w->Display();
    }
  }
}

void NupdaufForm::Print() {
  // The browse records are synced and the running totals written into the order before any print
  // procedure runs.
  SyncBrowseRecords();
  PutTotals(Order(), Running());
  Window* w = window();
  // Printing needs at least one position, and the position buffer must belong to this order;
  // otherwise the user gets a note and nothing prints.
  if (positions.RowCount() == 0 || Trimmed(AkalkRecord(), "AUFID") != Trimmed(Order(), "AUFID")) {
    Beep(150, 16);
    ShowMessage(std::string(kTextNoPosition), "H I N W E I S", MessageIcon::kInformation);
    return;
  }
  // A status matching none of the documents prints nothing and asks nothing.
  const std::string status = Upper(Trimmed(Order(), "STATID"));
  for (const Document& d : kDocuments) {
    if (status != d.status) continue;
    const int times = PrintTwice == "JA" ? 2 : 1;
    // The print procedure's results are ignored; it runs once per copy.
    for (int i = 0; i < times; ++i) (void)CallProcedure(d.procedure, RequestNone);
    Beep(150, 16);
    int answer =
        ShowMessageButtons(d.question, "FRAGE", MessageIcon::kExclamation, {"&JA", "&NEIN"}, 1);
    // Only answer 1, "&JA", sets the print date and the flag; "&NEIN" leaves both as they were.
    if (answer == 1) {
      Order().Set(d.printed_on, Value::Long(Today()));
      Order().Set(d.flag, Value::Text("JA"));
    }
  }
  if (w) {
    w->Update();
    w->Display();
  }
}

Severity NupdaufForm::OnAccepted() {
  Window* w = window();
  // The control is read before the base handler runs. Totals are put only on a real OK press, not
  // during an accept-all pass, and before the base handler, so the record it handles already
  // carries them.
  const int control = w ? w->Accepted() : 0;
  // The order carries its positions' totals when it is written.
  if (control == kOrderOk && w && !w->InAcceptAll()) PutTotals(Order(), Running());
  Severity s = WindowController::OnAccepted();
  if (!w) return s;
  switch (control) {
    case kOrderPrint:
      Print();
      break;
    case kOrderIntroList:
    case kOrderPaymentList:
    case kOrderInfoList:
    case kOrderSignatureList:
      QuickSelect(control);
      break;
    case kOrderPrintTwice:
      ShowPrintTwice();
      // The window is refreshed after the JA/NEIN labels are swapped.
      Refresh(0);
      break;
    case kOrderStatusOption:
      // A radio was chosen: the option hands over the radio's status.
      if (!w->InAcceptAll()) {
        // The event may carry no text. Then choices 1 to 3 map through kStatus, e.g. choice 2
        // gives "Lieferschein"; any other choice leaves the status empty and changes nothing.
        std::string status = w->event().text.value_or("");
        if (status.empty()) {
          static const char* const kStatus[] = {"Angebot", "Lieferschein", "Rechnung"};
          int choice = w->Choice(kOrderStatusOption);
          if (choice >= 1 && choice <= 3) status = kStatus[choice - 1];
        }
        if (!status.empty()) {
          // STATID is set before EnterStatus, because ApplyStatusLayout reads the status from the
          // record, not from its argument.
          Order().Set("STATID", Value::Text(status));
          EnterStatus(status);
        }
      }
      break;
    default:
      break;
  }
  return s;
}

Severity NupdaufForm::OnFieldEvent() {
  Window* w = window();
  const int control = CurrentField();
  // A redisplay after either date entry keeps the read-only LDAT and RDAT copies in step with the
  // entries.
  if (w && (control == kOrderDeliveryDateEntry || control == kOrderInvoiceDateEntry)) w->Display();
  // A text is taken by a double click or Enter on its row (a list raises no accepted event).
  if (w && CurrentEvent() == kEventAlertKey &&
      (w->KeyCode() == kKeyMouseLeft2 || w->KeyCode() == kKeyEnter) &&
      (control == kOrderIntroList || control == kOrderPaymentList || control == kOrderInfoList ||
       control == kOrderSignatureList)) {
    QuickSelect(control);
  }
  // The base handler runs for every field event, after the redisplay and the pick.
  return WindowController::OnFieldEvent();
}

}  // namespace razazo

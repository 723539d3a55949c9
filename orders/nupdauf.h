#pragma once
// `Nupdauf`, the form of one order (an `auftrag` record), called by the order list with insert,
// change or delete. The user enters customer, order number and dates, builds the positions
// (each priced by the position form `Upkalkauftg`), picks the document texts from the standard
// texts and moves the order through quote, delivery note and invoice: the radios switch the
// status, "Druck" prints the current document through the procedure table ("PrintAKA",
// "PrintAKAlief", "PrintAKArech") and records whether it came out right.
//
// Data the user would notice:
//  - the running totals (calc/order_totals.h) move only with a written position; each position
//    write also writes its stored order's totals, so a stored order always carries the totals
//    of its stored positions, whether the form is then ended or cancelled;
//  - the status, numbers, dates and printed flags become permanent only with " Ende";
//  - a new order that is cancelled takes the positions written for it along: none is left
//    naming an order that was never stored;
//  - a standard text is taken into its three lines by a double click or Enter on its row in the
//    quick selection (only a text of the list's own category).
#include <memory>
#include <string>

#include "framework/window/browse_list.h"
#include "framework/window/resizer.h"
#include "framework/window/window_controller.h"
#include "platform/view.h"

namespace razazo {

// The form's layout.
extern const LayoutDeclaration brims028;

// The controls the code refers to, by number (checked against the layout when it is built).
enum NupdaufControl : int {
  kOrderStatus = 1,
  kOrderTitleInvoice = 2,
  kOrderDeliveryNumber = 3,
  kOrderPositionSheet = 4,
  kOrderPositionTab = 5,
  kOrderPositions = 6,
  kOrderPositionInsert = 7,
  kOrderPositionChange = 8,
  kOrderPositionDelete = 9,
  kOrderQuoteTotalsLabel = 10,
  kOrderInvoiceTotalsLabel = 11,
  kOrderInvoiceNet = 12,
  kOrderInvoiceVatLabel = 13,
  kOrderVatRate = 14,
  kOrderInvoiceVat = 15,
  kOrderInvoiceGrossLabel = 16,
  kOrderInvoiceGross = 17,
  kOrderInvoiceEur = 18,
  kOrderQuoteNetLabel = 19,
  kOrderQuoteEur = 20,
  kOrderQuoteResinLabel = 21,
  kOrderQuoteResin = 22,
  kOrderQuoteKg = 23,
  kOrderQuoteNet = 24,
  kOrderOk = 25,
  kOrderCancel = 26,
  kOrderSignaturePick = 27,
  kOrderPrintTwiceLabel = 28,
  kOrderPrint = 29,
  kOrderHelp = 30,
  kOrderCustomer1 = 32,
  kOrderPostcode = 34,
  kOrderCustomer2 = 35,
  kOrderDeliveryDateEntry = 36,
  kOrderQuotePrinted = 38,
  kOrderQuotePrintedOn = 39,
  kOrderTown = 41,
  kOrderInvoicePrinted = 42,
  kOrderInvoicePrintedOn = 43,
  kOrderTitleDelivery = 44,
  kOrderIntroPick = 46,
  kOrderDeliveryPrintedOn = 47,
  kOrderStreet = 50,
  kOrderIntroList = 51,
  kOrderInvoiceDate = 52,
  kOrderInvoiceDateLabel = 53,
  kOrderDeliveryDate = 54,
  kOrderDeliveryDateLabel = 55,
  kOrderDeliveryPrinted = 56,
  kOrderInvoiceDateEntry = 57,
  kOrderPaymentPick = 58,
  kOrderNumber = 60,
  kOrderInfo1 = 62,
  kOrderDate = 64,
  kOrderInvoiceNumber = 66,
  kOrderStatusOption = 67,
  kOrderRadioQuote = 68,
  kOrderRadioDelivery = 69,
  kOrderRadioInvoice = 70,
  kOrderInfo2 = 71,
  kOrderInfoList = 72,
  kOrderInfo3 = 73,
  kOrderPrintTwice = 74,
  kOrderPrintTwiceYes = 75,
  kOrderPrintTwiceImage = 76,
  kOrderPrintTwiceNo = 77,
  kOrderSignaturePrompt = 79,
  kOrderSignature1 = 80,
  kOrderSignature3 = 81,
  kOrderSignatureList = 82,
  kOrderIntroPrompt = 83,
  kOrderIntro1 = 84,
  kOrderPaymentPrompt = 85,
  kOrderPayment1 = 86,
  kOrderIntro2 = 87,
  kOrderPaymentList = 88,
  kOrderIntro3 = 89,
  kOrderTitleQuote = 91,
  kOrderPayment2 = 94,
  kOrderPayment3 = 95,
};

// Whether each document is printed twice ("JA" or "NEIN"), the order form's check 74.
extern std::string PrintTwice;

// The application's own texts of the form (UTF-8).
inline constexpr std::string_view kTextNoDeliveryDate =
    "Es wurde kein Lieferdatum eingegeben.|Lieferdatum = Rechnungsdatum (Lieferung am gleichen "
    "Tag)||Das Datum der Warenlieferung ist für eine Rechnungslegung erforderlich.";
inline constexpr std::string_view kTextNoPosition =
    "Die Eingabe von mindestens 1 Position|ist für den Ausdruck erforderlich!";

// Removes, in one transaction, every position whose AKA:AUFID is `order_id` (a new order that
// was cancelled). A failure has been reported; nothing is removed then.
Severity RemovePositionsOf(const std::string& order_id);

class NupdaufForm : public WindowController {
 public:
  NupdaufForm();
  ~NupdaufForm() override;

  Severity Setup() override;
  Severity Teardown() override;
  void RunLoop() override;
  void PrimeNewRecord() override;
  uint8_t CallUpdate(uint16_t procedure, uint8_t request) override;
  Severity OnWindowEvent() override;
  Severity OnAccepted() override;
  Severity OnFieldEvent() override;

  BrowseList positions;

 private:
  // One quick-selection list of standard texts.
  struct TextPick {
    std::unique_ptr<View> view;
    BrowseList list;
  };
  void SetUpTextPick(TextPick& pick, int control, const char* category, bool signature);
  void QuickSelect(int list);
  // The opening steps: status, print-twice, VAT, date, totals, layout of the status.
  void OnOpened();
  // The defaults a status brings (delivery, invoice), then its layout.
  void EnterStatus(const std::string& status);
  void ApplyStatusLayout();
  void ShowPrintTwice();
  void Print();

  std::unique_ptr<View> positions_view_;
  TextPick intro_, payment_, info_, signature_;
  Resizer resizer_;
  // The id of a new order this form primed: its positions go when the order is not stored.
  std::string new_order_id_;
};

}  // namespace razazo

// The orders end to end: the order list opened from the frame's menu on the program's real
// start-up and data files, its order form and the position form called by name as the user
// reaches them. The three print-outs are stood in for by procedures of their names that count
// their calls, so that the form's side of printing can be seen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "app/dictionary/record_id.h"
#include "app/main_frame.h"
#include "app/procedures.h"
#include "calc/order_totals.h"
#include "calc/upkalkauftg.h"
#include "framework/window/procedure.h"
#include "orders/nbrowauf.h"
#include "orders/nupdauf.h"
#include "platform/datetime.h"
#include "platform/message_box.h"
#include "tests/support/driver_fault.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

// Must match the frame's menu item exactly, including the blank before the closing parenthesis.
const char kMenuOrders[] = "Aufträge (Angeb./Liefers./Rechng. )";
// The day number handed to the fixed clock. New orders and positions get ids that start with "AI"
// or "AK" followed by this number.
constexpr int32_t kDay = 80000;  // the day the tests run on
// The trailing "|" is part of the question text as the form sends it.
const char kQuestionQuote[] = "Wurde das Angebot korrekt ausgedruckt?|";

// The print-outs' calls, by procedure name.
std::vector<std::string> g_printed;

// Each instantiation records one print-out: N selects its name from kNames, so N must be 0, 1 or
// 2. The call is counted only after the base Setup has succeeded.
template <int N>
class StandInPrint : public WindowController {
 public:
  Severity Setup() override {
    Severity s = WindowController::Setup();
    if (s != SeverityNone) return s;
    static const char* const kNames[] = {"PrintAKA", "PrintAKAlief", "PrintAKArech"};
    g_printed.push_back(kNames[N]);
    return SeverityNotice;  // nothing to show: the document is "printed"
  }
};

const std::vector<ProcedureEntry>& TableWithStandIns() {
  static const std::vector<ProcedureEntry> table = [] {
    std::vector<ProcedureEntry> t = ProcedureTable();
    for (ProcedureEntry& e : t) {
      if (e.name == "PrintAKA") e = Procedure<StandInPrint<0>>("PrintAKA");
      if (e.name == "PrintAKAlief") e = Procedure<StandInPrint<1>>("PrintAKAlief");
      if (e.name == "PrintAKArech") e = Procedure<StandInPrint<2>>("PrintAKArech");
    }
    return t;
  }();
  return table;
}

double Real(const RecordBuffer& r, const char* field) { return r.Get(field).AsReal(); }

class OrderTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_printed.clear();
    RegisterProcedureTable(TableWithStandIns());
    SetFixedClockForTesting(kDay, 4000000);
    // The resin reference values: with a price of 0 a position costs only what is typed.
    Seed(KalkLayout(), {{{"FLSUR", "1000"}, {"MLSUR", "1000"}, {"CMSUR", "1"}, {"SURKG", "1"}}});
    // The current VAT rate is 16 %. New orders take this rate, while seeded orders can carry their
    // own.
    Seed(MwstLayout(), {{{"MWST", "16"}, {"STEUNR", "12/345/67890"}}});
  }
  // Restores the real clock and the real procedure table, so later tests in the same run print for
  // real.
  void TearDown() override {
    ProgramTest::TearDown();
    SetFixedClockForTesting(0, 0);
    RegisterProcedureTable(ProcedureTable());
  }

  // The frame, then the menu item, as the user opens the list.
  void OpenList() {
    // Main is started only when its frame is missing, so a second call reuses the frame that is
    // already open.
    if (!FindWindow(brims001())) {
      ASSERT_EQ(StartProcedure("Main"), "");
    }
    Window* frame = FindWindow(brims001());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(driver().UseWindow(frame->Title()), "");
    ASSERT_EQ(driver().ChooseMenu(kMenuOrders), "");
    driver().Settle();
    list = FindWindow(brims026());
    ASSERT_NE(list, nullptr);
  }
  Window* Form() { return FindWindow(brims028()); }
  Window* PositionForm() { return FindWindow(brims027()); }

  // A user action on a window, then everything runs until it waits again.
  void Do(Window* w, const std::function<std::string(Window&)>& action) {
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(action(*w), "");
    driver().Settle();
  }
  void Press(Window* w, int control) {
    Do(w, [control](Window& win) { return win.UserPress(control); });
  }
  // Leaves the control only when typing was accepted, because leaving is what makes the form take
  // the value.
  void Type(Window* w, int control, const std::string& text) {
    Do(w, [&](Window& win) {
      std::string why = win.UserType(control, text);
      return why.empty() ? win.UserLeave(control) : why;
    });
  }
  void Choose(Window* w, int control, int row) {
    Do(w, [&](Window& win) { return win.UserChooseRow(control, row); });
  }

  void NewOrder(const std::string& number = "A-100", const std::string& customer = "Kunde") {
    Press(list, kOrderListInsert);
    ASSERT_NE(Form(), nullptr);
    Type(Form(), kOrderNumber, number);
    Type(Form(), kOrderCustomer1, customer);
  }
  // The position form filled so that the position costs `euros` plus `cents` / 100: other
  // outside costs and a profit per piece, one label of 1 x 1 cm, an hour of work at no wage.
  void FillPosition(int euros, int cents) {
    Window* p = PositionForm();
    ASSERT_NE(p, nullptr);
    Type(p, kPosEtl, "1");
    Type(p, kPosEtb, "1");
    Type(p, kPosAdz, "1");
    Type(p, kPosEfrk3, std::to_string(euros));
    Type(p, kPosGeeu, "0," + std::string(cents < 10 ? "0" : "") + std::to_string(cents));
    Press(p, kPosCalculate);
  }
  // The position form must close after OK. If it stays open, the failure message lists the
  // questions still waiting, which tell why it stayed.
  void AddPosition(int euros, int cents) {
    Press(Form(), kOrderPositionInsert);
    ASSERT_NE(PositionForm(), nullptr);
    EXPECT_EQ(PositionForm()->Title(), "NEUE Kalkulation");
    FillPosition(euros, cents);
    Press(PositionForm(), kPosOk);
    ASSERT_EQ(PositionForm(), nullptr) << driver().Unanswered();
  }
  // An empty text skips the check of the message's wording and checks only its title.
  void Answer(const std::string& title, const std::string& text, const std::string& button) {
    int i = driver().OldestWaiting();
    ASSERT_GE(i, 0) << "no question waits: " << title;
    const MessageRequest& r = driver().Messages()[static_cast<size_t>(i)].request;
    EXPECT_EQ(r.title, title);
    if (!text.empty()) {
      EXPECT_EQ(r.text, text);
    }
    ASSERT_EQ(driver().Answer(button), "");
    driver().Settle();
  }
  // Answers the oldest waiting message with the button that gives `button` (kButtonYes, ...),
  // or with its first button when it has no such one.
  void AnswerWith(int button = 0) {
    int i = driver().OldestWaiting();
    ASSERT_GE(i, 0) << "no message waits";
    auto buttons = MessageButtons(driver().Messages()[static_cast<size_t>(i)].request);
    ASSERT_FALSE(buttons.empty());
    std::string text = buttons[0].first;
    for (const auto& [label, value] : buttons)
      if (value == button) text = label;
    ASSERT_EQ(driver().Answer(text), "");
    driver().Settle();
  }
  // From here on writes go through the fault-injecting layer (the connection is not open yet).
  void ArmFaults() { InjectWriteFault(1 << 30); }
  void FailNextWrite() { InjectWriteFault(1); }

  // A stored order of `number` with positions of the given prices (resin 0.5 kg each), its
  // totals those of the positions at a rate of `rate`.
  void SeedOrder(const std::string& id, const std::string& number,
                 const std::vector<double>& prices, double rate = 16,
                 const FieldValues& more = {}) {
    // Sums the prices through Cents, as the program does, and gives each position 0.5 kg of resin.
    // For example, {12.5, 7.25} gives a net of 19.75 and 1.0 kg of resin.
    double net = 0;
    std::vector<FieldValues> positions;
    for (size_t i = 0; i < prices.size(); ++i) {
      net += Cents(prices[i]);
      positions.push_back({{"KALKID", id + "P" + std::to_string(i)},
                           {"AUFID", id},
                           {"ETBEZ", "Pos " + std::to_string(i + 1)},
                           {"EST", "1"},
                           {"DOMH", "1.4"},
                           {"KSTP", std::to_string(prices[i])},
                           {"KGESP", std::to_string(prices[i])},
                           {"ASKG", "0.5"}});
    }
    OrderTotals t = TotalsOf(net, 0.5 * static_cast<double>(prices.size()), rate);
    FieldValues order = {{"AUFID", id},
                         {"ANNR", number},
                         {"STATID", "Angebot"},
                         {"KUND1", "Kunde " + number},
                         {"ANGE", "NEIN"},
                         {"LIEF", "NEIN"},
                         {"RECHN", "NEIN"},
                         {"ADAT", "70000"},
                         {"MWST", std::to_string(rate)},
                         {"GEPR", std::to_string(t.net)},
                         {"GMENGE", std::to_string(t.resin_kg)},
                         {"GEBRUTTO", std::to_string(t.gross)},
                         {"GEMWST", std::to_string(t.vat)}};
    // The extra fields are appended after the defaults, not merged into them.
    order.insert(order.end(), more.begin(), more.end());
    Seed(AuftragLayout(), {order});
    Seed(AkalkLayout(), positions);
  }
  // Opens the order in list row `row` for change.
  void OpenOrder(int row = 1) {
    Choose(list, kOrderList, row);
    Press(list, kOrderListChange);
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Form()->Title(), "DETAILS / Änderungen");
  }
  // Expects exactly one stored order. When there is none, it returns an empty buffer so that
  // callers never index an empty vector.
  RecordBuffer StoredOrder() {
    std::vector<RecordBuffer> orders = Records(AuftragLayout());
    EXPECT_EQ(orders.size(), 1u);
    return orders.empty() ? RecordBuffer(AuftragLayout()) : orders[0];
  }

  // Counts every message shown since the test began, whether it has been answered or is still
  // waiting.
  size_t CountMessages(const std::string& text) const {
    size_t n = 0;
    for (const ShownMessage& m : driver().Messages()) n += m.request.text == text;
    return n;
  }

  // Each stored order carries the totals of its stored positions.
  void ExpectTotalsMatchPositions() {
    std::map<std::string, std::pair<double, double>> sums;  // order id -> net, resin
    for (const RecordBuffer& p : Records(AkalkLayout())) {
      auto& s = sums[FieldText(p, "AUFID")];
      s.first += Cents(Real(p, "KGESP"));
      s.second += Real(p, "ASKG");
    }
    for (const RecordBuffer& o : Records(AuftragLayout())) {
      const std::string id = FieldText(o, "AUFID");
      OrderTotals want = TotalsOf(sums[id].first, sums[id].second, Real(o, "MWST"));
      EXPECT_NEAR(Real(o, "GEPR"), want.net, 1e-9) << id;
      EXPECT_NEAR(Real(o, "GMENGE"), want.resin_kg, 1e-9) << id;
      EXPECT_NEAR(Real(o, "GEBRUTTO"), want.gross, 1e-9) << id;
      EXPECT_NEAR(Real(o, "GEMWST"), want.vat, 1e-9) << id;
    }
  }

  Window* list = nullptr;
};

TEST_F(OrderTest, ANewOrderWithTwoPositionsIsStoredWithItsTotalsFromTheMenu) {
  OpenList();
  NewOrder("A-100", "Werkstatt Müller");
  Window* form = Form();
  EXPECT_EQ(form->Title(), "NEUER Auftrag");
  EXPECT_EQ(form->ShownText(kOrderStatus), "Angebot");
  EXPECT_TRUE(form->IsVisible(kOrderTitleQuote));
  EXPECT_FALSE(form->IsVisible(kOrderTitleInvoice));
  EXPECT_FALSE(form->IsVisible(kOrderInvoiceGross));
  EXPECT_EQ(form->ShownText(kOrderQuoteNet), "0,00");

  AddPosition(10, 33);
  AddPosition(5, 50);
  EXPECT_EQ(form->control(kOrderPositions).rows.size(), 2u);
  // 10,33 + 5,50 = 15,83, the net of the two positions before the order is saved.
  EXPECT_EQ(form->ShownText(kOrderQuoteNet), "15,83");
  Press(form, kOrderOk);
  EXPECT_EQ(Form(), nullptr);

  std::vector<RecordBuffer> orders = Records(AuftragLayout());
  ASSERT_EQ(orders.size(), 1u);
  const RecordBuffer& o = orders[0];
  const std::string id = FieldText(o, "AUFID");
  // rfind with a start position of 0 tests whether the id starts with "AI" followed by kDay.
  EXPECT_EQ(id.rfind("AI" + std::to_string(kDay), 0), 0u) << id;
  EXPECT_EQ(FieldText(o, "STATID"), "Angebot");
  for (const char* flag : {"ANGE", "LIEF", "RECHN"}) EXPECT_EQ(FieldText(o, flag), "NEIN");
  EXPECT_EQ(o.Get("ADAT").AsLong(), kDay);
  EXPECT_DOUBLE_EQ(Real(o, "MWST"), 16);
  EXPECT_EQ(FieldText(o, "STEUNR"), "12/345/67890");
  EXPECT_DOUBLE_EQ(Real(o, "GEPR"), 15.83);
  EXPECT_DOUBLE_EQ(Real(o, "GEBRUTTO"), 18.36);  // 15.83 + 2.5328
  std::vector<RecordBuffer> positions = Records(AkalkLayout());
  ASSERT_EQ(positions.size(), 2u);
  std::vector<std::string> ids;
  for (const RecordBuffer& p : positions) {
    EXPECT_EQ(FieldText(p, "AUFID"), id);
    EXPECT_EQ(FieldText(p, "ETBEZ"), "Quadr. 1 x 1 cm");
    ids.push_back(FieldText(p, "KALKID"));
    EXPECT_EQ(ids.back().rfind("AK" + std::to_string(kDay), 0), 0u) << ids.back();
  }
  // Both made in the same hundredth of the fixed clock, yet each has its own id.
  EXPECT_NE(ids[0], ids[1]);
  ExpectTotalsMatchPositions();
  // The list shows the new order with its totals.
  ASSERT_EQ(list->control(kOrderList).rows.size(), 1u);
  EXPECT_EQ(list->control(kOrderList).rows[0][0], "A-100");
  // Column 7 of a list row holds the order's net.
  EXPECT_EQ(list->control(kOrderList).rows[0][7], "15,83");
}

// The rows differ in customer, street and town, so each tab's order tells which key it sorts by.
TEST_F(OrderTest, EachTabSortsTheListByItsKeyAndZeroTotalsShowTheirDecimals) {
  auto order = [](const char* number, const char* customer, const char* street, const char* town,
                  const char* status) {
    return FieldValues{{"AUFID", std::string("AI-") + number},
                       {"ANNR", number},
                       {"KUND1", customer},
                       {"STR", street},
                       {"ORT", town},
                       {"STATID", status}};
  };
  Seed(AuftragLayout(), {order("2", "Becker", "Am Ring 3", "Köln", "Rechnung"),
                         order("3", "Albers", "Zollweg 1", "Aachen", "Lieferschein"),
                         order("1", "Zander", "Birkenweg 9", "Bonn", "Angebot")});
  OpenList();
  auto numbers = [this] {
    std::string out;
    for (const auto& row : list->control(kOrderList).rows) out += row[0];
    return out;
  };
  EXPECT_EQ(numbers(), "123");
  // Tab 2 sorts by customer (Albers, Becker, Zander gives "321"), tab 3 by street (Am Ring,
  // Birkenweg, Zollweg gives "213") and tab 4 by town (Aachen, Bonn, Köln gives "312"). Tab 1 goes
  // back to the number.
  const std::pair<int, const char*> tabs[] = {{2, "321"}, {3, "213"}, {4, "312"}, {1, "123"}};
  for (const auto& [tab, want] : tabs) {
    Do(list, [&](Window& w) { return w.UserChooseTab(kOrderListSheet, tab); });
    EXPECT_EQ(numbers(), want) << "tab " << tab;
  }
  // The seeded orders have no totals, yet the net shows two decimals and column 8 shows three.
  EXPECT_EQ(list->control(kOrderList).rows[0][7], "0,00");
  EXPECT_EQ(list->control(kOrderList).rows[0][8], "0,000");
  EXPECT_EQ(list->control(kOrderList).rows[0][2], "");  // no date
  Press(list, kOrderListClose);
  EXPECT_EQ(FindWindow(brims026()), nullptr);
}

// 16 % of 10,33 is 1,6528, which rounds to 1,65, and 10,33 + 1,65 gives 11,98. The running values
// are checked before the order is saved, and the stored ones after.
TEST_F(OrderTest, OnePositionOf1033At16PercentGives1198GrossAnd165Vat) {
  OpenList();
  NewOrder();
  AddPosition(10, 33);
  EXPECT_DOUBLE_EQ(RunningNet, 10.33);
  EXPECT_DOUBLE_EQ(RunningGross, 11.98);
  EXPECT_NEAR(RunningVat, 1.65, 1e-9);
  Press(Form(), kOrderOk);
  std::vector<RecordBuffer> orders = Records(AuftragLayout());
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_DOUBLE_EQ(Real(orders[0], "GEPR"), 10.33);
  EXPECT_DOUBLE_EQ(Real(orders[0], "GEBRUTTO"), 11.98);
  EXPECT_NEAR(Real(orders[0], "GEMWST"), 1.65, 1e-9);
}

TEST_F(OrderTest, SwitchingToInvoiceWithoutDeliveryDateSaysSoOnceAndTakesTheInvoiceDate) {
  OpenList();
  NewOrder("A-7");
  Window* form = Form();
  // The order has no delivery date yet, so switching it to an invoice shows a note. Both the
  // invoice date and the delivery date then become today.
  Press(form, kOrderRadioInvoice);
  Answer("HINWEIS", std::string(kTextNoDeliveryDate), "OK");
  EXPECT_EQ(form->ShownText(kOrderStatus), "Rechnung");
  RecordBuffer& o = AuftragRecord();
  EXPECT_EQ(o.Get("RDAT").AsLong(), kDay);
  EXPECT_EQ(o.Get("LDAT").AsLong(), kDay);
  // An invoice number that was never set takes the order's number.
  EXPECT_EQ(FieldText(o, "RECNR"), "A-7");
  // The invoice shows its totals and both dates, and no introduction or signature.
  for (int shown : {kOrderTitleInvoice, kOrderInvoiceGross, kOrderInvoiceDate, kOrderDeliveryDate,
                    kOrderPayment1})
    EXPECT_TRUE(form->IsVisible(shown)) << shown;
  for (int hidden :
       {kOrderTitleQuote, kOrderTitleDelivery, kOrderQuoteNet, kOrderIntro1, kOrderSignature1})
    EXPECT_FALSE(form->IsVisible(hidden)) << hidden;

  // The delivery note's number also defaults to the order number. Switching back to invoice asks
  // nothing, because the delivery date is now set.
  Press(form, kOrderRadioDelivery);
  EXPECT_EQ(form->ShownText(kOrderStatus), "Lieferschein");
  EXPECT_EQ(FieldText(o, "LIENR"), "A-7");
  EXPECT_TRUE(form->IsVisible(kOrderTitleDelivery));
  Press(form, kOrderRadioInvoice);
  EXPECT_EQ(driver().OldestWaiting(), -1);
  EXPECT_EQ(CountMessages(std::string(kTextNoDeliveryDate)), 1u);

  // The documents' own numbers and dates are stored with the order.
  Type(form, kOrderInvoiceNumber, "R-7");
  Press(form, kOrderOk);
  RecordBuffer stored = StoredOrder();
  EXPECT_EQ(FieldText(stored, "STATID"), "Rechnung");
  EXPECT_EQ(FieldText(stored, "ANNR"), "A-7");
  EXPECT_EQ(FieldText(stored, "LIENR"), "A-7");
  EXPECT_EQ(FieldText(stored, "RECNR"), "R-7");
  EXPECT_EQ(stored.Get("LDAT").AsLong(), kDay);
  EXPECT_EQ(stored.Get("RDAT").AsLong(), kDay);
}

// Without positions, printing shows only a note, under the spaced-out title. No print-out runs and
// neither the printed flag nor its date is set.
TEST_F(OrderTest, PrintingAnOrderWithoutPositionsPrintsNothingAndChangesNoFlag) {
  OpenList();
  NewOrder();
  Press(Form(), kOrderPrint);
  Answer("H I N W E I S", std::string(kTextNoPosition), "OK");
  EXPECT_TRUE(g_printed.empty());
  EXPECT_EQ(FieldText(AuftragRecord(), "ANGE"), "NEIN");
  EXPECT_EQ(AuftragRecord().Get("ADATDR").AsLong(), 0);
}

// "Druck 2 x" is ticked by default, so one press prints the quote twice but asks about it only
// once.
TEST_F(OrderTest, PrintingTwicePrintsTwiceAndAsksOnceAndYesIsStoredWithTheOrder) {
  OpenList();
  NewOrder();
  AddPosition(10, 33);
  Window* form = Form();
  EXPECT_TRUE(form->IsVisible(kOrderPrintTwiceYes));
  EXPECT_FALSE(form->IsVisible(kOrderPrintTwiceNo));
  Press(form, kOrderPrint);
  EXPECT_EQ(g_printed, (std::vector<std::string>{"PrintAKA", "PrintAKA"}));
  Answer("FRAGE", kQuestionQuote, "&JA");
  EXPECT_EQ(driver().OldestWaiting(), -1);
  EXPECT_EQ(form->ShownText(kOrderQuotePrinted), "JA");
  // The totals went into the order before printing, for the print-out to show.
  EXPECT_DOUBLE_EQ(AuftragRecord().Get("GEPR").AsReal(), 10.33);

  // Unticked, each document is printed once.
  Press(form, kOrderPrintTwice);
  EXPECT_EQ(PrintTwice, "NEIN");
  EXPECT_TRUE(form->IsVisible(kOrderPrintTwiceNo));
  EXPECT_FALSE(form->IsVisible(kOrderPrintTwiceYes));
  g_printed.clear();
  Press(form, kOrderPrint);
  EXPECT_EQ(g_printed, std::vector<std::string>{"PrintAKA"});
  Answer("FRAGE", kQuestionQuote, "&NEIN");

  // The later "&NEIN" leaves the flag and date from the first "&JA" untouched, so both are stored
  // with the order.
  Press(form, kOrderOk);
  RecordBuffer stored = StoredOrder();
  EXPECT_EQ(FieldText(stored, "ANGE"), "JA");
  EXPECT_EQ(stored.Get("ADATDR").AsLong(), kDay);
}

TEST_F(OrderTest, NoToThePrintQuestionKeepsFlagAndDateAsTheyWere) {
  struct Case {
    const char* id;
    const char* number;
    const char* flag;
    const char* printed_on;
  };
  // One order that was never printed and one marked as printed on day 75000. A "&NEIN" must leave
  // each exactly as it was, both in the form and in the stored file.
  const Case cases[] = {{"AI1", "A-1", "NEIN", "0"}, {"AI2", "A-2", "JA", "75000"}};
  for (const Case& c : cases)
    SeedOrder(c.id, c.number, {12.5}, 16, {{"LIEF", c.flag}, {"LIEDATDR", c.printed_on}});
  OpenList();
  for (int row = 1; row <= 2; ++row) {
    const Case& c = cases[row - 1];
    SCOPED_TRACE(c.number);
    OpenOrder(row);
    Window* form = Form();
    Press(form, kOrderRadioDelivery);
    Press(form, kOrderPrint);
    EXPECT_EQ(g_printed.back(), "PrintAKAlief");
    Answer("FRAGE", "Wurde der Lieferschein korrekt ausgedruckt?|", "&NEIN");
    EXPECT_EQ(FieldText(AuftragRecord(), "LIEF"), c.flag);
    EXPECT_EQ(AuftragRecord().Get("LIEDATDR").AsText(), c.printed_on);
    Press(form, kOrderOk);
    ASSERT_EQ(Form(), nullptr);
    // The other seeded order is skipped, because each case checks only its own stored record.
    for (const RecordBuffer& o : Records(AuftragLayout())) {
      if (FieldText(o, "AUFID") != c.id) continue;
      EXPECT_EQ(FieldText(o, "STATID"), "Lieferschein");
      EXPECT_EQ(FieldText(o, "LIEF"), c.flag);
      EXPECT_EQ(o.Get("LIEDATDR").AsText(), c.printed_on);
    }
  }
}

// "&JA" sets the flag only in the form's buffer. Cancelling drops it, while the position that was
// already stored stays.
TEST_F(OrderTest, CancellingAfterPrintingDiscardsTheFlagAndDate) {
  SeedOrder("AI1", "A-1", {12.5});
  OpenList();
  OpenOrder();
  Press(Form(), kOrderPrint);
  Answer("FRAGE", kQuestionQuote, "&JA");
  EXPECT_EQ(FieldText(AuftragRecord(), "ANGE"), "JA");
  Press(Form(), kOrderCancel);
  EXPECT_EQ(Form(), nullptr);
  RecordBuffer stored = StoredOrder();
  EXPECT_EQ(FieldText(stored, "ANGE"), "NEIN");
  EXPECT_EQ(stored.Get("ADATDR").AsLong(), 0);
  EXPECT_EQ(Records(AkalkLayout()).size(), 1u);
}

// The order is seeded with no positions at 19 % while the current rate is 16 %. Adding 10,33 gives
// 10,33 + 1,9627, so a gross of 12,29.
TEST_F(OrderTest, AStoredOrderKeepsItsOwnVatRateWhenTheRateChanges) {
  SeedOrder("AI1", "A-1", {}, 19);  // the current rate is 16
  OpenList();
  OpenOrder();
  EXPECT_DOUBLE_EQ(RunningVatRate, 19);
  AddPosition(10, 33);
  EXPECT_DOUBLE_EQ(RunningGross, 12.29);  // 10.33 + 1.9627
  // The stored order carries the position at once, before the form is ended.
  EXPECT_DOUBLE_EQ(StoredOrder().Get("GEPR").AsReal(), 10.33);
  ExpectTotalsMatchPositions();
  Press(Form(), kOrderOk);
  RecordBuffer stored = StoredOrder();
  EXPECT_DOUBLE_EQ(stored.Get("MWST").AsReal(), 19);
  EXPECT_DOUBLE_EQ(stored.Get("GEBRUTTO").AsReal(), 12.29);
  ExpectTotalsMatchPositions();
}

// Deleting an order keeps its positions but blanks their order id, and the list is left empty.
TEST_F(OrderTest, DeletingAnOrderBlanksItsPositionsOrderId) {
  SeedOrder("AI1", "A-1", {12.5, 7});
  OpenList();
  Choose(list, kOrderList, 1);
  Press(list, kOrderListDelete);
  AnswerWith(kButtonYes);
  EXPECT_TRUE(Records(AuftragLayout()).empty());
  std::vector<RecordBuffer> positions = Records(AkalkLayout());
  ASSERT_EQ(positions.size(), 2u);
  for (const RecordBuffer& p : positions) EXPECT_EQ(FieldText(p, "AUFID"), "");
  EXPECT_TRUE(list->control(kOrderList).rows.empty());
}

// Works on the relation directly: it fetches AI1 by key and remembers the link values before
// changing the key. This lets Update carry the old id into the positions, moving AI1's two
// positions to AI9 while AI2's one position stays.
TEST_F(OrderTest, AChangedOrderIdIsCarriedIntoItsPositions) {
  SeedOrder("AI1", "A-1", {12.5, 7});
  SeedOrder("AI2", "A-2", {3});
  ASSERT_EQ(AuftragRelation().Open(), SeverityNone);
  RecordBuffer& o = AuftragRecord();
  o.Set("AUFID", Value::Text("AI1"));
  ASSERT_EQ(AuftragAccess().GetByKey(AuftragLayout().KeyIndex("Keyaufid")), SeverityNone);
  AuftragRelation().RememberLinkValues();
  o.Set("AUFID", Value::Text("AI9"));
  EXPECT_EQ(AuftragRelation().Update(false), SeverityNone);
  AuftragRelation().Close();
  std::map<std::string, int> by_order;
  for (const RecordBuffer& p : Records(AkalkLayout())) ++by_order[FieldText(p, "AUFID")];
  EXPECT_EQ(by_order, (std::map<std::string, int>{{"AI2", 1}, {"AI9", 2}}));
}

// The second position's write is made to fail. The form stays open and the running net stays at
// 10,33, so the position was not counted before it was written.
TEST_F(OrderTest, APositionIsCountedOnlyOnceAndOnlyAfterItWasWritten) {
  ArmFaults();
  OpenList();
  NewOrder();
  AddPosition(10, 33);
  Press(Form(), kOrderPositionInsert);
  FillPosition(5, 50);
  FailNextWrite();
  Press(PositionForm(), kPosOk);
  AnswerWith();                        // the failure is reported
  ASSERT_NE(PositionForm(), nullptr);  // the form stays open with what was typed
  EXPECT_DOUBLE_EQ(RunningNet, 10.33);
  EXPECT_EQ(Records(AkalkLayout()).size(), 1u);
  // The second " ENDE" writes it, and it counts once.
  Press(PositionForm(), kPosOk);
  EXPECT_EQ(PositionForm(), nullptr);
  EXPECT_DOUBLE_EQ(RunningNet, 15.83);
  EXPECT_EQ(Records(AkalkLayout()).size(), 2u);
  Press(Form(), kOrderOk);
  ExpectTotalsMatchPositions();
}

// The seeded net is 12,5 + 7,25 = 19,75. Answering no, and a delete whose write fails, both leave
// it at 19,75. Only the delete that succeeds removes row 1 and leaves 7,25.
TEST_F(OrderTest, ADeleteChangesTheTotalsOnlyWhenItHappened) {
  SeedOrder("AI1", "A-1", {12.5, 7.25});
  ArmFaults();
  OpenList();
  OpenOrder();
  Window* form = Form();
  ASSERT_EQ(form->control(kOrderPositions).rows.size(), 2u);
  Choose(form, kOrderPositions, 1);

  Press(form, kOrderPositionDelete);
  AnswerWith(kButtonNo);
  EXPECT_DOUBLE_EQ(RunningNet, 19.75);

  Press(form, kOrderPositionDelete);
  FailNextWrite();
  AnswerWith(kButtonYes);
  AnswerWith();  // the failed delete is reported
  EXPECT_DOUBLE_EQ(RunningNet, 19.75);
  EXPECT_EQ(Records(AkalkLayout()).size(), 2u);
  ExpectTotalsMatchPositions();

  Press(form, kOrderPositionDelete);
  AnswerWith(kButtonYes);
  EXPECT_DOUBLE_EQ(RunningNet, 7.25);
  EXPECT_EQ(Records(AkalkLayout()).size(), 1u);
  EXPECT_EQ(form->control(kOrderPositions).rows.size(), 1u);
  ExpectTotalsMatchPositions();
  // Cancelling the form keeps what was written with the positions.
  Press(form, kOrderCancel);
  ExpectTotalsMatchPositions();
}

// Another station changes a position of the order (and its totals) while this one has the order
// open; a change here then moves the stored totals from what is stored, not from what this form
// saw when it opened.
TEST_F(OrderTest, APositionChangedMeanwhileByAnotherStationStaysCountedOnce) {
  // The other station raises position 2 to 10,00 and stores the order's totals as 12,5 + 10 =
  // 22,5. This form still saw 19,75 when it opened.
  SeedOrder("AI1", "A-1", {12.5, 7.25});
  OpenList();
  OpenOrder();
  {
    // The other station: position 2 from 7.25 to 10.00, and the order's totals with it.
    RecordBuffer p(AkalkLayout()), o(AuftragLayout());
    // Separate buffers and files stand for the other station. Two Next calls in record order reach
    // the second stored position.
    DataFile positions(AkalkLayout(), p), orders(AuftragLayout(), o);
    ASSERT_EQ(positions.Open(), kErrNone);
    ASSERT_EQ(orders.Open(), kErrNone);
    ASSERT_EQ(positions.SetRecordOrder(), kErrNone);
    ASSERT_EQ(positions.Next(), kErrNone);
    ASSERT_EQ(positions.Next(), kErrNone);
    p.Set("KGESP", Value::Real(10));
    ASSERT_EQ(positions.Put(), kErrNone);
    ASSERT_EQ(orders.SetRecordOrder(), kErrNone);
    ASSERT_EQ(orders.Next(), kErrNone);
    PutTotals(o, TotalsOf(22.5, 1, 16));
    ASSERT_EQ(orders.Put(), kErrNone);
  }
  ExpectTotalsMatchPositions();
  Window* form = Form();
  Choose(form, kOrderPositions, 1);
  Press(form, kOrderPositionChange);
  ASSERT_NE(PositionForm(), nullptr);
  FillPosition(20, 5);
  Press(PositionForm(), kPosOk);
  AnswerWith(kButtonYes);  // the designation "Pos 1" gives way to the rebuilt one
  ASSERT_EQ(PositionForm(), nullptr);
  ExpectTotalsMatchPositions();
  // Position 1 becomes 20,05, so the net is 20,05 + 10,00 = 30,05. Working from the form's older
  // copy would give 19,75 − 12,5 + 20,05 = 27,30 instead.
  EXPECT_DOUBLE_EQ(RunningNet, 30.05);  // 20.05 + 10.00
  EXPECT_DOUBLE_EQ(StoredOrder().Get("GEPR").AsReal(), 30.05);
}

// Another station changes the order's address while this one has it open and adds a position:
// the totals written with the position do not make this form's older copy look current, so its
// " Ende" reports the conflict instead of writing over the other station's change.
TEST_F(OrderTest, AnOrderChangedMeanwhileByAnotherStationIsNotOverwrittenUnasked) {
  // Adding the position stores a net of 12,5 + 5,5 = 18,0 with it. The customer name the other
  // station wrote must still survive the form's OK.
  SeedOrder("AI1", "A-1", {12.5});
  OpenList();
  OpenOrder();
  {
    RecordBuffer o(AuftragLayout());
    DataFile orders(AuftragLayout(), o);
    ASSERT_EQ(orders.Open(), kErrNone);
    ASSERT_EQ(orders.SetRecordOrder(), kErrNone);
    ASSERT_EQ(orders.Next(), kErrNone);
    o.SetText("KUND1", "Neu von Station 2");
    ASSERT_EQ(orders.Put(), kErrNone);
  }
  AddPosition(5, 50);
  ExpectTotalsMatchPositions();
  EXPECT_DOUBLE_EQ(StoredOrder().Get("GEPR").AsReal(), 18.0);
  Press(Form(), kOrderOk);
  // Either wording of the conflict message counts; the check only needs at least one of them to
  // have been shown.
  const size_t conflicts = CountMessages("This record was changed by another station.") +
                           CountMessages(
                               "This record was changed by another station. Those changes will "
                               "now be displayed. Use the Ditto Button or Ctrl+' to recall your "
                               "changes.");
  EXPECT_GE(conflicts, 1u) << driver().Unanswered();
  while (driver().OldestWaiting() >= 0) AnswerWith();
  EXPECT_EQ(FieldText(StoredOrder(), "KUND1"), "Neu von Station 2");
  ExpectTotalsMatchPositions();
  if (Form()) Press(Form(), kOrderCancel);
  while (driver().OldestWaiting() >= 0) AnswerWith(kButtonYes);
}

// One stored position plus the two of the new order make three. Cancelling the new order removes
// its two positions and leaves the stored order untouched.
TEST_F(OrderTest, ACancelledNewOrderTakesItsPositionsAlong) {
  SeedOrder("AI1", "A-1", {12.5});
  OpenList();
  NewOrder();
  AddPosition(10, 33);
  AddPosition(5, 50);
  EXPECT_EQ(Records(AkalkLayout()).size(), 3u);
  Press(Form(), kOrderCancel);
  EXPECT_EQ(Form(), nullptr);
  std::vector<RecordBuffer> positions = Records(AkalkLayout());
  ASSERT_EQ(positions.size(), 1u);  // the stored order's own
  EXPECT_EQ(FieldText(positions[0], "AUFID"), "AI1");
  EXPECT_EQ(Records(AuftragLayout()).size(), 1u);
}

// The stored ids are exactly the ones the fixed clock would generate, so the new order and the new
// position must each get a different id. That makes two distinct ids of each kind.
TEST_F(OrderTest, GeneratedIdsNeverReuseAStoredOne) {
  // Records of another station made at the very hundredth the clock stands at.
  const std::string order_id = PlainRecordId("AI", kDay, 4000000);
  const std::string position_id = PlainRecordId("AK", kDay, 4000000);
  Seed(AuftragLayout(), {{{"AUFID", order_id}, {"ANNR", "X"}, {"MWST", "16"}}});
  Seed(AkalkLayout(), {{{"KALKID", position_id}, {"AUFID", order_id}}});
  OpenList();
  NewOrder();
  AddPosition(1, 5);
  Press(Form(), kOrderOk);
  std::set<std::string> orders, positions;
  for (const RecordBuffer& o : Records(AuftragLayout())) orders.insert(FieldText(o, "AUFID"));
  for (const RecordBuffer& p : Records(AkalkLayout())) positions.insert(FieldText(p, "KALKID"));
  EXPECT_EQ(orders.size(), 2u);
  EXPECT_EQ(positions.size(), 2u);
}

// Each text has a category, and each of the form's quick lists must show only the texts of its own
// category.
TEST_F(OrderTest, AQuickSelectionTakesTheTextIntoItsLines) {
  Seed(TextLayout(), {{{"TXTID", "TI1"},
                       {"TXTBEZ", "Anrede"},
                       {"TXTKAT", "Einleitung"},
                       {"TXT1", "Sehr geehrte Damen und Herren,"},
                       {"TXT2", "wie besprochen:"},
                       {"TXT3", ""}},
                      {{"TXTID", "TI2"},
                       {"TXTBEZ", "14 Tage"},
                       {"TXTKAT", "Zahlungsbedingung"},
                       {"TXT1", "Zahlbar in 14 Tagen."},
                       {"TXT2", "Ohne Abzug."},
                       {"TXT3", "Danke."}},
                      {{"TXTID", "TI3"},
                       {"TXTBEZ", "Chef"},
                       {"TXTKAT", "Unterschrift"},
                       {"TXT1", "Mit freundlichen Grüßen"},
                       {"TXT2", "i. A."},
                       {"TXT3", "Max Mustermann, Geschäftsführer der Werkstatt"}}});
  OpenList();
  NewOrder();
  Window* form = Form();
  // Each list shows only its own category.
  ASSERT_EQ(form->control(kOrderIntroList).rows.size(), 1u);
  ASSERT_EQ(form->control(kOrderPaymentList).rows.size(), 1u);
  ASSERT_EQ(form->control(kOrderSignatureList).rows.size(), 1u);
  EXPECT_TRUE(form->control(kOrderInfoList).rows.empty());
  struct Case {
    int list;
    std::vector<std::pair<const char*, const char*>> lines;
  };
  // "Max Mustermann, Geschäftsführer der Werkstatt" is cut after 40 characters, each umlaut
  // counted as one, leaving "… der Werk".
  const Case cases[] = {
      {kOrderIntroList,
       {{"ETXT1", "Sehr geehrte Damen und Herren,"}, {"ETXT2", "wie besprochen:"}, {"ETXT3", ""}}},
      {kOrderPaymentList,
       {{"ZTXT1", "Zahlbar in 14 Tagen."}, {"ZTXT2", "Ohne Abzug."}, {"ZTXT3", "Danke."}}},
      // Signature lines hold 40 characters.
      {kOrderSignatureList,
       {{"UTXT4", "Mit freundlichen Grüßen"},
        {"UTXT5", "i. A."},
        {"UTXT6", "Max Mustermann, Geschäftsführer der Werk"}}},
  };
  for (const Case& c : cases) {
    Choose(form, c.list, 1);
    // A double click takes the chosen text into all three lines of its block. An empty text line
    // also overwrites its field, as ETXT3 shows.
    Do(form, [&](Window& w) { return w.UserKey(kKeyMouseLeft2, c.list); });
    for (const auto& [field, text] : c.lines)
      EXPECT_EQ(FieldText(AuftragRecord(), field), text) << field;
  }
  EXPECT_EQ(form->ShownText(kOrderIntro1), "Sehr geehrte Damen und Herren,");
}

// Whatever the user does and whichever write fails, every stored order carries the totals of its
// stored positions. A seeded run of random steps through the windows, with a write failing now
// and then, checks the stored files after each step.
TEST_F(OrderTest, StoredOrdersKeepTheirPositionsTotalsThroughRandomWorkAndFailedWrites) {
  // The fixed seed makes the sequence of steps repeat from run to run. How many steps run can
  // still vary, because of the six-second limit.
  SeedOrder("AI1", "A-1", {12.5, 7.25, 0.125});
  SeedOrder("AI2", "A-2", {99.99}, 19);
  std::mt19937 rng(1213);
  // chance(p) is true in about p of every 100 calls, and pick(n) gives a number from 1 to n.
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto pick = [&](size_t n) { return static_cast<int>(rng() % n) + 1; };
  // Answers every waiting message with one of its buttons, by chance.
  auto drain = [&] {
    for (int i = 0; i < 20 && driver().OldestWaiting() >= 0; ++i) {
      const auto& m = driver().Messages()[static_cast<size_t>(driver().OldestWaiting())];
      auto buttons = MessageButtons(m.request);
      ASSERT_EQ(driver().Answer(buttons[static_cast<size_t>(pick(buttons.size()) - 1)].first), "");
      driver().Settle();
    }
  };
  auto maybe_fail = [&] {
    // About one step in five makes its next write fail.
    if (chance(20)) FailNextWrite();
  };
  ArmFaults();
  OpenList();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  std::string step;
  for (int n = 1; std::chrono::steady_clock::now() < deadline && n <= 400; ++n) {
    drain();
    Window* position = PositionForm();
    Window* form = Form();
    // The innermost open window is handled first: the position form, then the order form, and
    // otherwise the list.
    if (position) {
      step = "position form left open";
      maybe_fail();
      Press(position, chance(70) ? kPosOk : kPosCancel);
    } else if (form) {
      const size_t rows = form->control(kOrderPositions).rows.size();
      switch (rng() % 6) {
        case 0:
        case 1:
          step = "new position";
          Press(form, kOrderPositionInsert);
          // The euros range from 0 to 199 and the cents from 1 to 99, so every new position has a
          // price above zero.
          FillPosition(static_cast<int>(rng() % 200), pick(99));
          maybe_fail();
          Press(PositionForm(), kPosOk);
          break;
        case 2:
          if (!rows) break;
          step = "changed position";
          Choose(form, kOrderPositions, pick(rows));
          Press(form, kOrderPositionChange);
          drain();
          // Opening a position for change can end in a message instead of the form. In that case
          // the step ends without changing anything.
          if (!PositionForm()) break;
          FillPosition(static_cast<int>(rng() % 200), pick(99));
          maybe_fail();
          Press(PositionForm(), kPosOk);
          break;
        case 3:
          if (!rows) break;
          step = "deleted position";
          Choose(form, kOrderPositions, pick(rows));
          maybe_fail();
          Press(form, kOrderPositionDelete);
          break;
        case 4:
          step = "order ended";
          maybe_fail();
          Press(form, kOrderOk);
          break;
        default:
          step = "order cancelled";
          maybe_fail();
          Press(form, kOrderCancel);
          break;
      }
    } else {
      const size_t rows = list->control(kOrderList).rows.size();
      // With an empty list, the step always makes a new order, since there is nothing to open or
      // delete.
      switch (rows ? rng() % 4 : 0) {
        case 0:
        case 1:
          step = "new order";
          NewOrder("N-" + std::to_string(n));
          break;
        case 2:
          step = "order opened";
          OpenOrder(pick(rows));
          break;
        default:
          step = "order deleted";
          Choose(list, kOrderList, pick(rows));
          maybe_fail();
          Press(list, kOrderListDelete);
          break;
      }
    }
    drain();
    ExpectTotalsMatchPositions();
    // Stops at the first step whose result breaks the totals and names that step, so the sequence
    // can be followed up to the break.
    if (HasFailure()) {
      ADD_FAILURE() << "after step " << n << ": " << step;
      break;
    }
  }
}

}  // namespace
}  // namespace razazo

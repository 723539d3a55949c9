#include "calc/order_totals.h"

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/record_id.h"
#include "platform/decimal.h"
#include "platform/file_driver.h"

namespace razazo {

double RunningNet = 0;
double RunningResinKg = 0;
double RunningGross = 0;
double RunningVat = 0;
double RunningVatRate = 0;

double Cents(double amount) { return DRound(amount, 0.01); }

OrderTotals TotalsOf(double net, double resin_kg, double rate) {
  OrderTotals t;
  t.net = Cents(net);
  t.resin_kg = resin_kg;
  t.gross = Cents(t.net + t.net * rate / 100);
  t.vat = t.gross - t.net;
  return t;
}

OrderTotals Running() { return {RunningNet, RunningResinKg, RunningGross, RunningVat}; }

void SetRunning(const OrderTotals& totals) {
  RunningNet = totals.net;
  RunningResinKg = totals.resin_kg;
  RunningGross = totals.gross;
  RunningVat = totals.vat;
}

OrderTotals WithPosition(const OrderTotals& before, double rate, double old_price, double old_resin,
                         double new_price, double new_resin) {
  return TotalsOf(before.net - Cents(old_price) + Cents(new_price),
                  before.resin_kg - old_resin + new_resin, rate);
}

void PutTotals(RecordBuffer& order, const OrderTotals& totals) {
  OrderTotals t =
      TotalsOf(totals.net, totals.resin_kg, order.GetReal(order.layout().FieldIndex("MWST")));
  order.Set("GMENGE", Value::Real(t.resin_kg));
  order.Set("GEPR", Value::Real(t.net));
  order.Set("GEBRUTTO", Value::Real(t.gross));
  order.Set("GEMWST", Value::Real(t.vat));
}

namespace {

// Brings the program's order buffer to the version just written without changing its values:
// the order form writes its order later against that version, and must not take our own write
// for another station's. Only when the form held the stored version before the write: had
// another station written the order meanwhile, following would hide that change from the form,
// and its " Ende" would write over it unasked.
void FollowOrderVersion(DataFile& written) {
  DataFile& shared = DataFileOf(AuftragLayout());
  if (!shared.IsOpen() || written.Pointer() == kNoRecord || shared.Pointer() != written.Pointer())
    return;
  RecordBuffer& buffer = AuftragRecord();
  std::vector<uint8_t> values = buffer.bytes();
  if (shared.GetByPointer(written.Pointer()) == kErrNone) buffer.bytes() = values;
}

}  // namespace

Severity SavePosition(PositionWrite what) {
  FileManager& positions = AkalkAccess();
  if (positions.EnsureOpen(UsageUpdate) != SeverityNone) return SeverityNotice;
  RecordBuffer& position = AkalkRecord();
  const std::string where = positions.CurrentPosition();

  RecordBuffer order(AuftragLayout());
  DataFile orders(AuftragLayout(), order, DataFileOf(AuftragLayout()).Name());
  int err = orders.Open();
  const bool have_orders = err == kErrNone;
  std::vector<DataFile*> files = {positions.DATAFILE};
  if (have_orders) files.push_back(&orders);
  // The position as stored, read through a handle of its own: what it counted for until now.
  RecordBuffer before(AkalkLayout());
  DataFile stored(AkalkLayout(), before, DataFileOf(AkalkLayout()).Name());
  const bool have_stored = what == PositionWrite::kChange && stored.Open() == kErrNone;

  auto fail = [&](uint16_t message) {
    if (message) positions.RecordError(message);
    if (InTransaction()) Rollback();
    positions.RaiseLastError();
    return SeverityNotice;
  };
  if (err != kErrNone && err != kErrFileNotFound) return fail(MsgUpdateFailed);
  // Another station may have made the same id since the form opened.
  const int id_field = position.layout().FieldIndex("KALKID");
  if (what == PositionWrite::kInsert &&
      RecordIdTaken(AkalkLayout(), "KALKID", position.GetText(id_field)))
    position.SetText(id_field, NewRecordId("AK", AkalkLayout(), "KALKID"));
  if (Logout(2, files) != kErrNone) return fail(MsgTransactionCancelled);

  const int price_field = AkalkLayout().FieldIndex("KGESP");
  const int resin_field = AkalkLayout().FieldIndex("ASKG");
  double old_price = 0, old_resin = 0;
  double new_price = position.GetReal(price_field);
  double new_resin = position.GetReal(resin_field);
  switch (what) {
    case PositionWrite::kInsert:
      if (positions.InsertQuiet() != SeverityNone) return fail(0);
      break;
    case PositionWrite::kChange:
      // A record gone or changed meanwhile is refused by the write below.
      if (have_stored && stored.GetByPointer(positions.DATAFILE->Pointer()) == kErrNone) {
        old_price = before.GetReal(price_field);
        old_resin = before.GetReal(resin_field);
      }
      if (positions.UpdateRecord(false, MsgChangedByOtherDitto) != SeverityNone) return fail(0);
      break;
    case PositionWrite::kDelete:
      if (positions.RereadAt(where) != SeverityNone) return fail(MsgDeleteFailed);
      old_price = position.GetReal(price_field);
      old_resin = position.GetReal(resin_field);
      new_price = new_resin = 0;
      if (positions.DATAFILE->Delete() != kErrNone) return fail(MsgDeleteFailed);
      break;
  }
  // A new order's positions are this form's alone: its totals follow them here. A stored order
  // moves from its stored totals, which are the sums of its stored positions.
  OrderTotals next =
      WithPosition(Running(), RunningVatRate, old_price, old_resin, new_price, new_resin);

  bool wrote_order = false;
  bool form_current = false;
  const std::string order_id = position.GetText(position.layout().FieldIndex("AUFID"));
  if (have_orders && order_id.find_first_not_of(' ') != std::string::npos) {
    order.SetText(order.layout().FieldIndex("AUFID"), order_id);
    err = orders.Get(AuftragLayout().KeyIndex("Keyaufid"));
    if (err == kErrNone) {
      const DataFile& shared = DataFileOf(AuftragLayout());
      form_current = shared.IsOpen() && shared.Pointer() == orders.Pointer() &&
                     shared.Version() == orders.Version();
      const OrderTotals was = {order.GetReal(order.layout().FieldIndex("GEPR")),
                               order.GetReal(order.layout().FieldIndex("GMENGE")), 0, 0};
      next = WithPosition(was, RunningVatRate, old_price, old_resin, new_price, new_resin);
      PutTotals(order, next);
      if (orders.Put() != kErrNone) return fail(MsgUpdateFailed);
      wrote_order = true;
    } else if (err != kErrNoRecords) {
      return fail(MsgUpdateFailed);
    }
  }
  if (Commit() != kErrNone)
    return fail(what == PositionWrite::kDelete ? MsgDeleteFailed : MsgUpdateFailed);
  SetRunning(next);
  if (wrote_order && form_current) FollowOrderVersion(orders);
  return SeverityNone;
}

}  // namespace razazo

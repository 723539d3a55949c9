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
// for another station's.
void FollowOrderVersion(DataFile& written) {
  DataFile& shared = DataFileOf(AuftragLayout());
  if (!shared.IsOpen() || written.Pointer() == kNoRecord || shared.Pointer() != written.Pointer())
    return;
  RecordBuffer& buffer = AuftragRecord();
  std::vector<uint8_t> values = buffer.bytes();
  if (shared.GetByPointer(written.Pointer()) == kErrNone) buffer.bytes() = values;
}

}  // namespace

Severity SavePosition(PositionWrite what, double old_price, double old_resin) {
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

  double new_price = position.GetReal(position.layout().FieldIndex("KGESP"));
  double new_resin = position.GetReal(position.layout().FieldIndex("ASKG"));
  switch (what) {
    case PositionWrite::kInsert:
      if (positions.InsertQuiet() != SeverityNone) return fail(0);
      break;
    case PositionWrite::kChange:
      if (positions.UpdateRecord(false, MsgChangedByOtherDitto) != SeverityNone) return fail(0);
      break;
    case PositionWrite::kDelete:
      if (positions.RereadAt(where) != SeverityNone) return fail(MsgDeleteFailed);
      old_price = position.GetReal(position.layout().FieldIndex("KGESP"));
      old_resin = position.GetReal(position.layout().FieldIndex("ASKG"));
      new_price = new_resin = 0;
      if (positions.DATAFILE->Delete() != kErrNone) return fail(MsgDeleteFailed);
      break;
  }
  const OrderTotals next =
      WithPosition(Running(), RunningVatRate, old_price, old_resin, new_price, new_resin);

  bool wrote_order = false;
  const std::string order_id = position.GetText(position.layout().FieldIndex("AUFID"));
  if (have_orders && order_id.find_first_not_of(' ') != std::string::npos) {
    order.SetText(order.layout().FieldIndex("AUFID"), order_id);
    err = orders.Get(AuftragLayout().KeyIndex("Keyaufid"));
    if (err == kErrNone) {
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
  if (wrote_order) FollowOrderVersion(orders);
  return SeverityNone;
}

}  // namespace razazo

#pragma once
// The running totals of the order open in the order form, shared with the position form that
// changes them, and the one way a position is written: together with the totals of its stored
// order, in one transaction.
//
// Amounts are kept on the positions' prices rounded to the cent, so that an order's net total is
// always the sum of its positions' AKA:KGESP each rounded to 0.01, whatever order positions are
// added, changed and deleted in. The totals move only after a write has been committed: a failed
// or refused write, or a second press of OK after one, never counts a position twice.
#include <string>

#include "framework/data/error_manager.h"

namespace razazo {

class RecordBuffer;

// Globals of the open order form (one order form's worth; threads never change them while
// another thread's order form waits for its user).
extern double RunningNet;      // net total, to the cent
extern double RunningResinKg;  // resin of all positions, kg (not rounded)
extern double RunningGross;    // net plus VAT, to the cent
extern double RunningVat;      // gross minus net
extern double RunningVatRate;  // the order's VAT rate in percent

// A snapshot of the running totals.
struct OrderTotals {
  double net = 0;
  double resin_kg = 0;
  double gross = 0;
  double vat = 0;
};

// The runtime's decimal rounding to the cent.
double Cents(double amount);
// The totals with gross and VAT made from net and rate: gross = round(net + net x rate / 100,
// 0.01), VAT = gross - net.
OrderTotals TotalsOf(double net, double resin_kg, double rate);
// The running totals now, and setting them.
OrderTotals Running();
void SetRunning(const OrderTotals& totals);
// The totals after a position went from (old price, old resin) to (new price, new resin); a new
// position comes from 0, 0 and a deleted one goes to 0, 0.
OrderTotals WithPosition(const OrderTotals& before, double rate, double old_price, double old_resin,
                         double new_price, double new_resin);
// Writes totals into an order record: AUF:GEPR, AUF:GMENGE, AUF:GEBRUTTO and AUF:GEMWST, gross
// and VAT from the record's own AUF:MWST.
void PutTotals(RecordBuffer& order, const OrderTotals& totals);

enum class PositionWrite { kInsert, kChange, kDelete };

// Writes the position in the global akalk buffer (insert, change; delete: its current record,
// read afresh first) and, when its AKA:AUFID names a stored order, that order's total fields,
// in one transaction; then sets the running totals. The position counts with what it held as
// stored just before (nothing for a new one); a stored order's totals move from what it holds,
// and the running totals become those. A failure has been reported (file manager messages) and
// rolled back: neither file nor totals changed. The program's own order buffer keeps its values;
// only the version it will be written against follows the totals written here, and only when
// it held the stored version: an order another station wrote meanwhile stays a conflict that
// the form's " Ende" reports.
// REQUIRES: akalk (and, through its relation, auftrag) open for the calling procedure.
[[nodiscard]] Severity SavePosition(PositionWrite what);

}  // namespace razazo

/*
 * Builds the program's one table of window procedures. The table holds a fixed list of named
 * entries, each tying a name to a controller type, followed by the rows that the list-report and
 * order-document families supply. It is built on the first call, and the same vector is returned
 * from then on.
 */
#include "app/procedures.h"

#include "app/main_frame.h"
#include "calc/browsekalk.h"
#include "calc/updatekalk.h"
#include "calc/upkalkauftg.h"
#include "calc/upkalkeinzeln.h"
#include "master/browsefixbe.h"
#include "master/browsefremd.h"
#include "master/browselohn.h"
#include "master/list_reports.h"
#include "master/updatefixbe.h"
#include "master/updatefremd.h"
#include "master/updatelohn.h"
#include "master/updatemwst.h"
#include "master/updmwst.h"
#include "master/updtexte.h"
#include "master/uptext.h"
#include "orders/nbrowauf.h"
#include "orders/nupdauf.h"
#include "orders/order_documents.h"

namespace razazo {
namespace {

// The thirteen list reports are one family, and so are the three documents of an order; their
// rows come from their tables.
std::vector<ProcedureEntry> WithListReports(std::vector<ProcedureEntry> rows) {
  // Report rows follow the fixed rows and precede the order-document rows, and each element is
  // handed over with std::move instead of being copied.
  for (ProcedureEntry& e : ListReportProcedures()) rows.push_back(std::move(e));
  for (ProcedureEntry& e : OrderDocumentProcedures()) rows.push_back(std::move(e));
  return rows;
}

}  // namespace

// The function-local static is initialised once, on the first call, and C++11 makes that
// initialisation thread-safe, so callers on different runtime threads all get the same table.
const std::vector<ProcedureEntry>& ProcedureTable() {
  static const std::vector<ProcedureEntry> table = WithListReports({
      Procedure<MainFrame>("Main"),
      Procedure<Startbild>("startbild"),
      Procedure<UpkalkeinzelnForm>("Upkalkeinzeln"),
      Procedure<UpdatekalkForm>("Updatekalk"),
      Procedure<BrowsekalkWindow>("Browsekalk"),
      Procedure<BrowselohnWindow>("Browselohn"),
      Procedure<UpdatelohnForm>("Updatelohn"),
      Procedure<BrowsefixbeWindow>("Browsefixbe"),
      Procedure<UpdatefixbeForm>("Updatefixbe"),
      Procedure<BrowsefremdWindow>("Browsefremd"),
      Procedure<UpdatefremdForm>("Updatefremd"),
      Procedure<UpdMwStWindow>("UpdMwSt"),
      Procedure<UpdateMwstForm>("updateMwst"),
      Procedure<UpdtexteWindow>("updtexte"),
      Procedure<UptextForm>("uptext"),
      Procedure<UpkalkauftgForm>("Upkalkauftg"),
      Procedure<NbrowaufWindow>("Nbrowauf"),
      Procedure<NupdaufForm>("Nupdauf"),
  });
  return table;
}

}  // namespace razazo

#include "app/procedures.h"

#include "app/main_frame.h"
#include "calc/browsekalk.h"
#include "calc/updatekalk.h"
#include "calc/upkalkauftg.h"
#include "calc/upkalkeinzeln.h"
#include "orders/nbrowauf.h"
#include "orders/nupdauf.h"

namespace razazo {

const std::vector<ProcedureEntry>& ProcedureTable() {
  static const std::vector<ProcedureEntry> table = {
      Procedure<MainFrame>("Main"),
      Procedure<Startbild>("startbild"),
      Procedure<UpkalkeinzelnForm>("Upkalkeinzeln"),
      Procedure<UpdatekalkForm>("Updatekalk"),
      Procedure<BrowsekalkWindow>("Browsekalk"),
      Procedure<UpkalkauftgForm>("Upkalkauftg"),
      Procedure<NbrowaufWindow>("Nbrowauf"),
      Procedure<NupdaufForm>("Nupdauf"),
  };
  return table;
}

}  // namespace razazo

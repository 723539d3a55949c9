/*
 * Holds the registered procedure table and runs its rows by name, handing the request and the
 * response through GlobalRequest and GlobalResponse.
 */
#include "framework/window/procedure.h"

#include <stdexcept>

namespace razazo {
namespace {

const std::vector<ProcedureEntry>* g_table = nullptr;

}  // namespace

void RegisterProcedureTable(const std::vector<ProcedureEntry>& table) {
  // All names are checked before anything is kept or registered, so a rejected table changes
  // nothing.
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j)
      if (table[i].name == table[j].name)
        throw std::logic_error("procedure table names " + table[i].name + " twice");
  g_table = &table;
  for (const ProcedureEntry& p : table) RegisterProcedure(p.name, p.run);
}

const ProcedureEntry* FindProcedureEntry(std::string_view name) {
  if (!g_table) return nullptr;
  for (const ProcedureEntry& p : *g_table)
    if (p.name == name) return &p;
  return nullptr;
}

ResponseCode CallProcedure(std::string_view name, RequestCode request) {
  const ProcedureEntry* p = FindProcedureEntry(name);
  if (!p) return RequestCancelled;
  GlobalRequest = request;
  // The response is reset first, so a procedure that leaves no response reads as cancelled.
  GlobalResponse = ResponseNone;
  p->run();
  return GlobalResponse == ResponseNone ? RequestCancelled : GlobalResponse;
}

}  // namespace razazo

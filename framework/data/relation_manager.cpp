#include "framework/data/relation_manager.h"

#include <stdexcept>
#include <string>

#include "framework/data/file_manager.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/window.h"

namespace razazo {

namespace {

// Generation of the recursive walks (Open, Close, SetFastScan, transaction registration): each
// top-level call takes a new number, so every manager is visited once although the relations
// form cycles (auftrag <-> mwst, auftrag <-> akalk).
uint32_t g_generation = 0;

bool Active(int rule) { return rule == RuleClear || rule == RuleRestrict || rule == RuleCascade; }

// Values as the key compares them: case-insensitive keys compare texts upper-cased.
bool KeyEqual(const Value& a, const Value& b, bool nocase) {
  if (nocase && a.IsText() && b.IsText())
    return CompareText(Cp1252Upper(a.AsText()), Cp1252Upper(b.AsText())) == 0;
  return Compare(a, b) == 0;
}

// Rolls back the transaction of a failed delete or update, if one is running.
void RollbackIfActive() {
  if (InTransaction()) Rollback();
}

// Records why a write failed, rolls back before the message is shown, and shows it.
void RollBackAndRaise(FileManager& file, uint16_t message) {
  file.RecordError(message);
  RollbackIfActive();
  file.RaiseLastError();
}

// The key components after the linking fields start at the beginning of the key order, up to
// the last component (at most 22, the most a key can have).
constexpr int kMaxKeyComponents = 22;

}  // namespace

RelationManager::~RelationManager() = default;

void RelationManager::Initialize(FileManager& file, uint8_t use_transactions) {
  OWNFILE = &file;
  USETRANSACTIONS = use_transactions;
  RELATIONS.clear();
  VISITMARK = 0;
}

void RelationManager::AddRelation(RelationManager& related) {
  Relation r;
  r.FILE = &related;
  RELATIONS.push_back(std::move(r));
}

void RelationManager::AddRelation(RelationManager& related, int update_rule, int delete_rule,
                                  const Key& related_key) {
  Relation r;
  r.FILE = &related;
  r.FIELDS = std::make_unique<LinkPairs>();
  r.HISKEY = &related_key;
  r.UPDATEMODE = static_cast<uint8_t>(update_rule);
  r.DELETEMODE = static_cast<uint8_t>(delete_rule);
  RELATIONS.push_back(std::move(r));
}

void RelationManager::AddLink(ValueRef this_field, ValueRef related_field) {
  Relation& r = RELATIONS.back();  // REQUIRES: a relation was added
  if (!r.FIELDS) {
    r.FIELDS = std::make_unique<LinkPairs>();
  }
  r.FIELDS->AppendPair(std::move(this_field), std::move(related_field));
}

void RelationManager::AddLink(std::string_view this_field, std::string_view related_field) {
  RecordBuffer& mine = *OWNFILE->RECORDADDRESS;
  RecordBuffer& theirs = *RELATIONS.back().FILE->OWNFILE->RECORDADDRESS;
  AddLink(ValueRef::FieldOf(mine, this_field), ValueRef::FieldOf(theirs, related_field));
}

void RelationManager::Shutdown() {
  for (Relation& r : RELATIONS)
    if (r.FIELDS) r.FIELDS->ReleasePairs();
  RELATIONS.clear();
}

bool RelationManager::Visited(bool nested) {
  if (!nested) ++g_generation;
  if (VISITMARK == g_generation) return true;
  VISITMARK = g_generation;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Walks

void RelationManager::SetWaitCursor(bool on) { WindowSystem::Get().SetBusy(on); }

Severity RelationManager::ReleaseNumberedRecord() { return OWNFILE->ReleaseNumberedRecord(this); }

Severity RelationManager::Open(bool nested) {
  if (Visited(nested)) return SeverityNone;
  Severity s = OWNFILE->Open();
  // The procedure's own file is opened on disk at once; related files wait for their first use.
  if (s == SeverityNone && !nested) s = OWNFILE->EnsureOpen(UsageRead);
  for (size_t i = 0; s == SeverityNone && i < RELATIONS.size(); ++i)
    s = RELATIONS[i].FILE->Open(true);
  return s;
}

Severity RelationManager::Close(bool nested) {
  if (Visited(nested)) return SeverityNone;
  OWNFILE->Close();
  for (Relation& r : RELATIONS) r.FILE->Close(true);
  return SeverityNone;
}

void RelationManager::SetFastScan(bool on, int spread) {
  ++g_generation;
  SetFastScanWalk(on, spread, /*nested=*/true);
}

Severity RelationManager::SetFastScanWalk(bool on, int spread, bool nested) {
  if (Visited(nested)) return SeverityNone;
  OWNFILE->DATAFILE->Send(on ? "QUICKSCAN=on" : "QUICKSCAN=off");
  if (spread == 0) return SeverityNone;
  for (Relation& r : RELATIONS) {
    bool dependent = r.HISKEY != nullptr;
    if ((spread == 1 && dependent) || (spread == 2 && !dependent)) continue;
    r.FILE->SetFastScanWalk(on, spread, true);
  }
  return SeverityNone;
}

void RelationManager::RememberLinkValues() {
  for (Relation& r : RELATIONS)
    if (r.FIELDS) r.FIELDS->SaveLeft();
  remembered_ = true;
}

// ---------------------------------------------------------------------------------------------
// Transactions

int RelationManager::BeginTransaction(const std::vector<DataFile*>& files) {
  return Logout(2, files);
}

// Collects this file and every file a rule may write: for an update, the dependents whose
// update rule clears or cascades (and theirs in turn); for a delete, the dependents whose delete
// rule cascades (with their delete dependents) or clears (with their update dependents).
Severity RelationManager::RegisterForTransaction(std::vector<DataFile*>& files, bool for_delete,
                                                 bool nested) {
  if (Visited(nested)) return SeverityNone;
  if (OWNFILE->EnsureOpen(UsageRead) != SeverityNone) return SeverityNotice;
  files.push_back(OWNFILE->DATAFILE);
  for (Relation& r : RELATIONS) {
    if (!r.HISKEY) continue;
    int rule = for_delete ? r.DELETEMODE : r.UPDATEMODE;
    if (rule != RuleCascade && rule != RuleClear) continue;
    bool deletes_on = for_delete && rule == RuleCascade;
    if (r.FILE->RegisterForTransaction(files, deletes_on, true) != SeverityNone)
      return SeverityNotice;
  }
  return SeverityNone;
}

Severity RelationManager::StartTransaction(bool for_delete) {
  if (!USETRANSACTIONS) return SeverityNone;
  std::vector<DataFile*> files;
  if (RegisterForTransaction(files, for_delete, /*nested=*/false) != SeverityNone) {
    OWNFILE->RaiseError(MsgTransactionCancelled);
    return SeverityNotice;
  }
  int err = BeginTransaction(files);
  if (err == kErrNone) return SeverityNone;
  if (err == kErrNotSupported) {
    // A driver without transactions: go on without them from now on, silently.
    USETRANSACTIONS = 0;
    return SeverityNone;
  }
  OWNFILE->RaiseError(MsgTransactionCancelled);
  return SeverityNotice;
}

// ---------------------------------------------------------------------------------------------
// Update

Severity RelationManager::Update(bool from_form) {
  Severity s = Open();
  if (s != SeverityNone) {
    Close();
    return s;
  }
  if (StartTransaction(/*for_delete=*/false) != SeverityNone) {
    Close();
    return SeverityNotice;
  }
  s = OWNFILE->UpdateRecord(false, from_form ? MsgChangedByOtherDitto : MsgChangedByOther);
  if (s != SeverityNone) {
    RollbackIfActive();
    uint8_t msg = OWNFILE->LastError();
    if (s == SeverityNotice) OWNFILE->RaiseLastError();
    Close();
    return (msg == MsgChangedByOther || msg == MsgChangedByOtherDitto) ? SeverityNotice
                                                                       : SeverityQuestion;
  }
  s = ApplyChangedLinkRules();
  if (s != SeverityNone) {
    Close();
    return s;
  }
  if (InTransaction() && Commit() != kErrNone) {
    RollbackIfActive();
    OWNFILE->RecordError(MsgUpdateFailed);
    OWNFILE->RaiseLastError();
    Close();
    return SeverityNotice;
  }
  Close();
  return SeverityNone;
}

bool RelationManager::LinksChanged(const Relation& r) const {
  // Without remembered values there is nothing to compare with: a blank copy would make every
  // record with blank links look like a dependent.
  return remembered_ && r.FIELDS && r.FIELDS->size() > 0 && !r.FIELDS->LeftEqualsSaved();
}

Severity RelationManager::ApplyChangedLinkRules() {
  for (Relation& r : RELATIONS) {
    if (!r.HISKEY || !Active(r.UPDATEMODE) || !LinksChanged(r)) continue;
    Severity s = r.FILE->ApplyUpdateRule(r.HISKEY, *r.FIELDS, r.UPDATEMODE);
    if (s != SeverityNone) return s;
  }
  return SeverityNone;
}

Severity RelationManager::WriteWithRules() {
  if (ApplyChangedLinkRules() != SeverityNone) return SeverityNotice;
  if (OWNFILE->UpdateQuiet() != SeverityNone) {
    RollbackIfActive();
    return OWNFILE->RaiseLastError();
  }
  return SeverityNone;
}

// The positions of the dependent records whose linking fields (RIGHT of the pairs) hold the
// given values, read through the related key from the start of that group. Collected before
// any of them is written, so that rewriting a record's key does not move the reading.
Severity RelationManager::FindDependents(const Key* key, LinkPairs& pairs,
                                         const std::vector<Value>& values,
                                         std::vector<std::string>& positions) {
  RecordBuffer& rec = *OWNFILE->RECORDADDRESS;
  rec.Clear();
  ValuesToRight(pairs, values);
  int links = static_cast<int>(values.size());
  OWNFILE->ClearKeyComponents(key->number - 1, links + 1, kMaxKeyComponents, false);
  OWNFILE->DATAFILE->SetAtKey(key->number - 1);
  for (;;) {
    Severity s = OWNFILE->NextQuiet();
    if (s != SeverityNone) {
      if (s == SeverityNotice && OWNFILE->AtEnd()) return SeverityNone;
      // A read error (or a record held by another station) must not pass for the end of the
      // dependents: the rule would be applied to only some of them.
      RollbackIfActive();
      OWNFILE->RaiseLastError();
      return SeverityNotice;
    }
    std::vector<Value> now = RightValues(pairs);
    for (int i = 0; i < links; ++i)
      if (!KeyEqual(now[i], values[i], key->nocase)) return SeverityNone;
    positions.push_back(OWNFILE->CurrentPosition());
  }
}

std::vector<Value> RelationManager::RightValues(LinkPairs& pairs) {
  std::vector<Value> out;
  for (BufferedPairs::Entry& e : pairs.entries()) out.push_back(e.RIGHT.Get());
  return out;
}

void RelationManager::ValuesToRight(LinkPairs& pairs, const std::vector<Value>& values) {
  size_t i = 0;
  for (BufferedPairs::Entry& e : pairs.entries()) e.RIGHT.Set(values[i++]);
}

Severity RelationManager::ApplyUpdateRule(const Key* related_key, LinkPairs& pairs, int rule) {
  if (!related_key || !Active(rule)) return SeverityNone;
  if (OWNFILE->EnsureOpen(UsageRead) != SeverityNone) return SeverityNotice;
  uint16_t state = OWNFILE->PushState();
  Severity result = SeverityNone;

  // The parent's old linking values, as the dependents still hold them.
  std::vector<Value> old_values;
  bool blank = true;
  for (BufferedPairs::Entry& e : pairs.entries()) {
    old_values.push_back(e.BUFFER);
    blank = blank && e.BUFFER.IsZeroOrBlank();
  }
  std::vector<std::string> positions;
  // A blank link links nothing: the records with blank links are not this parent's.
  if (!blank) result = FindDependents(related_key, pairs, old_values, positions);

  for (size_t i = 0; result == SeverityNone && i < positions.size(); ++i) {
    if (OWNFILE->RereadAt(positions[i]) != SeverityNone) {
      RollBackAndRaise(*OWNFILE, MsgRetrievalError);
      result = SeverityNotice;
      break;
    }
    RememberLinkValues();
    if (rule == RuleRestrict) {
      RollBackAndRaise(*OWNFILE, MsgRestrictUpdate);
      pairs.RestoreLeft();
      result = SeverityNotice;
      break;
    }
    if (rule == RuleClear)
      pairs.BlankRight();
    else
      pairs.RightFromLeft();
    result = WriteWithRules();
    if (result != SeverityNone) result = SeverityNotice;
  }
  OWNFILE->PopState(state, true);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Delete

Severity RelationManager::Delete(bool ask) {
  if (ask && OWNFILE->RaiseError(MsgConfirmDelete) != SeverityNone) return SeverityNotice;
  for (;;) {
    SetWaitCursor(true);
    std::string position = OWNFILE->CurrentPosition();
    Severity s = Open();
    if (s != SeverityNone) {
      SetWaitCursor(false);
      Close();
      return s;
    }
    if (StartTransaction(/*for_delete=*/true) != SeverityNone) {
      SetWaitCursor(false);
      Close();
      return SeverityNotice;
    }
    bool deleted = false;
    if (OWNFILE->RereadAt(position) == SeverityNone) {
      for (Relation& r : RELATIONS) {
        if (!r.HISKEY || !Active(r.DELETEMODE)) continue;
        s = r.FILE->ApplyDeleteRule(r.HISKEY, *r.FIELDS, r.DELETEMODE);
        if (s != SeverityNone) {
          SetWaitCursor(false);
          Close();
          return s;
        }
      }
      deleted =
          OWNFILE->DATAFILE->Delete() == kErrNone && (!InTransaction() || Commit() == kErrNone);
    }
    if (!deleted) {
      RollBackAndRaise(*OWNFILE, MsgDeleteFailed);
    }
    SetWaitCursor(false);
    Close();
    if (deleted) return SeverityNone;
    if (OWNFILE->RaiseError(MsgDeleteError) != SeverityNone) return SeverityNotice;
  }
}

Severity RelationManager::ApplyDeleteRule(const Key* related_key, LinkPairs& pairs, int rule) {
  if (!related_key || !Active(rule)) return SeverityNone;
  if (OWNFILE->EnsureOpen(UsageRead) != SeverityNone) return SeverityNotice;
  uint16_t state = OWNFILE->PushState();
  Severity result = SeverityNone;

  std::vector<Value> parent_values;
  bool blank = true;
  for (BufferedPairs::Entry& e : pairs.entries()) {
    parent_values.push_back(e.LEFT.Get());
    blank = blank && e.LEFT.Get().IsZeroOrBlank();
  }
  std::vector<std::string> positions;
  if (!blank) result = FindDependents(related_key, pairs, parent_values, positions);

  for (size_t i = 0; result == SeverityNone && i < positions.size(); ++i) {
    if (OWNFILE->RereadAt(positions[i]) != SeverityNone) {
      RollBackAndRaise(*OWNFILE, MsgRetrievalError);
      result = SeverityNotice;
      break;
    }
    if (rule == RuleRestrict) {
      RollBackAndRaise(*OWNFILE, MsgRestrictDelete);
      result = SeverityNotice;
      break;
    }
    if (rule == RuleClear) {
      RememberLinkValues();
      pairs.BlankRight();
      if (WriteWithRules() != SeverityNone) result = SeverityNotice;
      continue;
    }
    // RuleCascade: the dependent's own dependents first, then the record itself.
    for (Relation& r : RELATIONS) {
      if (!r.HISKEY || !Active(r.DELETEMODE)) continue;
      result = r.FILE->ApplyDeleteRule(r.HISKEY, *r.FIELDS, r.DELETEMODE);
      if (result != SeverityNone) break;
    }
    if (result != SeverityNone) break;
    if (OWNFILE->DATAFILE->Delete() != kErrNone) {
      RollBackAndRaise(*OWNFILE, MsgDeleteFailed);
      result = SeverityNotice;
    }
  }
  OWNFILE->PopState(state, true);
  return result;
}

// ---------------------------------------------------------------------------------------------

void AddDeclaredRelations(const std::vector<RelationDecl>& decls,
                          const std::vector<std::string_view>& labels,
                          const std::function<RelationManager*(std::string_view)>& manager_of) {
  auto manager = [&](std::string_view label) -> RelationManager& {
    RelationManager* m = manager_of(label);
    if (!m || !m->OWNFILE || !m->OWNFILE->RECORDTYPE)
      throw std::invalid_argument("relation names an unknown file: " + std::string(label));
    return *m;
  };
  for (std::string_view label : labels) {
    RelationManager& self = manager(label);
    for (const RelationDecl& d : decls) {
      if (d.parent == label) {
        RelationManager& child = manager(d.child);
        const RecordLayout& layout = *child.OWNFILE->RECORDTYPE;
        int key = layout.KeyIndex(d.child_key);
        if (key < 0) throw std::invalid_argument("relation names an unknown key: " + d.child_key);
        self.AddRelation(child, d.update_rule, d.delete_rule, layout.keys()[key]);
        for (const auto& [parent_field, child_field] : d.links)
          self.AddLink(parent_field, child_field);
      } else if (d.child == label) {
        self.AddRelation(manager(d.parent));
      }
    }
  }
}

}  // namespace razazo

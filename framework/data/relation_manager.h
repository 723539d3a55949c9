#pragma once
// The RelationManager of a data file: it stands beside the file's FileManager and knows the
// file's relations to other files. It opens and closes the file together with every related
// file, deletes a record after asking, and keeps related files consistent when a record is
// deleted or its linking fields change, by the rule of each relation. Deletes and updates run
// inside one transaction over every file they may touch; any failure rolls all of it back and
// leaves the dependent files' buffers and positions as they were.
//
// One global RelationManager per data file, set up at start-up right after its FileManager.
// Every operation returns a severity level (framework/data/error_manager.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/error_manager.h"
#include "framework/data/field_pairs.h"
#include "platform/record.h"

namespace razazo {

class DataFile;
class FileManager;

// Referential rules between related files.
enum RelationRule : int { RuleNone = 0, RuleClear = 1, RuleRestrict = 2, RuleCascade = 3 };

// One relation between two files, declared as data by the application's schema.
struct RelationDecl {
  std::string parent;     // file label, "auftrag"
  std::string child;      // "akalk"
  std::string child_key;  // the child's key over its linking fields, "AKA:Keyauf"
  std::vector<std::pair<std::string, std::string>> links;  // parent field, child field
  int update_rule;
  int delete_rule;
};

// The linking pairs of a relation, with access to each pair for the rules and for views that
// limit a list to a parent's record.
class LinkPairs : public BufferedPairs {
 public:
  LinkPairs() { InitPairs(); }
  std::vector<Entry>& entries() { return *LIST; }
};

class RelationManager {
 public:
  // One relation of this file to another.
  struct Relation {
    RelationManager* FILE = nullptr;  // the related file's manager; referred to, not owned
    // One pair per linking field: LEFT this file's field, RIGHT the related file's field, and
    // BUFFER the saved copy of LEFT (RememberLinkValues). Null for a relation without links.
    std::unique_ptr<LinkPairs> FIELDS;
    // The related file's key over its linking fields, where this file is the parent (the
    // dependent records are found through it); null for a relation to a parent or lookup file.
    const Key* HISKEY = nullptr;
    uint8_t UPDATEMODE = RuleNone;
    uint8_t DELETEMODE = RuleNone;
  };

  RelationManager() = default;
  virtual ~RelationManager();
  RelationManager(const RelationManager&) = delete;
  RelationManager& operator=(const RelationManager&) = delete;

  // REQUIRES: `file` outlives this manager (or Shutdown is called first).
  void Initialize(FileManager& file, uint8_t use_transactions);
  // A relation to a parent or lookup file: no key, no rules, no links; only so that opening
  // this file opens the related one too.
  void AddRelation(RelationManager& related);
  // A relation to dependent records of `related`, found through `related_key` (a key of the
  // related file's layout) and kept by the rules (RuleNone .. RuleCascade).
  void AddRelation(RelationManager& related, int update_rule, int delete_rule,
                   const Key& related_key);
  // Appends a linking pair to the last added relation: a field of this file and the matching
  // field of the related file.
  void AddLink(ValueRef this_field, ValueRef related_field);
  // The same by field labels ("AUF:AUFID", "AKA:AUFID") in the two files' record buffers.
  void AddLink(std::string_view this_field, std::string_view related_field);

  // --- Virtual operations, in slot order ------------------------------------------------
  // Asks OWNFILE to release a record reserved by auto-numbering, deleting it through this
  // manager.
  virtual Severity ReleaseNumberedRecord();
  // Closes the file and every related file; each manager once per walk.
  virtual Severity Close(bool nested = false);
  // Deletes the current record of OWNFILE with its rules. With `ask`, asks "Confirm Delete"
  // first; anything but yes returns SeverityNotice and deletes nothing.
  [[nodiscard]] virtual Severity Delete(bool ask = true);
  // Run on the dependent file's manager for each dependent relation when a parent record is
  // deleted: `pairs` LEFT = the parent's fields, RIGHT = this file's fields.
  virtual Severity ApplyDeleteRule(const Key* related_key, LinkPairs& pairs, int rule);
  // Frees the relations and their links. The FileManager is shut down by whoever set it up.
  virtual void Shutdown();
  // Opens the file and every related file; the top-level call also opens the file physically.
  // Returns the first failure.
  [[nodiscard]] virtual Severity Open(bool nested = false);
  // For every relation, saves the current values of this file's linking fields.
  virtual void RememberLinkValues();
  // Sends "QUICKSCAN=on|off" to this file and, by `spread`, to related files: 0 this file
  // only, 1 also parent and lookup files, 2 also dependent files, other values all.
  virtual void SetFastScan(bool on, int spread = 0);
  // Writes the current record of OWNFILE with its rules (UpdateQuiet, then the rule of every
  // relation whose linking fields changed since RememberLinkValues). `from_form`: a record
  // changed meanwhile by another station is reported as message 7 instead of 6.
  // Returns SeverityNotice (5) when the record was changed by another station (the buffer then
  // shows the stored version) or a rule or the transaction failed (everything is rolled back),
  // SeverityQuestion (1) for other failures of the write (the buffer keeps the user's values).
  [[nodiscard]] virtual Severity Update(bool from_form = true);
  // Run on the dependent file's manager when a parent's linking fields changed: `pairs` LEFT =
  // the parent's fields (BUFFER their old values), RIGHT = this file's fields.
  virtual Severity ApplyUpdateRule(const Key* related_key, LinkPairs& pairs, int rule);

  // --- Members ----------------------------------------------------------------------------
  FileManager* OWNFILE = nullptr;
  std::vector<Relation> RELATIONS;
  uint8_t USETRANSACTIONS = 1;
  uint32_t VISITMARK = 0;

 protected:
  // Shows the busy cursor during a delete (counted by the window system, so nesting is fine).
  virtual void SetWaitCursor(bool on);
  // The runtime's LOGOUT with a time-out of 2 over the files a delete or update may write.
  // Returns the driver's code; 80 (no transactions in this driver) makes this manager go on
  // without transactions from then on.
  virtual int BeginTransaction(const std::vector<DataFile*>& files);

 private:
  bool Visited(bool nested);
  Severity RegisterForTransaction(std::vector<DataFile*>& files, bool for_delete, bool nested);
  Severity StartTransaction(bool for_delete);
  Severity SetFastScanWalk(bool on, int spread, bool nested);
  bool LinksChanged(const Relation& r) const;
  Severity ApplyChangedLinkRules();
  Severity WriteWithRules();
  Severity FindDependents(const Key* key, LinkPairs& pairs, const std::vector<Value>& values,
                          std::vector<std::string>& positions);
  static std::vector<Value> RightValues(LinkPairs& pairs);
  static void ValuesToRight(LinkPairs& pairs, const std::vector<Value>& values);

  bool remembered_ = false;  // RememberLinkValues has run: the saved copies mean something
};

// Adds declared relations to the managers, as start-up does: for each file in `labels` order
// (start-up order), every declaration that names it, in declaration order: as the parent, a
// relation with the child's key, the rules and the linking pairs; as the child, a relation to the
// parent without key. `manager_of` finds a file's manager by label (nullptr when unknown).
// A declaration naming an unknown file or key is a programmer error (std::invalid_argument).
void AddDeclaredRelations(const std::vector<RelationDecl>& decls,
                          const std::vector<std::string_view>& labels,
                          const std::function<RelationManager*(std::string_view)>& manager_of);

}  // namespace razazo

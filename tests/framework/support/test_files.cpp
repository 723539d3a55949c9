/*
 * Builds the three-file schema the framework tests use and wires it up the way start-up does. Each
 * layout function returns one function-local static RecordLayout, so every caller gets the same
 * object. The TestFiles constructor first gives every file a FileManager, then a RelationManager
 * built on that manager. It then adds the declared relations and resolves their labels through
 * Find. The destructor takes these layers down in reverse, relations before file managers, and the
 * error manager last.
 */
#include "tests/framework/support/test_files.h"

namespace razazo {

using namespace decl;

const RecordLayout& RatesLayout() {
  static const RecordLayout layout(
      "rates", "RAT", {{"RATEID", String(15)}, {"KIND", String(50)}, {"RATE", Dec(7, 2)}},
      {{"KeyRateid", {"RATEID"}}, {"KeyKind", {"KIND"}}});
  return layout;
}

const RecordLayout& OrdersLayout() {
  static const RecordLayout layout(
      "orders", "ORD",
      {{"ORDID", String(15)},
       {"CUSTOMER", String(50)},
       {"DEPT", String(50)},
       {"RATEID", String(15)}},
      {{"KeyOrdid", {"ORDID"}}, {"KeyCustomer", {"CUSTOMER"}}, {"KeyRate", {"RATEID"}}});
  return layout;
}

const RecordLayout& PositionsLayout() {
  static const RecordLayout layout("positions", "POS",
                                   {
                                       {"POSID", String(15)},
                                       {"ORDID", String(15)},
                                       {"HEIGHT", SReal()},
                                       {"AREA", Real()},
                                       {"PIECES", Real()},
                                   },
                                   {
                                       {"KeyPosid", {"POSID"}},
                                       {"KeyOrder", {"ORDID"}},
                                       {"KeySize", {"HEIGHT", "AREA", "PIECES"}},
                                       {"KeyPieces", {"PIECES", "AREA", "HEIGHT"}},
                                   });
  return layout;
}

// Only orders -> positions takes the given rules; rates -> orders always gets RuleNone for both
// update and delete.
std::vector<RelationDecl> TestRelations(int update_rule, int delete_rule) {
  return {
      {"rates", "orders", "ORD:KeyRate", {{"RAT:RATEID", "ORD:RATEID"}}, RuleNone, RuleNone},
      {"orders",
       "positions",
       "POS:KeyOrder",
       {{"ORD:ORDID", "POS:ORDID"}},
       update_rule,
       delete_rule},
  };
}

TestFile::TestFile(const RecordLayout& layout) : record_(layout), file_(layout, record_) {}

TestFiles::TestFiles(Options options) {
  errors.Initialize();
  std::vector<std::string_view> labels;
  // The first pass gives every file its FileManager before any RelationManager exists, because the
  // second pass initialises each RelationManager on its file's FileManager.
  for (TestFile* f : {&rates, &orders, &positions}) {
    const RecordLayout& layout = f->file_.layout();
    // A factory result of nullptr, or no factory at all, falls through to the plain FileManager on
    // the next line.
    if (options.make_access) f->access_ = options.make_access(layout.label());
    if (!f->access_) f->access_ = std::make_unique<FileManager>();
    FileManager& m = *f->access_;
    m.Initialize(f->file_, errors, &registry);
    m.FILENAMETEXT = layout.label();
    // AddKey takes key.number - 1, so the key numbered 1 lands at index 0 and the keys keep their
    // declaration order.
    for (const Key& key : layout.keys()) m.AddKey(key.number - 1, key.label, 0);
    labels.push_back(layout.label());
  }
  for (TestFile* f : {&rates, &orders, &positions}) {
    if (options.make_relation) f->relation_ = options.make_relation(f->file_.layout().label());
    if (!f->relation_) f->relation_ = std::make_unique<RelationManager>();
    f->relation_->Initialize(*f->access_, 1);
  }
  // The lookup maps a label named in the relation declarations to that file's RelationManager, or
  // to nullptr for a label that is none of the three.
  AddDeclaredRelations(TestRelations(options.update_rule, options.delete_rule), labels,
                       [this](std::string_view label) -> RelationManager* {
                         TestFile* f = Find(label);
                         return f ? &f->Relation() : nullptr;
                       });
}

TestFiles::~TestFiles() {
  // Relation managers go first because each one was initialised on a FileManager that must still
  // be running.
  for (TestFile* f : {&rates, &orders, &positions}) f->relation_->Shutdown();
  for (TestFile* f : {&rates, &orders, &positions}) f->access_->Shutdown();
  errors.Shutdown();
}

TestFile* TestFiles::Find(std::string_view label) {
  for (TestFile* f : {&rates, &orders, &positions})
    if (f->file_.layout().label() == label) return f;
  return nullptr;
}

}  // namespace razazo

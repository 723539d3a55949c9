#pragma once
// A small schema of the framework tests' own, shaped like an application's, so that the
// framework is tested on data of its own and never on the application's schema:
//
//   rates      RAT: RATEID S15, KIND S50, RATE DECIMAL(7,2)   keys KeyRateid, KeyKind
//   orders     ORD: ORDID S15, CUSTOMER S50, DEPT S50, RATEID S15
//                                                            keys KeyOrdid, KeyCustomer, KeyRate
//   positions  POS: POSID S15, ORDID S15, HEIGHT SREAL, AREA REAL, PIECES REAL
//                   keys KeyPosid, KeyOrder (ORDID), KeySize (HEIGHT, AREA, PIECES),
//                   KeyPieces (PIECES, AREA, HEIGHT)
//
// Relations: rates -> orders, a lookup without rules (through ORD:KeyRate); orders -> positions
// through POS:KeyOrder, cascade on update and clear on delete unless a test picks other rules.
// Every key compares without regard to case.
//
// TestFiles sets the three files up the way the program's start-up sets up its own: one record
// buffer and DataFile ("<label>.tps" in the working directory) per file, its FileManager with the
// keys in declaration order, its RelationManager with transactions, then the relations. Setting
// up opens no file.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/data/error_manager.h"
#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "framework/data/relation_manager.h"
#include "platform/file_driver.h"
#include "platform/record.h"

namespace razazo {

const RecordLayout& RatesLayout();
const RecordLayout& OrdersLayout();
const RecordLayout& PositionsLayout();

// The two relations, with the rules of orders -> positions given.
std::vector<RelationDecl> TestRelations(int update_rule = RuleCascade, int delete_rule = RuleClear);

// One file of the schema with its buffer and managers (all owned).
class TestFile {
 public:
  explicit TestFile(const RecordLayout& layout);
  RecordBuffer& Record() { return record_; }
  DataFile& File() { return file_; }
  FileManager& Access() { return *access_; }
  RelationManager& Relation() { return *relation_; }

 private:
  friend class TestFiles;
  RecordBuffer record_;
  DataFile file_;
  std::unique_ptr<FileManager> access_;
  std::unique_ptr<RelationManager> relation_;
};

class TestFiles {
 public:
  struct Options {
    int update_rule = RuleCascade;  // orders -> positions
    int delete_rule = RuleClear;
    // Make a file's managers, by label ("rates", "orders", "positions"), so that a test can put
    // in one that fails on purpose; plain managers where unset or where they return nullptr.
    std::function<std::unique_ptr<FileManager>(std::string_view label)> make_access;
    std::function<std::unique_ptr<RelationManager>(std::string_view label)> make_relation;
  };

  TestFiles() : TestFiles(Options{}) {}
  explicit TestFiles(Options options);
  // Shuts the relation managers down, then the file managers (files still open are closed),
  // then the error manager.
  ~TestFiles();
  TestFiles(const TestFiles&) = delete;
  TestFiles& operator=(const TestFiles&) = delete;

  // The error manager every manager of these files reports through (initialised).
  ErrorManager errors;
  FileRegistry registry;
  TestFile rates{RatesLayout()};
  TestFile orders{OrdersLayout()};
  TestFile positions{PositionsLayout()};

  // By label; nullptr for another label.
  TestFile* Find(std::string_view label);
};

}  // namespace razazo

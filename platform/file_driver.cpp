#include "platform/file_driver.h"

namespace razazo {

struct DataFile::Impl {};

namespace {
struct ErrorState {
  int code = 0;
  std::string driver_code;
  std::string driver_message;
};
std::map<int, ErrorState>& States() {
  static std::map<int, ErrorState> states;
  return states;
}
}  // namespace

int ERRCODE() { return States()[0].code; }
std::string ERROR() { return ErrorText(ERRCODE()); }
std::string FILEERRORCODE() { return {}; }
std::string FILEERRORMSG() { return {}; }
std::string ErrorText(int) { return {}; }
void SetFileError(int code, std::string, std::string) { States()[0].code = code; }
sqlite3* DataConnection() { return nullptr; }
uint64_t DataGeneration() { return 0; }

DataFile::DataFile(const RecordLayout& layout, RecordBuffer& buffer, std::string name)
    : layout_(&layout), buffer_(&buffer), name_(std::move(name)) {}
DataFile::~DataFile() = default;
std::string DataFile::Name() const { return name_.empty() ? layout_->label() + ".tps" : name_; }
static int Unsupported() {
  SetFileError(kErrNotSupported);
  return kErrNotSupported;
}
int DataFile::Open(int) { return Unsupported(); }
int DataFile::Close() { return Unsupported(); }
int DataFile::Create() { return Unsupported(); }
int DataFile::Add() { return Unsupported(); }
int DataFile::Put() { return Unsupported(); }
int DataFile::Delete() { return Unsupported(); }
bool DataFile::Duplicate(int) { return false; }
int DataFile::Get(int) { return Unsupported(); }
int DataFile::GetByPointer(int64_t) { return Unsupported(); }
int DataFile::Reget(std::string_view) { return Unsupported(); }
int DataFile::Set(int) { return Unsupported(); }
int DataFile::SetAtKey(int) { return Unsupported(); }
int DataFile::SetAtKey(int, int64_t) { return Unsupported(); }
int DataFile::SetRecordOrder() { return Unsupported(); }
int DataFile::SetRecordOrder(int64_t) { return Unsupported(); }
int DataFile::Next() { return Unsupported(); }
int DataFile::Previous() { return Unsupported(); }
std::string DataFile::Position() const { return {}; }
std::string DataFile::Position(int) const { return {}; }
int DataFile::Reset(std::string_view) { return Unsupported(); }
int DataFile::Hold(int) { return Unsupported(); }
int DataFile::Release() { return Unsupported(); }
int DataFile::Watch() { return Unsupported(); }
int DataFile::Build() { return Unsupported(); }
std::string DataFile::Send(std::string_view) { return Unsupported(), std::string(); }
int64_t DataFile::Records() { return Unsupported(), 0; }
int64_t DataFile::Bytes() { return Unsupported(), 0; }
std::string DataFile::ColumnName(int) const { return {}; }
std::string DataFile::UpperColumnName(int) const { return {}; }
std::string DataFile::KeyColumnName(int, int) const { return {}; }
std::string DataFile::IndexName(int) const { return {}; }
void DataFile::LoadRow(sqlite3_stmt*, int) {}
std::string DataFile::RowSelectList() const { return {}; }
int Logout(int, std::initializer_list<DataFile*>) { return Unsupported(); }
int Logout(int, const std::vector<DataFile*>&) { return Unsupported(); }
int Commit() { return Unsupported(); }
int Rollback() { return Unsupported(); }
bool InTransaction() { return false; }
bool FileExists(std::string_view) { return false; }
int CopyDataFile(std::string_view, std::string_view) { return Unsupported(); }
int RemoveDataFile(std::string_view) { return Unsupported(); }
void InjectWriteFault(int, WriteFault) {}
int WritesCounted() { return 0; }

}  // namespace razazo

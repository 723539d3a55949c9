// The factory-values form end to end through the headless driver, on real data files.
#include "calc/upkalkeinzeln.h"

#include <gtest/gtest.h>

#include <vector>

#include "../app/app_fixture.h"
#include "app/dictionary/dictionary.h"
#include "app/dictionary/data_files.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "framework/window/procedure.h"
#include "platform/headless.h"

namespace razazo {
namespace {

struct Factory {
  double flsur, mlsur, cmsur, surp, surkg;
};

class UpkalkeinzelnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAllRecords();
    GlobalRequest = RequestNone;
    GlobalResponse = ResponseNone;
    GlobalErrors().Initialize();
    SetUpDataFiles();
    RegisterProcedure("Upkalkeinzeln", Procedure<UpkalkeinzelnForm>("Upkalkeinzeln").run);
    driver = std::make_unique<HeadlessDriver>();
  }
  void TearDown() override {
    driver.reset();
    ShutDownDataFiles();
    GlobalErrors().Shutdown();
  }

  // Adds kalk records in this order (the first is the factory-values record).
  void Seed(const std::vector<std::pair<std::string, Factory>>& records) {
    RecordBuffer buffer(KalkLayout());
    DataFile file(KalkLayout(), buffer);
    ASSERT_EQ(file.Create(), 0);
    ASSERT_EQ(file.Open(), 0);
    for (const auto& [id, f] : records) {
      buffer.Clear();
      buffer.SetText("KALKID", id);
      buffer.SetText("KALKBEZ", "Bezeichnung " + id);
      buffer.SetReal("FLSUR", f.flsur);
      buffer.SetReal("MLSUR", f.mlsur);
      buffer.SetReal("CMSUR", f.cmsur);
      buffer.SetReal("SURP", f.surp);
      buffer.SetReal("SURKG", f.surkg);
      ASSERT_EQ(file.Add(), 0);
    }
    file.Close();
  }

  // Every kalk record in record order.
  std::vector<RecordBuffer> Records() {
    std::vector<RecordBuffer> out;
    RecordBuffer buffer(KalkLayout());
    DataFile file(KalkLayout(), buffer);
    if (file.Open() != 0) return out;
    file.SetRecordOrder();
    while (file.Next() == 0) out.push_back(buffer);
    file.Close();
    return out;
  }

  Window* Form() {
    for (Window* w : WindowSystem::Get().OpenWindows())
      if (w->layout().name == brims030().name) return w;
    return nullptr;
  }

  void TypeValues(const std::vector<std::string>& texts) {
    const int controls[] = {kFactoryFlsur, kFactoryMlsur, kFactoryCmsur, kFactorySurp, kFactorySurkg};
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(driver->Type(controls[i], texts[i]), "");
  }

  ScratchDirectory scratch;
  std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(UpkalkeinzelnTest, ShowsTheFirstRecordsValuesWithPromptsAndTexts) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}});
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "");
  struct Case {
    int control;
    const char* text;
  };
  const Case cases[] = {
      {1, "Die unten stehenden Werte sind Werksangaben."},
      {2, "Bitte nur nach Rücksprache ändern."},
      {3, "Fläche in cm²"},
      {kFactoryFlsur, "1.000,00"},
      {5, "Vitrana in ml"},
      {kFactoryMlsur, "1000"},
      {7, "Vitrana in cm²"},
      {kFactoryCmsur, "1,00"},
      {9, "Preis Vitrana in EUR"},
      {kFactorySurp, "50,00"},
      {13, "Menge Vitrana in kg "},
      {kFactorySurkg, "0,50"},
      {kFactoryOk, " ENDE"},
      {kFactoryCancel, "Abbruch"},
      {kFactoryHelp, "Help"},
  };
  for (const Case& c : cases) EXPECT_EQ(form->ShownText(c.control), c.text) << c.control;
  EXPECT_EQ(form->control(kFactoryOk).icon, "TINEXITS.ICO");
  EXPECT_EQ(form->control(kFactoryCancel).icon, "cancel_haa.ico");
  // The first field has the focus.
  EXPECT_EQ(form->Focused(), 3);
}

TEST_F(UpkalkeinzelnTest, EndeWritesTheFiveValuesIntoTheFirstRecordOnly) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}});
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  TypeValues({"1234,5", "250", "12,75", "89,90", "2,5"});
  EXPECT_EQ(driver->Press(kFactoryOk), "");
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(driver->Unanswered(), "");
  std::vector<RecordBuffer> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 1234.5);
  EXPECT_DOUBLE_EQ(records[0].GetReal("MLSUR"), 250);
  EXPECT_DOUBLE_EQ(records[0].GetReal("CMSUR"), 12.75);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 89.9);
  EXPECT_NEAR(records[0].GetReal("SURKG"), 2.5, 1e-6);
  EXPECT_EQ(std::string(Clip(records[0].GetText("KALKBEZ"))), "Bezeichnung FACTORY");
  EXPECT_DOUBLE_EQ(records[1].GetReal("FLSUR"), 1);
  EXPECT_DOUBLE_EQ(records[1].GetReal("SURP"), 4);
}

TEST_F(UpkalkeinzelnTest, EndeOnAnEmptyFileAddsTheFactoryValuesRecord) {
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ShownText(kFactoryFlsur), "0,00");
  EXPECT_EQ(form->ShownText(kFactoryMlsur), "0");
  TypeValues({"1000", "1000", "1", "50", "0,5"});
  EXPECT_EQ(driver->Press(kFactoryOk), "");
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(driver->Unanswered(), "");
  std::vector<RecordBuffer> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 1000);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 50);
  EXPECT_NEAR(records[0].GetReal("SURKG"), 0.5, 1e-6);

  // The next time the form shows what was saved.
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  ASSERT_NE(Form(), nullptr);
  EXPECT_EQ(Form()->ShownText(kFactoryFlsur), "1.000,00");
  EXPECT_EQ(Form()->ShownText(kFactorySurp), "50,00");
}

TEST_F(UpkalkeinzelnTest, HelpShowsTheProgramsHelpAndKeepsTheForm) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  EXPECT_EQ(driver->Press(kFactoryHelp), "");
  ASSERT_FALSE(driver->Actions().empty());
  EXPECT_EQ(driver->Actions().back(), StandardAction::kHelpContents);
  EXPECT_NE(Form(), nullptr);
  EXPECT_EQ(driver->Press(kFactoryCancel), "");
}

TEST_F(UpkalkeinzelnTest, AbbruchClosesWithoutWriting) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  TypeValues({"1", "2", "3", "4", "5"});
  EXPECT_EQ(driver->Press(kFactoryCancel), "");
  EXPECT_EQ(Form(), nullptr);
  std::vector<RecordBuffer> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 1000);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 50);
}

TEST_F(UpkalkeinzelnTest, ValuesStayWhenAnotherWindowReadsKalkMeanwhile) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}});
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  TypeValues({"2000", "900", "2", "60", "1"});
  // A calculation list on another window reads the second record into the shared buffer.
  DataFile& shared = DataFileOf(KalkLayout());
  ASSERT_EQ(shared.SetRecordOrder(), 0);
  ASSERT_EQ(shared.Next(), 0);
  ASSERT_EQ(shared.Next(), 0);
  ASSERT_EQ(std::string(Clip(KalkRecord().GetText("KALKID"))), "AK2");
  EXPECT_EQ(driver->Press(kFactoryOk), "");
  EXPECT_EQ(Form(), nullptr);
  std::vector<RecordBuffer> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::string(Clip(records[0].GetText("KALKID"))), "FACTORY");
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 2000);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 60);
  EXPECT_EQ(std::string(Clip(records[1].GetText("KALKID"))), "AK2");
  EXPECT_DOUBLE_EQ(records[1].GetReal("FLSUR"), 1);
  EXPECT_DOUBLE_EQ(records[1].GetReal("SURP"), 4);
}

TEST_F(UpkalkeinzelnTest, RefusesInsertChangeAndDeleteRequests) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  struct Case {
    uint8_t request;
    const char* text;
  };
  const Case cases[] = {
      {InsertRecord, "This form cannot be used to insert a record"},
      {ChangeRecord, "This form cannot be used to update a record"},
      {DeleteRecord, "This form cannot be used to delete a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t response = 0;
    size_t before = driver->Messages().size();
    driver->AnswerNext("OK");
    driver->Start([&] {
      GlobalRequest = static_cast<RequestCode>(c.request);
      UpkalkeinzelnForm form;
      response = form.RunAsProcedure("Upkalkeinzeln");
    });
    ASSERT_EQ(driver->Messages().size(), before + 1);
    EXPECT_EQ(driver->Messages().back().request.title, "Invalid Request");
    EXPECT_EQ(driver->Messages().back().request.text, c.text);
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(response, RequestCancelled);
  }
  EXPECT_DOUBLE_EQ(Records().at(0).GetReal("FLSUR"), 1000);
}

TEST_F(UpkalkeinzelnTest, BadInputIsRefusedAndNothingIsWritten) {
  Seed({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  driver->Start(FindProcedure("Upkalkeinzeln"), "Upkalkeinzeln");
  EXPECT_EQ(driver->Type(kFactoryFlsur, "zwölf"), "");
  ASSERT_NE(Form(), nullptr);
  // The field refuses the text: it shows the stored value again and keeps the focus.
  EXPECT_EQ(Form()->ShownText(kFactoryFlsur), "1.000,00");
  EXPECT_EQ(Form()->Focused(), kFactoryFlsur);
  EXPECT_EQ(driver->Press(kFactoryCancel), "");
  EXPECT_DOUBLE_EQ(Records().at(0).GetReal("FLSUR"), 1000);
}

}  // namespace
}  // namespace razazo

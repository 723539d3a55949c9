// The factory-values form end to end: started by its name in the procedure table, as the menu
// and lists start it, on the program's real start-up and on real data files.
#include "calc/upkalkeinzeln.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "platform/file_driver.h"
#include "tests/support/driver_fault.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

// The five factory values, in the order TypeValues types them into the form.
struct Factory {
  double flsur, mlsur, cmsur, surp, surkg;
};

// std::to_string writes six decimals with a point, so 0.5 is seeded as "0.500000". That is the
// runtime's reading format, not the form's comma format.
FieldValues KalkRecordOf(const std::string& id, const Factory& f) {
  return {{"KALKID", id},
          {"KALKBEZ", "Bezeichnung " + id},
          {"FLSUR", std::to_string(f.flsur)},
          {"MLSUR", std::to_string(f.mlsur)},
          {"CMSUR", std::to_string(f.cmsur)},
          {"SURP", std::to_string(f.surp)},
          {"SURKG", std::to_string(f.surkg)}};
}

class UpkalkeinzelnTest : public ProgramTest {
 protected:
  // Adds kalk records in this order (the first is the factory-values record).
  void SeedKalk(const std::vector<std::pair<std::string, Factory>>& records) {
    // The order of rows is kept because the form reads and writes only the first record.
    std::vector<FieldValues> rows;
    for (const auto& [id, f] : records) rows.push_back(KalkRecordOf(id, f));
    Seed(KalkLayout(), rows);
  }
  // By default the form is started with no request, as the menu starts it. Insert, change and
  // delete requests are refused.
  std::string OpenForm(RequestCode request = RequestNone) {
    return StartProcedure("Upkalkeinzeln", request);
  }
  Window* Form() { return FindWindow(brims030()); }

  void TypeValues(const std::vector<std::string>& texts) {
    const int controls[] = {kFactoryFlsur, kFactoryMlsur, kFactoryCmsur, kFactorySurp,
                            kFactorySurkg};
    // The i-th text goes into the i-th control, so fewer than five texts type only the leading
    // fields.
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(driver().Type(controls[i], texts[i]), "");
  }
};

TEST_F(UpkalkeinzelnTest, ShowsTheFirstRecordsValuesWithPromptsAndTexts) {
  // A second record, AK2, is seeded to show that its values never appear on the form.
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}});
  ASSERT_EQ(OpenForm(), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "");
  struct Case {
    int control;
    const char* text;
  };
  // Small plain numbers are prompt controls and the k-constants are input fields. FLSUR shows
  // thousands dots and two decimals, while MLSUR shows a whole number.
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
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}});
  ASSERT_EQ(OpenForm(), "");
  // Comma decimals are typed as a user would; for example "1234,5" is stored as 1234.5.
  TypeValues({"1234,5", "250", "12,75", "89,90", "2,5"});
  EXPECT_EQ(driver().Press(kFactoryOk), "");
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(response(), RequestCompleted);
  std::vector<RecordBuffer> records = Records(KalkLayout());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 1234.5);
  EXPECT_DOUBLE_EQ(records[0].GetReal("MLSUR"), 250);
  EXPECT_DOUBLE_EQ(records[0].GetReal("CMSUR"), 12.75);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 89.9);
  // SURKG is compared with a tolerance rather than exactly.
  EXPECT_NEAR(records[0].GetReal("SURKG"), 2.5, 1e-6);
  // KALKBEZ keeps its seeded text because only the five values are written. AK2 stays untouched.
  EXPECT_EQ(FieldText(records[0], "KALKBEZ"), "Bezeichnung FACTORY");
  EXPECT_DOUBLE_EQ(records[1].GetReal("FLSUR"), 1);
  EXPECT_DOUBLE_EQ(records[1].GetReal("SURP"), 4);
}

TEST_F(UpkalkeinzelnTest, EndeOnAnEmptyFileAddsTheFactoryValuesRecord) {
  ASSERT_EQ(OpenForm(), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  // With an empty file the fields show zeros, and Ende creates the record instead of changing one.
  EXPECT_EQ(form->ShownText(kFactoryFlsur), "0,00");
  EXPECT_EQ(form->ShownText(kFactoryMlsur), "0");
  TypeValues({"1000", "1000", "1", "50", "0,5"});
  EXPECT_EQ(driver().Press(kFactoryOk), "");
  EXPECT_EQ(Form(), nullptr);
  std::vector<RecordBuffer> records = Records(KalkLayout());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 1000);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 50);
  EXPECT_NEAR(records[0].GetReal("SURKG"), 0.5, 1e-6);

  // The next time the form shows what was saved.
  ASSERT_EQ(OpenForm(), "");
  // Reopening reads back what the first Ende wrote, which shows the new record is the one the form
  // uses.
  ASSERT_NE(Form(), nullptr);
  EXPECT_EQ(Form()->ShownText(kFactoryFlsur), "1.000,00");
  EXPECT_EQ(Form()->ShownText(kFactorySurp), "50,00");
}

TEST_F(UpkalkeinzelnTest, HelpShowsTheProgramsHelpAndKeepsTheForm) {
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  ASSERT_EQ(OpenForm(), "");
  // Help records the help-contents action and leaves the form open, so Abbruch is needed to close
  // it.
  EXPECT_EQ(driver().Press(kFactoryHelp), "");
  ASSERT_FALSE(driver().Actions().empty());
  EXPECT_EQ(driver().Actions().back(), StandardAction::kHelpContents);
  EXPECT_NE(Form(), nullptr);
  EXPECT_EQ(driver().Press(kFactoryCancel), "");
}

TEST_F(UpkalkeinzelnTest, AbbruchClosesWithoutWriting) {
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  ASSERT_EQ(OpenForm(), "");
  TypeValues({"1", "2", "3", "4", "5"});
  EXPECT_EQ(driver().Press(kFactoryCancel), "");
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(response(), RequestCancelled);
  std::vector<RecordBuffer> records = Records(KalkLayout());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 1000);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 50);
}

TEST_F(UpkalkeinzelnTest, ValuesStayWhenAnotherWindowReadsKalkMeanwhile) {
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}});
  ASSERT_EQ(OpenForm(), "");
  TypeValues({"2000", "900", "2", "60", "1"});
  // A calculation list on another window reads the second record into the shared buffer.
  DataFile& shared = DataFileOf(KalkLayout());
  // SetRecordOrder followed by two Next calls puts AK2 into the shared kalk buffer while the form
  // is still open.
  ASSERT_EQ(shared.SetRecordOrder(), 0);
  ASSERT_EQ(shared.Next(), 0);
  ASSERT_EQ(shared.Next(), 0);
  ASSERT_EQ(FieldText(KalkRecord(), "KALKID"), "AK2");
  // Ende still writes the typed values into the first record and leaves AK2 as it was. The typed
  // values therefore do not depend on what the shared buffer holds at the moment of saving.
  EXPECT_EQ(driver().Press(kFactoryOk), "");
  EXPECT_EQ(Form(), nullptr);
  std::vector<RecordBuffer> records = Records(KalkLayout());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(FieldText(records[0], "KALKID"), "FACTORY");
  EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 2000);
  EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 60);
  EXPECT_EQ(FieldText(records[1], "KALKID"), "AK2");
  EXPECT_DOUBLE_EQ(records[1].GetReal("FLSUR"), 1);
  EXPECT_DOUBLE_EQ(records[1].GetReal("SURP"), 4);
}

TEST_F(UpkalkeinzelnTest, RefusesInsertChangeAndDeleteRequests) {
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  struct Case {
    RequestCode request;
    const char* text;
  };
  const Case cases[] = {
      {InsertRecord, "This form cannot be used to insert a record"},
      {ChangeRecord, "This form cannot be used to update a record"},
      {DeleteRecord, "This form cannot be used to delete a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Counting messages before each case makes sure that exactly one new message comes from each
    // request.
    size_t before = driver().Messages().size();
    // The refusal message is answered in advance, so that starting the procedure can return.
    driver().AnswerNext("OK");
    ASSERT_EQ(OpenForm(c.request), "");
    ASSERT_EQ(driver().Messages().size(), before + 1);
    EXPECT_EQ(driver().Messages().back().request.title, "Invalid Request");
    EXPECT_EQ(driver().Messages().back().request.text, c.text);
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(response(), RequestCancelled);
  }
  // at(0) fails loudly if the file were empty, and FLSUR 1000 shows no refused request wrote
  // anything.
  EXPECT_DOUBLE_EQ(Records(KalkLayout()).at(0).GetReal("FLSUR"), 1000);
}

TEST_F(UpkalkeinzelnTest, BadInputIsRefusedAndNothingIsWritten) {
  SeedKalk({{"FACTORY", {1000, 1000, 1, 50, 0.5}}});
  ASSERT_EQ(OpenForm(), "");
  // The non-numeric text does not make Type report an error. The field instead shows the stored
  // value again and keeps the focus.
  EXPECT_EQ(driver().Type(kFactoryFlsur, "zwölf"), "");
  ASSERT_NE(Form(), nullptr);
  // The field refuses the text: it shows the stored value again and keeps the focus.
  EXPECT_EQ(Form()->ShownText(kFactoryFlsur), "1.000,00");
  EXPECT_EQ(Form()->Focused(), kFactoryFlsur);
  EXPECT_EQ(driver().Press(kFactoryCancel), "");
  EXPECT_DOUBLE_EQ(Records(KalkLayout()).at(0).GetReal("FLSUR"), 1000);
}

TEST_F(UpkalkeinzelnTest, AFailedWriteKeepsTheTypedValuesAndTheSecondEndeSavesThemOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Factory>> stored;  // kalk before
    const char* title;                                    // what the failed write reports
    const char* text;                                     // in its text
    size_t records_after;
  };
  // There are two cases: changing an existing first record, and inserting into an empty file.
  const Case cases[] = {
      {"change",
       {{"FACTORY", {1000, 1000, 1, 50, 0.5}}, {"AK2", {1, 2, 3, 4, 5}}},
       "Record was not updated",
       "when making changes to the kalk file",
       2},
      {"insert into an empty kalk",
       {},
       "Record Insert Error",
       "during the creation of a record",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file lets each case start from its own seed and nothing else.
    std::filesystem::remove("kalk.tps");
    SeedKalk(c.stored);
    const std::vector<RecordBuffer> before = Records(KalkLayout());
    // The file exists, so opening it writes nothing: the first write is the form's.
    InjectWriteFault(1);
    // The fault is armed before the form opens. It is set back with InjectWriteFault(0) at the end
    // of each case.
    ASSERT_EQ(OpenForm(), "");
    TypeValues({"2000", "900", "2", "60", "1"});
    size_t shown = driver().Messages().size();
    // The error message is answered in advance with "OK", so that pressing Ende can return.
    driver().AnswerNext("OK");
    ASSERT_EQ(driver().Press(kFactoryOk), "");
    ASSERT_EQ(driver().Messages().size(), shown + 1);
    EXPECT_EQ(driver().Messages().back().request.title, c.title);
    EXPECT_NE(driver().Messages().back().request.text.find(c.text), std::string::npos)
        << driver().Messages().back().request.text;
    // The form stays open with what was typed, and the file is as it was.
    ASSERT_NE(Form(), nullptr);
    // No response means the form has not finished: the request is neither completed nor cancelled.
    EXPECT_EQ(response(), std::nullopt);
    EXPECT_EQ(Form()->ShownText(kFactoryFlsur), "2.000,00");
    EXPECT_EQ(Form()->ShownText(kFactoryMlsur), "900");
    EXPECT_EQ(Form()->ShownText(kFactoryCmsur), "2,00");
    EXPECT_EQ(Form()->ShownText(kFactorySurp), "60,00");
    EXPECT_EQ(Form()->ShownText(kFactorySurkg), "1,00");
    // The file is compared record by record with its state before the failed write.
    ASSERT_EQ(Records(KalkLayout()).size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(Records(KalkLayout())[i] == before[i]) << i;

    // The second " ENDE" goes through and writes the values once.
    ASSERT_EQ(driver().Press(kFactoryOk), "");
    // The second press writes once: the record count (2 for change, 1 for insert) rules out a
    // duplicate left over from the failed attempt.
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(response(), RequestCompleted);
    std::vector<RecordBuffer> records = Records(KalkLayout());
    ASSERT_EQ(records.size(), c.records_after);
    EXPECT_DOUBLE_EQ(records[0].GetReal("FLSUR"), 2000);
    EXPECT_DOUBLE_EQ(records[0].GetReal("MLSUR"), 900);
    EXPECT_DOUBLE_EQ(records[0].GetReal("CMSUR"), 2);
    EXPECT_DOUBLE_EQ(records[0].GetReal("SURP"), 60);
    EXPECT_DOUBLE_EQ(records[0].GetReal("SURKG"), 1);
    // Only the change case has an AK2 record, which must still follow the factory record
    // unchanged.
    if (c.records_after == 2) {
      EXPECT_EQ(FieldText(records[0], "KALKID"), "FACTORY");
      EXPECT_EQ(FieldText(records[1], "KALKID"), "AK2");
      EXPECT_DOUBLE_EQ(records[1].GetReal("FLSUR"), 1);
    }
    InjectWriteFault(0);
  }
}

}  // namespace
}  // namespace razazo

/*
 * Checks ErrorManager from message table to message box: the built-in table and its serialized
 * block, expansion of placeholders against a captured runtime error state, and how a message's
 * level chooses the box's buttons, its icon, the returned severity and whether the halt handler
 * runs. The fixture sends every box to a RecordingPresenter, records halts instead of ending the
 * process, and feeds the state source from its own `state` member. Tests load extra entries with
 * LoadMessages, set names or state, and then call Raise, Ask, ShowByLevel or ExpandedText.
 */
#include "framework/data/error_manager.h"

#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"

namespace razazo {
namespace {

// Builds a message block in the layout LoadMessages reads: a 16-bit little-endian entry count,
// then for each entry a 16-bit little-endian id, one level byte, and the title and the text, each
// led by a one-byte length. For example, {{200, 5, "T", "x"}} gives the bytes 01 00 C8 00 05 01
// 'T' 01 'x'. Because each length is one byte, titles and texts passed here stay under 256 bytes.
std::string Block(std::vector<std::tuple<uint16_t, uint8_t, std::string, std::string>> entries) {
  std::string b;
  // Low byte first, then high byte.
  auto put16 = [&b](uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  put16(static_cast<uint16_t>(entries.size()));
  for (auto& [id, level, title, text] : entries) {
    put16(id);
    b.push_back(static_cast<char>(level));
    b.push_back(static_cast<char>(title.size()));
    b += title;
    b.push_back(static_cast<char>(text.size()));
    b += text;
  }
  return b;
}

class ErrorManagerTest : public ::testing::Test {
 protected:
  // The halt handler keeps the code and text instead of ending the test run. The state source
  // returns the fixture's `state` by value, so a test can change `state` between raises and the
  // next capture sees the new values.
  void SetUp() override {
    errors.Initialize();
    errors.SetHaltHandler([this](int code, const std::string& text) {
      halts.push_back({code, text});
    });
    errors.SetErrorStateSource([this] { return state; });
  }
  void TearDown() override { errors.Shutdown(); }

  ErrorManager errors;
  // `scoped` is built from `boxes`, so `boxes` has to be declared first; members are destroyed in
  // reverse order, so the presenter outlives the scope that uses it.
  RecordingPresenter boxes;
  ScopedMessagePresenter scoped{boxes};
  RuntimeErrorState state;
  std::vector<std::pair<int, std::string>> halts;
};

TEST_F(ErrorManagerTest, BuiltInTableHoldsEveryMessageWithItsExactText) {
  struct Case {
    uint16_t id;
    uint8_t level;
    const char* title;  // UTF-8
    const char* text;   // UTF-8, placeholders kept
  };
  const Case cases[] = {
      {27, 5, "Invalid Key", "%File key file is invalid. Key must be rebuilt."},
      {26, 3, "Key was not built", "Error: (%ErrorText) repairing key for %File."},
      {10, 3, "File Creation Error", "Error: (%ErrorText) creating %File."},
      {8, 1, "Änderungen verwerfen!", "Wollen Sie den Vorgang abbrechen?"},
      {9, 1, "Confirm Delete", "Wollen Sie den markierten Satz wirklich löschen?"},
      {35, 1, "Save Record", "Sollen die Änderungen für diesen Satz gespeichert werden?"},
      {32, 1, "Auto Increment Error",
       "Attempts to automatically number this record have failed.  Error: %ErrorText. Try "
       "Again?"},
      {2, 5, "Zugriff eingeschraenkt",
       "Sie koennen nicht schreiben auf %File   Die Datei ist schreibgeschuetzt bzw. auf einer "
       "CD/DVD."},
      {39, 2, "File Usage Error", "Attempt to use file (%File) before it was opened"},
      {41, 5, "Unsupported QBE Column",
       "The saved QBE column, %Field is not supported. It will be dropped from the query."},
      {15, 5, "Value Error", "The value of %Field must be in the list : %Message."},
  };
  // Raw table check: the placeholders are left in when their values are the names themselves.
  errors.FILENAME = "%File";
  // With each name set to its own placeholder, expansion writes the placeholder back, so the raw
  // table text can be compared.
  errors.FIELDNAME = "%Field";
  errors.MESSAGETEXT = "%Message";
  // An empty state gives error code 0, which the loop below turns into " (0)" for %ErrorText.
  state = {};
  // Copies the state from the source installed in SetUp; ExpandedText uses this copy and does not
  // ask the source again.
  errors.CaptureErrorState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(errors.Level(c.id), c.level);
    EXPECT_EQ(Cp1252ToUtf8(errors.Title(c.id)), c.title);
    std::string expected = c.text;
    // "%ErrorText" of a clean state reads " (0)".
    for (size_t at; (at = expected.find("%ErrorText")) != std::string::npos;)
      expected.replace(at, 10, " (0)");
    // Table texts are held in Windows-1252, so they are converted before being compared with the
    // UTF-8 literals above.
    EXPECT_EQ(Cp1252ToUtf8(errors.ExpandedText(c.id)), expected);
  }
}

TEST_F(ErrorManagerTest, BuiltInBlockHasFortyEntriesInTableOrder) {
  const std::string& b = BuiltInMessageBlock();
  // At least six bytes are needed before b[4] below can be read.
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8), 40);
  // b[2] is the low byte of the first id; 27 fits in one byte, so b[3] is 0.
  EXPECT_EQ(static_cast<uint8_t>(b[2]), 27);  // first id
  EXPECT_EQ(static_cast<uint8_t>(b[4]), 5);   // its level
  // Ä in the title of message 8 is one byte of Windows-1252.
  EXPECT_NE(b.find("\xC4nderungen verwerfen!"), std::string::npos);
}

// For code 90, %ErrorText is the file error text followed by the file error code, giving "UNIQUE
// constraint failed (1555)". For code 5 it is the error text followed by the code, giving "Access
// Denied (5)". %Error is always the error text and %ErrorCode is the number.
TEST_F(ErrorManagerTest, ErrorTextShowsTheDriversMessageOnlyForCode90) {
  ASSERT_TRUE(errors.LoadMessages(Block({{200, 5, "T", "[%ErrorText] [%Error] [%ErrorCode]"}})));
  struct Case {
    RuntimeErrorState state;
    std::string expected;
  };
  const Case cases[] = {
      {{90, "File System Error", "1555", "UNIQUE constraint failed"},
       "[UNIQUE constraint failed (1555)] [File System Error] [90]"},
      {{5, "Access Denied", "13", "permission denied"}, "[Access Denied (5)] [Access Denied] [5]"},
  };
  for (const Case& c : cases) {
    state = c.state;
    // Raise captures the state itself, so each case's `state` is read here without calling
    // CaptureErrorState.
    errors.Raise(200);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().request.text, c.expected);
  }
}

// The state fields are code, error text, file error code and file error text. "%fileerror" expands
// to "disk full" and not to "kalk" followed by "error", so a longer placeholder wins over a
// shorter one that begins it. %Procedure is empty because no name was pushed, which leaves the
// trailing ".".
TEST_F(ErrorManagerTest, PlaceholdersAreFoundWithoutRegardToCaseAndNotExpandedTwice) {
  ASSERT_TRUE(errors.LoadMessages(
      Block({{201, 5, "T", "%file|%FILE|%fileerror|%FileErrorCode|%message|%Procedure."}})));
  state = {90, "x", "E17", "disk full"};
  // Trailing spaces are cut, so "kalk   " is stored as "kalk".
  errors.SetFileName("kalk   ");
  errors.CaptureErrorState();
  errors.MESSAGETEXT = "%File";  // a value that spells a placeholder stays as it is
  EXPECT_EQ(errors.ExpandedText(201), "kalk|kalk|disk full|E17|%File|.");
}

TEST_F(ErrorManagerTest, ExpansionIsCutAtTheWorkArea) {
  // 255 characters are kept. Ten copies make 2550 characters, and the expansion is cut to the
  // 2000-byte work area.
  errors.SetFieldName(std::string(255, 'x'));
  std::string text;
  for (int i = 0; i < 10; ++i) text += "%Field";
  ASSERT_TRUE(errors.LoadMessages(Block({{202, 5, "T", text}})));
  EXPECT_EQ(errors.ExpandedText(202).size(), 2000u);
}

// Message 9 has level 1, so it gets Yes and No with an exclamation icon; Yes maps to SeverityNone
// and No maps to SeverityCancel. Messages 23 and 39 end as SeverityFatal, show OK only, and call
// the halt handler once.
TEST_F(ErrorManagerTest, LevelDecidesBoxButtonsAndResult) {
  struct Case {
    uint16_t id;
    int answer;
    Severity result;
    int buttons;
    MessageIcon icon;
    bool halts;
  };
  const Case cases[] = {
      {9, kButtonYes, SeverityNone, kButtonYes | kButtonNo, MessageIcon::kExclamation, false},
      {9, kButtonNo, SeverityCancel, kButtonYes | kButtonNo, MessageIcon::kExclamation, false},
      {6, kButtonOk, SeverityNotice, kButtonOk, MessageIcon::kInformation, false},
      {23, kButtonOk, SeverityFatal, kButtonOk, MessageIcon::kInformation, true},
      {39, kButtonOk, SeverityFatal, kButtonOk, MessageIcon::kInformation, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Halts are counted per case, so the list is cleared each time round.
    halts.clear();
    // Queues the button that the recorded box reports as pressed.
    boxes.Answer(c.answer);
    EXPECT_EQ(errors.Raise(c.id), c.result);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().request.buttons, c.buttons);
    EXPECT_EQ(boxes.shown.back().request.icon, c.icon);
    // The default button is Yes whenever Yes is offered, and OK otherwise.
    EXPECT_EQ(boxes.shown.back().request.default_button,
              c.buttons & kButtonYes ? kButtonYes : kButtonOk);
    EXPECT_EQ(halts.size(), c.halts ? 1u : 0u);
  }
}

// A fatal box gets "  Press OK to end this application" appended to its expanded text, and the
// halt handler then receives code 0 and the message title.
TEST_F(ErrorManagerTest, FatalMessageEndsTheProgramAfterTheBoxWithItsTitle) {
  errors.SetFileName("auftrag");
  // Code 2 with text "File Not Found" becomes "File Not Found (2)" through %ErrorText.
  state = {2, "File Not Found", "", ""};
  EXPECT_EQ(errors.Raise(MsgOpenFailed), SeverityFatal);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].request.title, "File Access Error");
  EXPECT_EQ(boxes.shown[0].request.text,
            "File (auftrag) could not be opened.  Error: File Not Found (2).  Press OK to end "
            "this application");
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0], std::make_pair(0, std::string("File Access Error")));
}

TEST_F(ErrorManagerTest, LevelsSixAndAboveAreHandledAsFatal) {
  // Level 7 is past the top level used in the table and is still handled as fatal. Level 0 shows
  // no box and returns SeverityNone.
  ASSERT_TRUE(errors.LoadMessages(Block({{203, 7, "Odd", "odd level"}, {204, 0, "N", "none"}})));
  EXPECT_EQ(errors.Raise(203), SeverityFatal);
  EXPECT_EQ(halts.size(), 1u);
  EXPECT_EQ(errors.Raise(204), SeverityNone);
  EXPECT_EQ(boxes.shown.size(), 1u);  // level 0 shows nothing
}

// RaiseText puts its argument where %Message stands. The title of message 8 is Windows-1252 in the
// table, yet the box receives UTF-8, so conversion happens on the way to the presenter.
TEST_F(ErrorManagerTest, RaiseTextFillsMessageAndUmlautsReachTheBoxAsUtf8) {
  EXPECT_EQ(errors.RaiseText(MsgDuplicateKey, "KAL:Keyfrid"), SeverityNotice);
  EXPECT_EQ(boxes.shown.back().request.text,
            "Adding this record creates a duplicate entry for the key: KAL:Keyfrid");
  boxes.Answer(kButtonNo);
  EXPECT_EQ(errors.Raise(MsgDiscardChanges), SeverityCancel);
  EXPECT_EQ(boxes.shown.back().request.title, "Änderungen verwerfen!");
}

// Ask shows the buttons and default it is given, uses the exclamation icon, and returns the
// pressed button. MsgOpenFailed, which is fatal when raised, does not halt here.
TEST_F(ErrorManagerTest, AskUsesTheGivenButtonsWhateverTheLevel) {
  boxes.Answer(kButtonCancel);
  EXPECT_EQ(errors.Ask(MsgSaveRecord, kButtonYes | kButtonNo | kButtonCancel, kButtonYes),
            kButtonCancel);
  const MessageRequest& r = boxes.shown.back().request;
  EXPECT_EQ(r.buttons, kButtonYes | kButtonNo | kButtonCancel);
  EXPECT_EQ(r.icon, MessageIcon::kExclamation);
  EXPECT_EQ(r.text, "Sollen die Änderungen für diesen Satz gespeichert werden?");
  boxes.Answer(kButtonYes);
  EXPECT_EQ(errors.Ask(MsgOpenFailed, kButtonYes | kButtonNo, kButtonNo), kButtonYes);
  EXPECT_TRUE(halts.empty());  // asking never ends the program
}

TEST_F(ErrorManagerTest, PreviousDefinitionIsReachableFromALaterBlock) {
  // Redefining id 6 keeps its earlier text, which %Previous then inserts.
  ASSERT_TRUE(errors.LoadMessages(Block({{6, 5, "Neu", "%Previous Bitte neu laden."}})));
  errors.Raise(MsgChangedByOther);
  EXPECT_EQ(boxes.shown.back().request.title, "Neu");
  EXPECT_EQ(boxes.shown.back().request.text,
            "This record was changed by another station. Bitte neu laden.");
  // Id 205 had no earlier definition, so %Previous expands to nothing.
  ASSERT_TRUE(errors.LoadMessages(Block({{205, 5, "T", "[%Previous]"}})));
  EXPECT_EQ(errors.ExpandedText(205), "[]");
}

TEST_F(ErrorManagerTest, MalformedBlockLoadsNothing) {
  std::string good = Block({{206, 5, "T", "one"}, {207, 5, "T", "two"}});
  // Dropping the last byte cuts off only the second entry, yet the first, complete entry is not
  // loaded either, so a block loads whole or not at all.
  EXPECT_FALSE(errors.LoadMessages(good.substr(0, good.size() - 1)));
  EXPECT_EQ(errors.Title(206), "");
  // An empty block has no count and is refused.
  EXPECT_FALSE(errors.LoadMessages(""));
}

TEST_F(ErrorManagerTest, UnknownIdIsReportedWithoutEndingTheProgram) {
  // An unknown id still shows a box, with the id in its text, and returns SeverityNotice.
  EXPECT_EQ(errors.Raise(999), SeverityNotice);
  EXPECT_NE(boxes.shown.back().request.text.find("999"), std::string::npos);
  EXPECT_TRUE(halts.empty());
}

TEST_F(ErrorManagerTest, ProcedureNamesArePerThread) {
  ASSERT_TRUE(errors.LoadMessages(Block({{208, 5, "T", "in %Procedure"}})));
  // Saved here and restored at the end, so later tests run on the thread they started on.
  int saved = CurrentThread();
  SetCurrentThread(1);
  // Trailing spaces are cut, so the name is read back as "Main".
  errors.PushProcedureName("Main  ");
  SetCurrentThread(2);
  EXPECT_EQ(errors.ExpandedText(208), "in ");  // a thread that never pushed
  {
    // The guard pushes "Browsekalk" now and pops it when the block ends.
    ProcedureNameGuard guard(errors, "Browsekalk");
    errors.PushProcedureName("Updatekalk");
    EXPECT_EQ(errors.CurrentProcedureName(), "Updatekalk");
    errors.PopProcedureName();
    EXPECT_EQ(errors.ExpandedText(208), "in Browsekalk");
    SetCurrentThread(1);
    EXPECT_EQ(errors.CurrentProcedureName(), "Main");
    SetCurrentThread(2);
  }
  EXPECT_EQ(errors.CurrentProcedureName(), "");
  // Popping an empty stack on thread 2 leaves thread 1's "Main" in place.
  errors.PopProcedureName();  // nothing left on this thread: no effect elsewhere
  SetCurrentThread(1);
  EXPECT_EQ(errors.CurrentProcedureName(), "Main");
  SetCurrentThread(saved);
}

TEST_F(ErrorManagerTest, StateKeepsItsValuesUntilOverwritten) {
  errors.SetFileName("lohn");
  state = {33, "No Records", "", ""};
  errors.Raise(MsgRetrievalError);
  // After the trailing spaces are cut, 300 characters are clipped to 255.
  errors.SetFileName(std::string(300, 'a') + "   ");
  EXPECT_EQ(errors.FILENAME.size(), 255u);
  errors.SetFileName("lohn");
  // ShowByLevel does not capture, so the code 33 state captured by the Raise above is still the
  // one shown.
  errors.ShowByLevel(MsgUpdateFailed);  // no capture: the previous state shows
  EXPECT_EQ(boxes.shown.back().request.text,
            "An error (No Records (33)) was experienced when making changes to the lohn file.");
}

}  // namespace
}  // namespace razazo

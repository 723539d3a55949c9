#pragma once
// The pricing of one domed-label job on a calculation record (a `kalk` or an `akalk` record,
// fields addressed without prefix). Every step stores its result into its field and reads it
// back before a later step uses it, so each intermediate value has the precision of its field
// (DOMH, LOHN and GEW are 4-byte floats). Hints go through the message box of the runtime
// (platform/message_box.h); the engine never touches a file.
#include <string>
#include <string_view>

#include "platform/record.h"

namespace razazo {

// Standalone calculation (`kalk`) or position of an order (`akalk`).
enum class CalcVariant { kStandalone, kOrderPosition };

// Which of the two outside-service lookups was used: 1 `fremd` (EFM1/EFRK1), 2 `fremneu`.
enum class OutsideService { kFirst = 1, kSecond = 2 };

// What the form does after a calculation step.
struct CalcResult {
  // The engine ended early: the form stays open, moves the focus to `focus` and treats the
  // event as handled.
  bool stopped = false;
  // Field to move the focus to ("DOMH", "ETK", "ADZ"), empty for none. Without a stop, "ADZ"
  // asks for the hours field after the warning on a missing working time.
  std::string focus;
};

// The whole calculation ("Kalkulation !").
// REQUIRES: record has the calculation layout (KalkLayout, AkalkLayout, or the same field names).
CalcResult Calculate(RecordBuffer& record, CalcVariant variant);

// The piece count changed: AFL = EFL x EST with the EFL in the record.
void RecomputeOrderArea(RecordBuffer& record);

// A price was picked in an outside-service lookup and copied into EFM1 or EFM2: recomputes
// EFRK1 or EFRK2 from it and the order area. The order-position variant first recomputes the
// label and order areas and stops at ETK (cost unchanged) when the label has no size.
CalcResult RecomputeOutsideCost(RecordBuffer& record, OutsideService service, CalcVariant variant);

// The label-area step alone, as the first outside-service lookup of the order-position form runs
// it when it is entered, moved in or refuses a value; stops at ETK when the label has no size.
CalcResult RecomputeLabelArea(RecordBuffer& record);

// The short description of the label: "Rund 5cm durchm", "Quadr. 5 x 5 cm", "Recht. 4 x 6 cm",
// at most 20 characters.
std::string BuildDesignation(double etk, double etl, double etb);

// The texts of the engine's hints, as shown (UTF-8, "|" breaks a line).
inline constexpr std::string_view kHintTitle = "H I N W E I S";
inline constexpr std::string_view kNoticeTitle = "HINWEIS";
inline constexpr std::string_view kTextDomeHeight =
    "Sie müssen einen Wert für die |Razazohöhe eingeben! (normal= 1,4)";
inline constexpr std::string_view kTextDiameter =
    "Sie müssen einen Wert für den |Etik.-Durchmesser eingeben!";
inline constexpr std::string_view kTextWorkingTime =
    "Sie sollten die benötigte Arbeitszeit für den Auftrag eingeben!||Ansonsten werden die "
    "anteiligen Lohnkosten und Fixkosten|mit NULL kalkuliert.";
inline constexpr std::string_view kTextNoProfit =
    "Sie haben keinen zu erzielenden Gewinn eingegeben.||Der Auftrag wird kostendeckend "
    "angeboten.";
// The size check of the order-position lookups: the second lookup's text, and the first's
// (which lacks the blank before the first "|").
inline constexpr std::string_view kTextLabelSize =
    "Sie müssen einen Wert für die |Etik.-breite und -länge bzw. den|Etik.-Durchmesser eingeben!";
inline constexpr std::string_view kTextLabelSizeFirstService =
    "Sie müssen einen Wert für die|Etik.-breite und -länge bzw. den|Etik.-Durchmesser eingeben!";

}  // namespace razazo

/*
 * Declares the nine files of the dictionary as data. Each layout function builds its RecordLayout
 * once, as a function-local static, on its first call, so a layout exists whenever it is first
 * asked for, whatever the order of static initialisation. AllLayouts, FindLayout and RecordOf all
 * reach those same objects by address. Each global RecordBuffer is built over its file's layout,
 * so a buffer and its file are tied only through that object's identity. Relations links the files
 * by key names and field labels of the form "PREFIX:FIELD".
 */
#include "app/dictionary/dictionary.h"

#include "platform/encoding.h"

namespace razazo {

using namespace decl;

// The last three keys hold the same three fields, DOMH, EFL and EST, each led by a different one,
// so each orders the records first by another of them.
const RecordLayout& KalkLayout() {
  // C++ initialises a local static only once, even when threads race, so every call returns the
  // same object; RecordOf depends on that address staying the same.
  static const RecordLayout layout(
      "kalk", "KAL",
      {
          {"KALKID", String(15)}, {"AUFID", String(15)}, {"FIID", String(15)},
          {"FRID", String(15)},   {"LOID", String(15)},  {"KALKBEZ", String(20)},
          {"FLSUR", Real()},      {"MLSUR", Real()},     {"CMSUR", Real()},
          {"SURP", Real()},       {"SURKG", Real()},     {"DOMH", SReal()},
          {"FLDH", Real()},       {"MLDH", Real()},      {"FLNDH", Real()},
          {"ECMP", Real()},       {"EMLP", Real()},      {"LOHN", SReal()},
          {"LOMI", Real()},       {"DZMI", Real()},      {"DZSE", Real()},
          {"BFK", Real()},        {"GEW", SReal()},      {"GEEU", Real()},
          {"VKCM", Real()},       {"ETL", Real()},       {"ETB", Real()},
          {"ETK", Real()},        {"EFL", Real()},       {"EST", Real()},
          {"EDR", Real()},        {"EDRG", Real()},      {"EFRK1", Real()},
          {"EFM1", Real()},       {"EFRK2", Real()},     {"EFM2", Real()},
          {"EFRK3", Real()},      {"EFO", Real()},       {"SUR", Real()},
          {"ELOHN", Real()},      {"AFL", Real()},       {"ADZ", Real()},
          {"ADZM", Real()},       {"AFK", Real()},       {"ALK", Real()},
          {"ASK", Real()},        {"ASKG", Real()},      {"ABG", Real()},
          {"DOKO", Real()},       {"FOKO", Real()},      {"DRKO", Real()},
          {"FRKO", Real()},       {"FSTP", Real()},      {"FGESP", Real()},
          {"KSTP", Real()},       {"KGESP", Real()},     {"HZ1", Dec(7, 2)},
          {"HZ2", Dec(7, 2)},     {"HZ3", Dec(9, 2)},
      },
      {
          {"Keyfrid", {"FRID"}},
          {"Keyloid", {"LOID"}},
          {"Keyfiid", {"FIID"}},
          {"Keyauf", {"AUFID"}},
          {"KeyDomh", {"DOMH", "EFL", "EST"}},
          {"KeyStck", {"EST", "EFL", "DOMH"}},
          {"KeyFlaeche", {"EFL", "EST", "DOMH"}},
      });
  return layout;
}

// The call builds the kalk layout first. The akalk layout gets its own label and prefix, with the
// pair KALKBEZ, ETBEZ as its last argument. It is a separate object, so its buffer and data file
// stay apart from kalk's.
const RecordLayout& AkalkLayout() {
  static const RecordLayout layout(KalkLayout(), "akalk", "AKA", {{"KALKBEZ", "ETBEZ"}});
  return layout;
}

const RecordLayout& FremdLayout() {
  static const RecordLayout layout("fremd", "FRE",
                                   {
                                       {"FRID", String(15)},
                                       {"KBEZ", String(50)},
                                       {"FBEZ", String(50)},
                                       {"STR", String(50)},
                                       {"PLZ", String(5)},
                                       {"ORT", String(50)},
                                       {"FUNK", String(25)},
                                       {"TEL", String(25)},
                                       {"FAX", String(25)},
                                       {"EMAIL", String(60)},
                                       {"HTTP", String(60)},
                                       {"ANSP", String(60)},
                                       {"KOST", Dec(7, 2)},
                                       {"EINH", String(5)},
                                       {"ZUSATZ", String(200)},
                                   },
                                   {
                                       {"Keyfrid", {"FRID"}},
                                       {"Keyfremdneu", {"FRID", "FBEZ", "KBEZ", "KOST"}},
                                   });
  return layout;
}

// Built the same way as akalk, over the fremd layout, with no pairs given. It is an object of its
// own, so the fremneu buffer and file stay apart from fremd's.
const RecordLayout& FremneuLayout() {
  static const RecordLayout layout(FremdLayout(), "fremneu", "FRN", {});
  return layout;
}

const RecordLayout& LohnLayout() {
  static const RecordLayout layout("lohn", "LOH",
                                   {
                                       {"LOID", String(15)},
                                       {"LBEZ", String(50)},
                                       {"LOMON", Real()},
                                       {"LOHN", Dec(7, 2)},
                                       {"LOMIN", Real()},
                                   },
                                   {
                                       {"Keyloid", {"LOID"}},
                                       {"Keylbez", {"LBEZ"}},
                                   });
  return layout;
}

const RecordLayout& FixbeLayout() {
  static const RecordLayout layout(
      "fixbe", "FIX",
      {
          {"FIID", String(15)},   {"FBETR", String(25)}, {"MIE", Dec(9, 2)},    {"GAS", Dec(9, 2)},
          {"STRO", Dec(9, 2)},    {"WAS", Dec(9, 2)},    {"L1TXT", String(25)}, {"LEA1", Dec(9, 2)},
          {"L2TXT", String(25)},  {"LEA2", Dec(9, 2)},   {"L3TXT", String(25)}, {"LEA3", Dec(9, 2)},
          {"MIET", Dec(9, 2)},    {"STROT", Dec(9, 2)},  {"GAST", Dec(9, 2)},   {"WAST", Dec(9, 2)},
          {"LEA1T", Dec(9, 2)},   {"LEA2T", Dec(9, 2)},  {"LEA3T", Dec(9, 2)},  {"FSUM", Real()},
          {"FSUMT", Real()},      {"FSUMSTD", Real()},   {"SUMIN", Real()},     {"TAGE", Real()},
          {"STUND", Long()},      {"MINUT", Long()},     {"HIZ2", Dec(9, 2)},   {"HIZ1", Dec(9, 2)},
          {"ZUSATZ", String(80)},
      },
      {
          {"Keyfiid", {"FIID"}},
      });
  return layout;
}

// Keystatid and Keyanr both hold ANNR. Keymwst is the key that the mwst to auftrag relation in
// Relations() names as AUF:Keymwst.
const RecordLayout& AuftragLayout() {
  static const RecordLayout layout(
      "auftrag", "AUF",
      {
          {"AUFID", String(15)}, {"STATID", String(15)}, {"RECHN", String(4)},
          {"LIEF", String(4)},   {"ANGE", String(4)},    {"KUND1", String(50)},
          {"KUND2", String(50)}, {"STR", String(50)},    {"PLZ", String(7)},
          {"ORT", String(50)},   {"STEUNR", String(20)}, {"ANNR", String(20)},
          {"LIENR", String(20)}, {"RECNR", String(20)},  {"ETXT1", String(80)},
          {"ETXT2", String(80)}, {"ETXT3", String(80)},  {"ADAT", Date()},
          {"ADATDR", Date()},    {"LDAT", Date()},       {"LIEDATDR", Date()},
          {"RDAT", Date()},      {"RECDATDR", Date()},   {"BEZ", String(40)},
          {"STCK", Real()},      {"LAEN", Real()},       {"BREI", Real()},
          {"STPR", Real()},      {"GEPR", Real()},       {"MWST", Real()},
          {"GEMWST", Real()},    {"GEBRUTTO", Real()},   {"GMENGE", Real()},
          {"ZTXT1", String(80)}, {"ZTXT2", String(80)},  {"ZTXT3", String(80)},
          {"BILD", String(50)},  {"UTXT1", String(80)},  {"UTXT2", String(80)},
          {"UTXT3", String(80)}, {"UTXT4", String(40)},  {"UTXT5", String(40)},
          {"UTXT6", String(40)},
      },
      {
          {"Keystatid", {"STATID", "ANNR"}},
          {"Keyanr", {"ANNR", "KUND1", "KUND2"}},
          {"Keyaufid", {"AUFID"}},
          {"KeyKund", {"KUND1", "KUND2"}},
          {"Keystr", {"STR", "KUND1", "KUND2", "ORT"}},
          {"Keyort", {"ORT", "KUND1", "KUND2"}},
          {"Keymwst", {"MWST"}},
      });
  return layout;
}

// The only key is led by TXTKAT, so records order by category and then by TXTBEZ; TXTID is in no
// key.
const RecordLayout& TextLayout() {
  static const RecordLayout layout("text", "TEX",
                                   {
                                       {"TXTID", String(15)},
                                       {"TXTBEZ", String(25)},
                                       {"TXTKAT", String(20)},
                                       {"TXT1", String(80)},
                                       {"TXT2", String(80)},
                                       {"TXT3", String(80)},
                                   },
                                   {
                                       {"Keytxtbez", {"TXTKAT", "TXTBEZ"}},
                                   });
  return layout;
}

const RecordLayout& MwstLayout() {
  // The VAT key is the file's only key, unique and primary, and compares with regard to case.
  static const RecordLayout layout("mwst", "MWS",
                                   {
                                       {"MWST", Real()},
                                       {"STEUNR", String(20)},
                                   },
                                   {
                                       {"Keymwst", {"MWST"}, true, true, false},
                                   });
  return layout;
}

// This order is the start-up order, and FindLayout returns the first match in it. The vector holds
// pointers to the statics, so building it also builds all nine layouts.
const std::vector<const RecordLayout*>& AllLayouts() {
  static const std::vector<const RecordLayout*> all = {
      &KalkLayout(),    &FremdLayout(), &LohnLayout(), &FixbeLayout(), &FremneuLayout(),
      &AuftragLayout(), &AkalkLayout(), &TextLayout(), &MwstLayout()};
  return all;
}

const RecordLayout* FindLayout(std::string_view name) {
  // Only the query is upper-cased for the prefix test, so it can match only prefixes stored in
  // capitals, as all nine are. For example, "loh" becomes "LOH", which equals LohnLayout's prefix.
  // "Lohn" becomes "LOHN", which equals the upper-cased label "lohn".
  std::string up = Cp1252Upper(name);
  for (const RecordLayout* l : AllLayouts())
    if (Cp1252Upper(l->label()) == up || l->prefix() == up) return l;
  return nullptr;
}

const std::vector<RelationDecl>& Relations() {
  // Each entry gives parent, child, the child's key as PREFIX:name, the pairs of parent field to
  // child field, and two rules. An order reaches its akalk records through AKA:Keyauf on AUFID,
  // with the cascade and clear rules. The mwst to auftrag relation keeps both rules at none.
  static const std::vector<RelationDecl> relations = {
      {"mwst", "auftrag", "AUF:Keymwst", {{"MWS:MWST", "AUF:MWST"}}, RuleNone, RuleNone},
      {"auftrag", "akalk", "AKA:Keyauf", {{"AUF:AUFID", "AKA:AUFID"}}, RuleCascade, RuleClear},
  };
  return relations;
}

// Each generated function keeps its buffer as a local static, built over its layout on the first
// call, so the buffer lives until the program ends. The macro is removed right after its nine
// uses.
#define RAZAZO_GLOBAL_RECORD(Fn, LayoutFn)  \
  RecordBuffer& Fn() {                      \
    static RecordBuffer buffer(LayoutFn()); \
    return buffer;                          \
  }
RAZAZO_GLOBAL_RECORD(KalkRecord, KalkLayout)
RAZAZO_GLOBAL_RECORD(FremdRecord, FremdLayout)
RAZAZO_GLOBAL_RECORD(LohnRecord, LohnLayout)
RAZAZO_GLOBAL_RECORD(FixbeRecord, FixbeLayout)
RAZAZO_GLOBAL_RECORD(FremneuRecord, FremneuLayout)
RAZAZO_GLOBAL_RECORD(AuftragRecord, AuftragLayout)
RAZAZO_GLOBAL_RECORD(AkalkRecord, AkalkLayout)
RAZAZO_GLOBAL_RECORD(TextRecord, TextLayout)
RAZAZO_GLOBAL_RECORD(MwstRecord, MwstLayout)
#undef RAZAZO_GLOBAL_RECORD

RecordBuffer& RecordOf(const RecordLayout& layout) {
  // Filling the array builds all nine buffers on the first call. The match is by the layout's
  // address, so only the very objects that the layout functions return are found; a copied or
  // equal layout is not.
  static RecordBuffer* const buffers[] = {&KalkRecord(),  &FremdRecord(),   &LohnRecord(),
                                          &FixbeRecord(), &FremneuRecord(), &AuftragRecord(),
                                          &AkalkRecord(), &TextRecord(),    &MwstRecord()};
  for (RecordBuffer* b : buffers)
    if (&b->layout() == &layout) return *b;
  // Only a layout that is not among the nine gets here; no other file's buffer is ever returned in
  // its place.
  throw std::invalid_argument("no global record for layout " + layout.label());
}

void ClearAllRecords() {
  // Every layout in AllLayouts has its buffer in RecordOf's array, so this loop never throws. The
  // akalk and fremneu buffers are cleared as objects of their own, apart from the kalk and fremd
  // buffers.
  for (const RecordLayout* l : AllLayouts()) RecordOf(*l).Clear();
}

}  // namespace razazo

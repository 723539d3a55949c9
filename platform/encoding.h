#pragma once
// Text encoding at the edges of the system. Stored texts are Windows-1252 bytes; the GUI, PDFs
// and the console speak UTF-8. Convert only where text crosses such an edge.
#include <string>
#include <string_view>

namespace razazo {

// Windows-1252 bytes -> UTF-8. The five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// the C1 controls of the same value so that a round trip keeps every byte.
std::string Cp1252ToUtf8(std::string_view cp1252);

// UTF-8 -> Windows-1252. Characters outside the code page become '?'; *lossy (when given) is
// set to true when that happened. Malformed UTF-8 bytes are taken as Windows-1252 bytes.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossy = nullptr);

// Upper-casing that knows the code page's letters (ä -> Ä, ß stays ß).
char Cp1252Upper(char c);
std::string Cp1252Upper(std::string_view cp1252);
// The German dictionary order of a case-insensitive key (DIN 5007, variant 1): upper-cased,
// umlauts and accented letters as their base letter ("Ä" -> "A", "É" -> "E"), "ß" as "SS",
// "Æ"/"Œ" as "AE"/"OE". Texts that differ only in those fold to one text, so prefixes and
// ranges compare as a German reader expects ("Äpfel" beside "Apfel", not after "Zwerg").
std::string Cp1252Fold(std::string_view cp1252);
// What the driver stores for a case-insensitive key and orders by: the folded text, and where
// folding changed more than case, a byte 0x01 and the upper-cased text after it. The 0x01 sorts
// below every character, so "Apfel" < "Äpfel" < "Apfelbaum"; two texts give the same key text
// exactly when their Cp1252Upper forms are equal, so what a unique key refuses stays the same.
std::string Cp1252KeyText(std::string_view cp1252);
// Equal but for case as Cp1252Upper sees it (names of fields, keys, keywords, placeholders).
bool EqualNoCase(std::string_view a, std::string_view b);

// Removes trailing blanks (the runtime's CLIP).
std::string_view Clip(std::string_view s);
// Removes leading and trailing blanks.
std::string_view Trim(std::string_view s);

}  // namespace razazo

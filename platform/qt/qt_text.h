#pragma once
// Texts of the window model (UTF-8) as Qt shows them. Internal to the Qt backend.
#include <QString>
#include <string>

namespace razazo {

inline QString Q(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

// A caption as plain text: "&" marks no mnemonic, "&&" stands for one "&".
inline QString WithoutAmpersand(const std::string& utf8) {
  QString s = Q(utf8);
  s.replace(QLatin1String("&&"), QString(QChar(0x1)));
  s.remove(QLatin1Char('&'));
  s.replace(QChar(0x1), QLatin1Char('&'));
  return s;
}

}  // namespace razazo

/*
 * Checks for a reachable display before Qt is started, then brings up the one QApplication with a
 * German locale, Qt's German translations, the program font and an icon theme. CheckDisplay needs
 * no Qt and is meant to run first. QtApplication then owns the QApplication and the translators
 * installed into it. Its destructor removes those translators before the application itself goes.
 */
#include "platform/qt/qt_application.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace razazo {
namespace {

// Appended to both failure messages of CheckDisplay.
const char kHowToRun[] =
    "ohne Bildschirm so starten: xvfb-run scripts/run.sh oder QT_QPA_PLATFORM=offscreen "
    "scripts/run.sh";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Probes whether anything listens on a Unix stream socket by connecting and closing again at once.
// With `abstract` set, the name follows a leading zero byte (the zeroed address supplies it),
// which is Linux's abstract namespace. A name too long to fit with that byte and a terminator
// fails without connecting.
bool ConnectUnix(const std::string& path, bool abstract) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof(addr.sun_path)) {
    ::close(fd);
    return false;
  }
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  // The length covers the family field, the optional leading zero and the name, with no
  // terminating zero, which abstract names need to match exactly.
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return ok;
}

// ":1", ":1.0", "unix:1" -> display number; -1 for a remote or unusual display, which is
// then trusted as it is.
int LocalDisplayNumber(const std::string& display) {
  // Traced: "unix:1" loses "unix" to leave ":1" and gives 1; ":1.0" stops reading at the dot and
  // gives 1; "host:0" does not start with ':' and gives -1; a bare ":" reads no digit and gives
  // -1.
  std::string_view d = display;
  if (d.rfind("unix:", 0) == 0) d.remove_prefix(4);
  if (d.empty() || d.front() != ':') return -1;
  d.remove_prefix(1);
  int n = 0;
  size_t i = 0;
  for (; i < d.size() && d[i] >= '0' && d[i] <= '9'; ++i) n = n * 10 + (d[i] - '0');
  if (i == 0) return -1;
  return n;
}

}  // namespace

DisplayCheck CheckDisplay() {
  std::string platform = Env("QT_QPA_PLATFORM");
  // A platform plugin other than xcb, or Wayland when no plugin is forced, needs no X socket
  // check.
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return {true, {}};
  if (platform.empty() && !Env("WAYLAND_DISPLAY").empty()) return {true, {}};
  std::string display = Env("DISPLAY");
  if (display.empty()) {
    return {false, "razazo: keine Anzeige gefunden (DISPLAY ist nicht gesetzt); " +
                       std::string(kHowToRun)};
  }
  int n = LocalDisplayNumber(display);
  if (n >= 0) {
    // An X server on display n listens here, as a file or in the abstract namespace; either one
    // answering is enough.
    std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!ConnectUnix(path, false) && !ConnectUnix(path, true)) {
      return {false,
              "razazo: die Anzeige " + display + " antwortet nicht; " + std::string(kHowToRun)};
    }
  }
  return {true, {}};
}

// Keeps the installed translators alive, since installTranslator takes a pointer, not ownership.
struct QtApplication::Translators {
  std::vector<std::unique_ptr<QTranslator>> list;
};

QtApplication::QtApplication(int& argc, char** argv)
    : translators_(std::make_unique<Translators>()) {
  QApplication::setApplicationName(QStringLiteral("Razazo - Kalkulation"));
  QApplication::setOrganizationName(QStringLiteral("QOR"));
  QApplication::setApplicationVersion(QStringLiteral("1.6"));
  app_ = std::make_unique<QApplication>(argc, argv);
  // Quitting is the frame's business (it shuts the managers down first), not the last window's.
  QApplication::setQuitOnLastWindowClosed(false);

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* name : {"qtbase_de", "qt_de"}) {
    auto t = std::make_unique<QTranslator>();
    // A translator counts only when it both loads and installs, so translated_ is true if at least
    // one of the two did.
    if (t->load(QString::fromLatin1(name), dir) && QApplication::installTranslator(t.get())) {
      translated_ = true;
      translators_->list.push_back(std::move(t));
    }
  }

  QFont font(QStringLiteral("Liberation Sans"), 9);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);

  // Offscreen and bare X sessions set no icon theme; the desktop's standard one is used when it
  // is installed, and our own icons stand in otherwise.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
}

QtApplication::~QtApplication() {
  // Translators leave while the application still exists; the application is destroyed last.
  for (auto& t : translators_->list) QApplication::removeTranslator(t.get());
  translators_->list.clear();
  app_.reset();
}

std::string QtApplication::font_family() const {
  // QFontInfo reports the family actually matched, which differs from the requested one when that
  // font is not installed.
  return QFontInfo(QApplication::font()).family().toStdString();
}

}  // namespace razazo

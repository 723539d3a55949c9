#include "platform/qt/qt_application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <optional>
#include <string>

namespace razazo {
namespace {

// Sets environment variables for one case and puts the old values back.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first, it->second->c_str(), 1);
      } else {
        unsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(CheckDisplay, FindsOrMissesTheDisplay) {
  struct Case {
    const char* platform;
    const char* wayland;
    const char* display;
    bool ok;
  };
  const Case cases[] = {
      {"offscreen", nullptr, nullptr, true},
      {"minimal", nullptr, nullptr, true},
      {nullptr, nullptr, nullptr, false},
      {"xcb", nullptr, nullptr, false},
      {nullptr, "wayland-0", nullptr, true},
      // A display number nobody serves: a socket that does not answer counts as no display.
      {nullptr, nullptr, ":4711", false},
      {"xcb", nullptr, "unix:4711.0", false},
      // A remote display cannot be probed cheaply and is trusted.
      {nullptr, nullptr, "buildhost:0", true},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("DISPLAY", c.display);
    DisplayCheck check = CheckDisplay();
    SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-"));
    EXPECT_EQ(check.ok, c.ok);
    if (!c.ok) {
      // One line that says what is wrong and how to run without a screen.
      EXPECT_EQ(check.message.find('\n'), std::string::npos);
      EXPECT_NE(check.message.find("xvfb-run"), std::string::npos);
      EXPECT_NE(check.message.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
    } else {
      EXPECT_TRUE(check.message.empty());
    }
  }
}

TEST(QtApplication, SpeaksGermanInQtsOwnDialogsAndUsesLiberationSans) {
  int argc = 1;
  char name[] = "razazo";
  char* argv[] = {name, nullptr};
  QtApplication qt(argc, argv);
  EXPECT_TRUE(qt.translated());
  EXPECT_EQ(qt.font_family(), "Liberation Sans");
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')),
            QStringLiteral("Ja"));
  // Closing the last window must not end the program behind the frame's back.
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
}  // namespace razazo

/*
 * Checks the About box in two parts: its layout once created, and the ways a user can end it. The
 * layout test turns the template's dialog units into pixels with the box's own base units, so the
 * expected places follow the font in use. The ending tests show the box, send it one click or key,
 * and look at its visibility and result code.
 */
#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <set>

#include "platform/dialog_units.h"
#include "res/resources.h"

namespace mirelva {
namespace {

TEST(AboutBox, LaysOutItsTemplate) {
  CAboutBox about;
  about.Create();
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("關於 Mirelva"));
  EXPECT_EQ(about.font().pointSize(), 9);
  const platform::BaseUnits units = about.baseUnits();
  EXPECT_EQ(about.size(), platform::DluToPixels(0, 0, 235, 55, units).size());

  auto* ok = about.ItemAs<QPushButton>(platform::kIdOk);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QString::fromUtf8("確定"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->geometry(), platform::DluToPixels(178, 7, 50, 14, units));

  std::set<QString> texts;
  for (const QLabel* label : about.findChildren<QLabel*>()) {
    // A label with a pixmap is the icon; it is measured by the system icon size and kept out of
    // the texts compared below.
    if (!label->pixmap().isNull()) {
      // The icon keeps the system's icon size at the template's place.
      const int size = platform::SystemIconSize();
      EXPECT_EQ(label->geometry(),
                QRect(platform::DluToPixels(11, 17, 0, 0, units).topLeft(), QSize(size, size)));
      continue;
    }
    texts.insert(label->text());
    EXPECT_EQ(label->width(), platform::DluToPixelsX(119, units));
  }
  // Comparing whole sets catches a missing line as well as an extra one.
  EXPECT_EQ(texts, (std::set<QString>{"Mirelva Version 1.0", "Bayer raw converter"}));
  EXPECT_EQ(about.focusWidget(), ok);
}

struct EndCase {
  const char* name;
  Qt::Key key;  // Qt::Key_unknown: click OK
  int code;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class AboutBoxEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(AboutBoxEnds, WithOkEnterOrEscape) {
  CAboutBox about;
  about.Create();
  about.show();
  QWidget* ok = about.Item(platform::kIdOk);
  if (GetParam().key == Qt::Key_unknown) {
    QTest::mouseClick(ok, Qt::LeftButton);
  } else {
    // Escape is sent to the button too, yet must reach the dialog and end it with the cancel code.
    QTest::keyClick(ok, GetParam().key);
  }
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxEnds,
                         ::testing::Values(EndCase{"Click", Qt::Key_unknown, platform::kIdOk},
                                           EndCase{"Enter", Qt::Key_Return, platform::kIdOk},
                                           EndCase{"Escape", Qt::Key_Escape, platform::kIdCancel}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva

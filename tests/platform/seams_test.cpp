// The standard dialogs and the cursor: what passes through their seams.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <ostream>

#include "platform/dialog_template.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/wait_cursor.h"
#include "tests/platform/qt_test_support.h"

namespace mirelva::platform {
namespace {

// filter holds pairs of description and patterns separated by bars and closed by two bars; qt is
// the text expected from it.
struct FilterCase {
  const char* name;
  const char* filter;
  const char* qt;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class FileFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilter, BecomesTheToolkitsFilterText) {
  EXPECT_EQ(ToQtFilter(GetParam().filter).toStdString(), GetParam().qt);
}

// Each pattern gains an upper-case twin, so "*.raw" also finds "*.RAW", and "*.*" becomes "*".
// Patterns already in the description are replaced and not repeated, and several filters are
// joined by two semicolons.
INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilter,
    ::testing::Values(FilterCase{"Raw", "RAW Files (*.raw)|*.raw||", "RAW Files (*.raw *.RAW)"},
                      FilterCase{"Curve", "GAMMA Files (*.amp)|*.amp||",
                                 "GAMMA Files (*.amp *.AMP)"},
                      FilterCase{"NoPatternsInDescription", "Curves|*.amp;*.crv||",
                                 "Curves (*.amp *.AMP *.crv *.CRV)"},
                      FilterCase{"TwoFilters", "Raw (*.raw)|*.raw|All Files (*.*)|*.*||",
                                 "Raw (*.raw *.RAW);;All Files (*)"},
                      FilterCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFileDialog, AnswersFromTheSeamInOrder) {
  testing::FakeFileChooser chooser;
  QWidget owner;
  // Deliberately out of alphabetical order, so that sorting on the way to Paths would show.
  chooser.answer = std::vector<std::string>{"/b/2.raw", "/a/1.raw"};
  OpenFileDialog several(true, "RAW Files (*.raw)|*.raw||", &owner);
  EXPECT_EQ(several.DoModal(), kIdOk);
  EXPECT_EQ(several.Paths(), (std::vector<std::string>{"/b/2.raw", "/a/1.raw"}));
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_TRUE(chooser.requests[0].multipleSelection);
  EXPECT_EQ(chooser.requests[0].owner, &owner);
  EXPECT_EQ(chooser.requests[0].filter, "RAW Files (*.raw)|*.raw||");

  // An empty answer stands for a cancelled dialog. The chooser still records the request, which is
  // therefore the second one, at index 1.
  chooser.answer.reset();
  OpenFileDialog cancelled(false, "GAMMA Files (*.amp)|*.amp||", &owner);
  EXPECT_EQ(cancelled.DoModal(), kIdCancel);
  EXPECT_TRUE(cancelled.Paths().empty());
  EXPECT_FALSE(chooser.requests[1].multipleSelection);
}

TEST(MessageBox, GoesThroughTheSeamWithTheApplicationsName) {
  testing::MessageRecorder recorder;
  QWidget owner;
  MessageBox(&owner, "cannot open /x.raw: No such file or directory", MessageIcon::kError);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].owner, &owner);
  EXPECT_EQ(recorder.messages[0].text, "cannot open /x.raw: No such file or directory");
  // The call passes no caption, so the application's name has to be filled in on the way to the
  // handler.
  EXPECT_EQ(recorder.messages[0].caption, QCoreApplication::applicationName().toStdString());
  EXPECT_EQ(recorder.messages[0].icon, MessageIcon::kError);
}

TEST(WaitCursor, ShowsForItsLifetimeAndNests) {
  // The override cursor belongs to the whole application, so one left over from elsewhere would
  // make the later checks meaningless.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    WaitCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { WaitCursor inner; }
    // Qt stacks override cursors. The inner object removes only its own when it ends, so the outer
    // one must still be in force here and disappear with its own scope.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace mirelva::platform

/*
 * Builds a small dialog from an in-memory template and checks how Dialog lays out controls, groups
 * radios, moves focus, exchanges data and ends. The fixture's constructor creates the dialog
 * without showing it, so tests on geometry, text or first focus start at once, while those on
 * visibility or keys call ShowActive first. TestDialog overrides the hooks and records what
 * reaches them in public fields, which the tests read afterwards or preset. Tables of cases drive
 * the suites for radio groups, number texts, keys and filled rectangles; ParseUnsigned and
 * FilledPixels are tested without a dialog.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "platform/list_view.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::platform {
namespace {

// A small dialog with one control of each kind. Radio groups: {A, B, C} (an
// edit between B and C does not end the group), {D, E} (opened by the label
// before them), {F}.
enum : ControlId {
  // IDs run in template order: 201 to 207 for the radios and the number edit among them, 210 to
  // 214 for the rest. The number edit is thus 203, between B (202) and C (204).
  kRadioA = 201,
  kRadioB,
  kNumberEdit,
  kRadioC,
  kRadioD,
  kRadioE,
  kRadioF,
  kButton = 210,
  kHiddenCheck,
  kCombo,
  kList,
  kUnsignedEdit,
};

// Order matters: index 0 is "8x8" and index 1 is "16x16", and the tests compare sizeIndex and
// sizeChanges with these positions.
constexpr std::string_view kSizes[] = {"8x8", "16x16"};

// Nothing clears the recording fields, so they add up over several runs of one object; the modal
// test relies on this when it reads initCalls after two runs.
class TestDialog : public Dialog {
 public:
  // Only these two pairs of control and notification are routed. OK and Cancel have no entry and
  // so keep the base dialog's handling. Inside a member function the table may name the private
  // handlers.
  explicit TestDialog(const DialogTemplate& dialogTemplate) : Dialog(dialogTemplate) {
    static constexpr CommandEntry<TestDialog> kMessageMap[] = {
        {kButton, Notification::kClicked, &TestDialog::OnPress},
        {kCombo, Notification::kSelChange, &TestDialog::OnSizeChange},
    };
    MapCommands(this, kMessageMap);
  }

  int initCalls = 0;
  int presses = 0;
  std::vector<int> sizeChanges;
  // sizeIndex and threshold are the data side of DoDataExchange. Their values appear in the
  // controls when these are created, and an accepted OK writes the controls' values back.
  int sizeIndex = 0;
  std::uint32_t threshold = 7;
  // Bound to the kList control by the data exchange and unbound again once a modal run has ended,
  // so its calls belong between the two.
  ListView list;
  std::vector<unsigned> sysCommands;
  std::vector<QPoint> releases;
  // Rectangles for OnPaint to fill, in order; where two overlap, the later one covers the earlier.
  // While it is empty, the hook paints nothing.
  std::vector<std::pair<Rect, QColor>> fills;

 protected:
  bool OnInitDialog() override {
    ++initCalls;
    return Dialog::OnInitDialog();
  }
  // One description serves both directions, filling the controls on creation and reading them on
  // OK. Unsigned may refuse a text such as "12x", and threshold then keeps its old value.
  void DoDataExchange(DataExchange& dx) override {
    dx.Control(kList, list);
    dx.ComboIndex(kCombo, sizeIndex);
    dx.Unsigned(kUnsignedEdit, threshold);
  }
  // Records the ID as sent, low bits included, before the base acts on it. The base call does the
  // closing and minimising; without it the command would be recorded and the dialog would stay as
  // it was.
  void OnSysCommand(unsigned id, std::intptr_t param) override {
    sysCommands.push_back(id);
    Dialog::OnSysCommand(id, param);
  }
  void OnPaint(PaintContext& dc) override {
    for (const auto& [rect, colour] : fills)
      dc.FillRect(rect, colour);
  }
  void OnLButtonUp(QPoint point) override { releases.push_back(point); }

 private:
  void OnPress() { ++presses; }
  // Reads the index from the control during the notification, so a recorded 1 shows that the combo
  // had already changed when the handler ran.
  void OnSizeChange() { sizeChanges.push_back(ComboIndex(kCombo)); }
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    // 30 x 20 pixels, so that a picture that took the template's size shows.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picturePath_ = (folder_ / "picture.png").string();
    // The picture must be on disk before the dialog is built, because the picture control's
    // template text is this file's path.
    picture.save(QString::fromStdString(picturePath_));

    // The four numbers are x, y, width and height in dialog units. The order of the rows carries
    // meaning: it sets the tab order, the radio groups and the first focus, so moving a row
    // changes more than the layout. kGroup on A, the label and F starts the groups.
    controls_ = {
        {ControlKind::kGroupBox, kNoId, "Frame", 4, 4, 60, 50},
        {ControlKind::kRadioButton, kRadioA, "A", 8, 14, 30, 10, kGroup},
        {ControlKind::kRadioButton, kRadioB, "B", 8, 26, 30, 10},
        {ControlKind::kEdit, kNumberEdit, "", 70, 6, 40, 12, kTabStop},
        {ControlKind::kRadioButton, kRadioC, "C", 8, 38, 30, 10},
        {ControlKind::kStaticText, kNoId, "&Label && more", 70, 22, 50, 8, kGroup},
        {ControlKind::kRadioButton, kRadioD, "D", 8, 60, 30, 10},
        {ControlKind::kRadioButton, kRadioE, "E", 8, 72, 30, 10},
        {ControlKind::kRadioButton, kRadioF, "F", 8, 84, 30, 10, kGroup},
        {ControlKind::kPushButton, kButton, "Press", 70, 34, 40, 14, kTabStop},
        {ControlKind::kCheckBox, kHiddenCheck, "Hidden", 70, 52, 40, 10, kTabStop | kHidden},
        {ControlKind::kComboBox, kCombo, "", 70, 66, 50, 40, kTabStop, kSizes},
        {ControlKind::kListView, kList, "", 130, 6, 60, 50, kTabStop},
        {ControlKind::kEdit, kUnsignedEdit, "", 130, 60, 30, 12, kTabStop},
        {ControlKind::kPicture, kNoId, picturePath_, 130, 80, 10, 10},
        {ControlKind::kStaticText, kNoId, "&Raw & text", 170, 80, 30, 8, kNoPrefix},
    };
    // The extent of 260 by 100 is in dialog units, scaled by the base units of the font. kSysMenu
    // and kMinimizeBox decide what the system menu test finds: Move, Minimise, a separator and
    // Close.
    template_ = {1,
                 "Test dialog",
                 "Verdana",
                 9,
                 260,
                 100,
                 kCaption | kSysMenu | kMinimizeBox | kModalFrame,
                 controls_};
    dialog_ = std::make_unique<TestDialog>(template_);
    dialog_->Create();
  }

  TestDialog& dialog() { return *dialog_; }

  // Uses EXPECT because ASSERT macros need a function returning void. A missing control, or one of
  // another widget class, is reported here and the caller still receives null.
  template <typename Widget>
  Widget* item(ControlId id) {
    Widget* widget = dialog_->ItemAs<Widget>(id);
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }

  // Activation is needed for keyboard focus, and show() alone does not wait for the window system,
  // so this returns only after the window is exposed or the wait has failed.
  void ShowActive() {
    dialog_->show();
    dialog_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  const std::vector<ControlTemplate>& controls() const { return controls_; }

 private:
  // Members are destroyed in reverse order, so the dialog goes first and the template, the control
  // rows, the path and the folder outlive it. Keep dialog_ last.
  testing::TempDir folder_;
  std::string picturePath_;
  std::vector<ControlTemplate> controls_;
  DialogTemplate template_{};
  std::unique_ptr<TestDialog> dialog_;
};

// Returns null when nothing matches. The search compares only the top left corner, since a
// picture's size differs from its template, so controls without an ID need distinct positions.
QWidget* WidgetAt(Dialog& dialog, const ControlTemplate& control) {
  if (control.id != kNoId) return dialog.Item(control.id);
  // Controls without an ID are found by their place.
  const QRect place = DluToPixels(control.x, control.y, control.cx, control.cy, dialog.baseUnits());
  // Only direct children count: a position is relative to the parent, and an inner widget of a
  // combo or list could match by chance.
  for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->pos() == place.topLeft()) return child;
  return nullptr;
}

TEST_F(DialogTest, ControlsSitWhereTheTemplatePutsThemInDialogUnits) {
  const BaseUnits units = dialog().baseUnits();
  // QWidget::size leaves out the window frame, so the template's extent is that of the client
  // area.
  EXPECT_EQ(dialog().size(), DluToPixels(0, 0, 260, 100, units).size());
  for (const ControlTemplate& control : controls()) {
    SCOPED_TRACE(std::string(control.text) + " " + std::to_string(control.id));
    QWidget* widget = WidgetAt(dialog(), control);
    ASSERT_NE(widget, nullptr);
    QRect expected = DluToPixels(control.x, control.y, control.cx, control.cy, units);
    // A picture keeps its bitmap's size; a closed combo box its font's height.
    if (control.kind == ControlKind::kPicture) expected.setSize({30, 20});
    if (control.kind == ControlKind::kComboBox) expected.setHeight(widget->sizeHint().height());
    EXPECT_EQ(widget->geometry(), expected);
  }
}

TEST_F(DialogTest, ControlsCarryTheirTextAndKind) {
  EXPECT_EQ(dialog().ItemText(kRadioA), "A");
  EXPECT_EQ(dialog().ItemText(kButton), "Press");
  EXPECT_NE(item<QRadioButton>(kRadioF), nullptr);
  EXPECT_NE(item<QTreeWidget>(kList), nullptr);
  auto* combo = item<QComboBox>(kCombo);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "8x8");
  EXPECT_EQ(combo->itemText(1), "16x16");

  // In "&Label && more" the single marker vanishes and the doubled one becomes a plain ampersand.
  // The label flagged kNoPrefix keeps both of its ampersands. A set is enough, as only the
  // presence of a text matters.
  std::set<QString> labels;
  for (const QLabel* label : dialog().findChildren<QLabel*>())
    labels.insert(label->text());
  EXPECT_TRUE(labels.count("Label & more")) << "mnemonic markers are not shown";
  EXPECT_TRUE(labels.count("&Raw & text")) << "no-prefix text is shown as it stands";
  EXPECT_EQ(dialog().findChildren<QGroupBox*>().size(), 1);
}

// The dialog has to be on screen first: QWidget::isVisible is false for each child of a hidden
// window, which would make the hidden check pass without proving anything.
TEST_F(DialogTest, HiddenControlsStayHiddenUntilShown) {
  ShowActive();
  EXPECT_FALSE(dialog().IsItemShown(kHiddenCheck));
  EXPECT_FALSE(item<QWidget>(kHiddenCheck)->isVisible());
  EXPECT_TRUE(dialog().IsItemShown(kButton));
  dialog().ShowItem(kHiddenCheck, true);
  EXPECT_TRUE(item<QWidget>(kHiddenCheck)->isVisible());
}

// The expected list holds the six controls flagged kTabStop, the hidden check box included,
// because hiding a widget does not take it out of Qt's focus chain.
TEST_F(DialogTest, TabOrderIsTemplateOrderAndRadiosAreNoTabStops) {
  std::vector<QWidget*> expected;
  for (const ControlTemplate& control : controls())
    if (control.flags & kTabStop) expected.push_back(dialog().Item(control.id));

  std::vector<QWidget*> chain;
  QWidget* widget = expected.front();
  // The focus chain is a ring that also holds widgets without tab focus, which the policy test
  // drops. The loop tests at the end because it starts on the widget that also stops it.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != expected.front());
  EXPECT_EQ(chain, expected);

  for (ControlId radio : {kRadioA, kRadioB, kRadioC, kRadioD, kRadioE, kRadioF})
    EXPECT_FALSE(item<QWidget>(radio)->focusPolicy() & Qt::TabFocus) << radio;
}

// Radios A and B come earlier in the template but are no tab stops, so the number edit is first.
// QWidget::focusWidget gives the remembered focus child even while the dialog is not shown.
TEST_F(DialogTest, InitialFocusIsTheFirstVisibleTabStop) {
  EXPECT_EQ(dialog().focusWidget(), dialog().Item(kNumberEdit));
}

struct RadioGroupCase {
  const char* name;
  std::vector<ControlId> group;
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay in the same one as
// the type. It makes a failure show the case's name instead of the raw bytes.
void PrintTo(const RadioGroupCase& c, std::ostream* os) {
  *os << c.name;
}

class RadioGroups : public DialogTest, public ::testing::WithParamInterface<RadioGroupCase> {};

TEST_P(RadioGroups, ClickingOneClearsOnlyItsOwnGroup) {
  const std::vector<ControlId> all = {kRadioA, kRadioB, kRadioC, kRadioD, kRadioE, kRadioF};
  const std::vector<ControlId>& group = GetParam().group;
  // Something checked everywhere first, so a leak across groups shows.
  for (ControlId first : {kRadioA, kRadioD, kRadioF})
    dialog().CheckRadio(first);

  for (ControlId clicked : group) {
    for (int twice = 0; twice < 2; ++twice) {  // the second click leaves it checked
      item<QRadioButton>(clicked)->click();
      for (ControlId radio : all) {
        // With the group D, E and a click on E, D must be off and E on, while A and F keep the
        // check set beforehand and B and C stay off.
        const bool inGroup = std::count(group.begin(), group.end(), radio) != 0;
        const bool othersInitial = radio == kRadioA || radio == kRadioD || radio == kRadioF;
        const bool expected = inGroup ? radio == clicked : othersInitial;
        EXPECT_EQ(dialog().IsItemChecked(radio), expected)
            << "clicked " << clicked << ", radio " << radio;
      }
    }
  }
}

// The name becomes part of the test's name, so it must be unique within the suite and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Groups, RadioGroups,
                         ::testing::Values(RadioGroupCase{"SpansOtherControls",
                                                          {kRadioA, kRadioB, kRadioC}},
                                           RadioGroupCase{"OpenedByALabel", {kRadioD, kRadioE}},
                                           RadioGroupCase{"SingleRadio", {kRadioF}}),
                         [](const auto& info) { return std::string(info.param.name); });

// CheckRadio is given only the radio to check and clears the others of its group: checking C turns
// B off although the number edit lies between them.
TEST_F(DialogTest, CheckRadioAndSetCheckedFromCode) {
  dialog().CheckRadio(kRadioB);
  dialog().CheckRadio(kRadioC);
  EXPECT_FALSE(dialog().IsItemChecked(kRadioB));
  EXPECT_TRUE(dialog().IsItemChecked(kRadioC));
  dialog().SetItemChecked(kRadioC, false);  // code may leave a group empty
  EXPECT_FALSE(dialog().IsItemChecked(kRadioC));
  dialog().SetItemChecked(kHiddenCheck, true);
  EXPECT_TRUE(dialog().IsItemChecked(kHiddenCheck));
}

struct NumberCase {
  const char* text;
  std::int32_t number;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class EditNumbers : public DialogTest, public ::testing::WithParamInterface<NumberCase> {};

// The edit keeps the text exactly as set; the number rule applies only when ItemNumber reads it.
TEST_P(EditNumbers, ReadByTheNumberRule) {
  dialog().SetItemText(kNumberEdit, GetParam().text);
  EXPECT_EQ(item<QLineEdit>(kNumberEdit)->text().toStdString(), GetParam().text);
  EXPECT_EQ(dialog().ItemNumber(kNumberEdit), GetParam().number);
}

// Leading blanks and a minus sign are taken, and reading stops at the first character that is no
// digit, so "12abc" gives 12. Text without a leading number gives 0, as does 4294967296, one past
// the largest unsigned 32-bit value. These texts cannot serve as test names, so the cases are
// numbered.
INSTANTIATE_TEST_SUITE_P(Texts, EditNumbers,
                         ::testing::Values(NumberCase{"2528", 2528}, NumberCase{" -17", -17},
                                           NumberCase{"12abc", 12}, NumberCase{"", 0},
                                           NumberCase{"x1", 0}, NumberCase{"4294967296", 0}));

// Signed and unsigned values need separate setters: 4294967295 does not fit in a signed 32-bit
// number and has to appear with all its digits.
TEST_F(DialogTest, NumbersAreWrittenAsDecimalText) {
  dialog().SetItemNumber(kNumberEdit, -65536);
  EXPECT_EQ(dialog().ItemText(kNumberEdit), "-65536");
  dialog().SetItemUnsigned(kNumberEdit, 4294967295u);
  EXPECT_EQ(dialog().ItemText(kNumberEdit), "4294967295");
}

// endCode can use 0 for "still open" only because neither kIdOk nor kIdCancel may be 0. presses is
// the number of OnPress calls expected after one key.
struct KeyCase {
  const char* name;
  ControlId focus;
  Qt::Key key;
  int endCode;  // 0: the dialog stays open
  int presses;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class DialogKeys : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, EnterPressesAFocusedPushButtonElseEndsTheDialog) {
  const KeyCase& c = GetParam();
  ShowActive();
  QWidget* focus = item<QWidget>(c.focus);
  focus->setFocus();
  // Stops the case if the control did not take the focus, since the key's effect depends on which
  // control has it.
  ASSERT_EQ(dialog().focusWidget(), focus);
  // The key goes to the control and not to the dialog, so the case covers the whole way from the
  // control to the dialog's reaction.
  QTest::keyClick(focus, c.key);
  EXPECT_EQ(dialog().isVisible(), c.endCode == 0);
  if (c.endCode != 0) {
    EXPECT_EQ(dialog().result(), c.endCode);
  }
  EXPECT_EQ(dialog().presses, c.presses);
}

// Enter on the push button is the only row that expects a press, and the only one that leaves the
// dialog open. Escape on the same button cancels without pressing it.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeys,
    ::testing::Values(KeyCase{"EnterInEdit", kNumberEdit, Qt::Key_Return, kIdOk, 0},
                      KeyCase{"KeypadEnterInEdit", kNumberEdit, Qt::Key_Enter, kIdOk, 0},
                      KeyCase{"EnterOnRadio", kRadioB, Qt::Key_Return, kIdOk, 0},
                      KeyCase{"EnterInList", kList, Qt::Key_Return, kIdOk, 0},
                      KeyCase{"EnterOnCombo", kCombo, Qt::Key_Return, kIdOk, 0},
                      KeyCase{"EnterOnPushButton", kButton, Qt::Key_Return, 0, 1},
                      KeyCase{"EscapeInEdit", kNumberEdit, Qt::Key_Escape, kIdCancel, 0},
                      KeyCase{"EscapeOnPushButton", kButton, Qt::Key_Escape, kIdCancel, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, CloseBoxIsCancel) {
  ShowActive();
  // QWidget::close sends a close event, as the close box in the window's frame does.
  dialog().close();
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(dialog().result(), kIdCancel);
}

TEST_F(DialogTest, RefusedValueKeepsTheDialogOpenAndFocusesTheControl) {
  ShowActive();
  EXPECT_EQ(dialog().ItemText(kUnsignedEdit), "7");
  EXPECT_EQ(dialog().ComboIndex(kCombo), 0);
  // Must exist before OK is sent: the handler installed in main() turns a message that no test
  // expects into a failure.
  testing::MessageRecorder messages;

  // Setting the text leaves threshold alone; only the OK command reads it. The refusal shows one
  // message owned by the dialog, moves the focus to the edit and leaves threshold at 7.
  dialog().SetItemText(kUnsignedEdit, "12x");
  dialog().SendCommand(kIdOk);
  EXPECT_TRUE(dialog().isVisible());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].owner, &dialog());
  EXPECT_EQ(dialog().focusWidget(), dialog().Item(kUnsignedEdit));
  EXPECT_EQ(dialog().threshold, 7u);

  // Blanks around the number are allowed, so this OK succeeds and writes both fields. The message
  // count, still 1 at the end, shows that the second attempt raised none.
  dialog().SetItemText(kUnsignedEdit, " 42 ");
  dialog().SetComboIndex(kCombo, 1);
  dialog().SendCommand(kIdOk);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(dialog().result(), kIdOk);
  EXPECT_EQ(dialog().threshold, 42u);
  EXPECT_EQ(dialog().sizeIndex, 1);
  EXPECT_EQ(messages.messages.size(), 1u);
}

// An empty value means that the text is refused, which keeps a refusal apart from a valid 0.
struct UnsignedCase {
  const char* text;
  std::optional<std::uint32_t> value;
};

void PrintTo(const UnsignedCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class UnsignedText : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(UnsignedText, WholeTextMustBeAnUnsignedNumber) {
  EXPECT_EQ(ParseUnsigned(GetParam().text), GetParam().value);
}

// Stricter than ItemNumber: "12x" and "" read as 12 and 0 there but are refused here. Blanks
// around the number pass, a sign or an inner blank does not, and 4294967295 is the largest value
// accepted.
INSTANTIATE_TEST_SUITE_P(Texts, UnsignedText,
                         ::testing::Values(UnsignedCase{"0", 0u}, UnsignedCase{" 42\t", 42u},
                                           UnsignedCase{"4294967295", 4294967295u},
                                           UnsignedCase{"4294967296", {}}, UnsignedCase{"-1", {}},
                                           UnsignedCase{"+1", {}}, UnsignedCase{"12x", {}},
                                           UnsignedCase{"1 2", {}}, UnsignedCase{"", {}},
                                           UnsignedCase{"  ", {}}));

TEST_F(DialogTest, UserChoiceInComboNotifiesCodeDoesNot) {
  ShowActive();
  dialog().SetComboIndex(kCombo, 0);
  EXPECT_TRUE(dialog().sizeChanges.empty());
  // The key moves the choice from index 0 to 1 as a user would, and the handler must run exactly
  // once.
  QTest::keyClick(item<QComboBox>(kCombo), Qt::Key_Down);
  EXPECT_EQ(dialog().sizeChanges, std::vector<int>{1});
}

TEST_F(DialogTest, SystemMenuSendsItsCommandsToTheHandler) {
  ShowActive();
  SystemMenu* menu = dialog().GetSystemMenu();
  ASSERT_NE(menu, nullptr);
  // Each command carries its ID in the action's data. A separator has no data, which toUInt turns
  // into 0, so it is listed as "-" with 0.
  std::vector<std::pair<QString, unsigned>> entries;
  for (const QAction* action : menu->menu().actions())
    entries.emplace_back(action->isSeparator() ? "-" : action->text(), action->data().toUInt());
  const std::vector<std::pair<QString, unsigned>> expected = {
      {"Move", kScMove}, {"Minimise", kScMinimize}, {"-", 0}, {"Close", kScClose}};
  EXPECT_EQ(entries, expected);

  // The background's context menu is the system menu.
  const QPoint inside(dialog().width() - 5, dialog().height() - 5);
  QContextMenuEvent event(QContextMenuEvent::Mouse, inside, dialog().mapToGlobal(inside));
  // sendEvent returns only after the event is handled, so the dialog must open the menu without
  // waiting for a choice, or the next line would not be reached. The point near the bottom right
  // corner lies on bare background.
  QApplication::sendEvent(&dialog(), &event);
  EXPECT_TRUE(menu->menu().isVisible());
  menu->menu().close();

  // The last entry is Close. Triggering it goes through OnSysCommand, which records kScClose, and
  // on to the base, which ends the dialog as cancelled.
  menu->menu().actions().back()->trigger();
  EXPECT_EQ(dialog().sysCommands, std::vector<unsigned>{kScClose});
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(dialog().result(), kIdCancel);
}

TEST_F(DialogTest, DefaultSystemCommandsIgnoreTheLowFourBits) {
  ShowActive();
  dialog().SendSysCommand(0xF100);  // unknown: nothing happens
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_FALSE(dialog().isMinimized());
  // The default handling drops the low four bits before comparing, so kScMinimize with 0x2 added
  // still minimises, and kScClose with all four bits set still closes.
  dialog().SendSysCommand(kScMinimize | 0x2);
  EXPECT_TRUE(dialog().isMinimized());
  EXPECT_TRUE(dialog().IsIconic());
  dialog().SendSysCommand(kScRestore);
  EXPECT_FALSE(dialog().isMinimized());
  dialog().SendSysCommand(kScClose | 0xF);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(dialog().result(), kIdCancel);
}

TEST(DialogWithoutSystemMenu, HasNoSystemMenu) {
  static constexpr ControlTemplate kControls[] = {
      {ControlKind::kDefPushButton, kIdOk, "OK", 10, 10, 50, 14, kTabStop}};
  // The style has a caption but no kSysMenu, and GetSystemMenu answers null for such a dialog.
  const DialogTemplate plain = {2,        "Plain", "Verdana", 9, 80, 40, kCaption | kModalFrame,
                                kControls};
  Dialog dialog(plain);
  dialog.Create();
  EXPECT_EQ(dialog.GetSystemMenu(), nullptr);
  dialog.show();
  dialog.ItemAs<QPushButton>(kIdOk)->click();  // unmapped OK ends the dialog
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_FALSE(dialog.isVisible());
}

// rect names four edges in the order left, top, right, bottom; pixels gives the corner, width and
// height expected to be covered.
struct FillCase {
  const char* name;
  Rect rect;
  QRect pixels;
};

void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.name;
}

class FillRect : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRect, CoversItsPixelsWhicheverWayTheEdgesRun) {
  EXPECT_EQ(FilledPixels(GetParam().rect), GetParam().pixels);
}

// The first edge of each axis is covered and the second is not, whichever is larger. From 61 to 84
// the rows are 61 to 83; from 84 to 61 they are 62 to 84, again 23 but one row lower. Equal edges
// give no extent: 5 to 5 is 0 wide, though 5 to 9 is still 4 high.
INSTANTIATE_TEST_SUITE_P(
    Rects, FillRect,
    ::testing::Values(FillCase{"Ordered", {11, 61, 55, 84}, QRect(11, 61, 44, 23)},
                      // A grid cell stored with top and bottom swapped.
                      FillCase{"BottomAboveTop", {11, 84, 55, 61}, QRect(11, 62, 44, 23)},
                      FillCase{"RightLeftOfLeft", {55, 61, 11, 84}, QRect(12, 61, 44, 23)},
                      FillCase{"Empty", {5, 5, 5, 9}, QRect(5, 5, 0, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, PaintHookFillsOverTheBackground) {
  // Red runs forwards and covers columns 10 to 29 and rows 20 to 24. Blue has its top edge at 25
  // and its bottom edge at 15, so its rows are counted upwards.
  dialog().fills = {{{10, 20, 30, 25}, Qt::red}, {{40, 25, 50, 15}, Qt::blue}};
  QImage image(dialog().size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  // Leaving out DrawChildren keeps the controls from being drawn over the filled areas. An empty
  // region stands for the whole widget.
  dialog().render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);

  const auto colourAt = [&](int x, int y) { return QColor(image.pixel(x, y)); };
  EXPECT_EQ(colourAt(10, 20), QColor(Qt::red));
  EXPECT_EQ(colourAt(29, 24), QColor(Qt::red));
  // The pixels just outside are only required to differ from the fill, because the background's
  // own colour depends on the palette and style.
  EXPECT_NE(colourAt(30, 24), QColor(Qt::red));
  EXPECT_NE(colourAt(10, 25), QColor(Qt::red));
  EXPECT_NE(colourAt(9, 20), QColor(Qt::red));
  // Reversed: rows 16 to 25.
  EXPECT_EQ(colourAt(40, 16), QColor(Qt::blue));
  EXPECT_EQ(colourAt(49, 25), QColor(Qt::blue));
  EXPECT_NE(colourAt(40, 15), QColor(Qt::blue));
  EXPECT_NE(colourAt(40, 26), QColor(Qt::blue));
  EXPECT_NE(colourAt(50, 16), QColor(Qt::blue));
}

// The point is close to the bottom right corner, where no control can take the click. The right
// button goes first to show that its release is not recorded.
TEST_F(DialogTest, LeftButtonReleaseReachesTheHookInClientPixels) {
  ShowActive();
  const QPoint point(dialog().width() - 7, dialog().height() - 9);
  QTest::mouseClick(&dialog(), Qt::RightButton, Qt::NoModifier, point);
  EXPECT_TRUE(dialog().releases.empty());
  QTest::mouseClick(&dialog(), Qt::LeftButton, Qt::NoModifier, point);
  EXPECT_EQ(dialog().releases, std::vector<QPoint>{point});
}

// No explicit binding is needed: creating the dialog ran DoDataExchange, which tied the list to
// its control.
TEST_F(DialogTest, ListViewBoundByDataExchange) {
  ListView& list = dialog().list;
  ASSERT_TRUE(list.IsBound());
  EXPECT_EQ(list.widget(), dialog().Item(kList));
  EXPECT_EQ(list.ColumnCount(), 0);
  EXPECT_EQ(list.AppendColumn("Name", 123), 0);
  EXPECT_EQ(list.AppendColumn("Where", 45), 1);
  EXPECT_EQ(list.ColumnTitle(1), "Where");
  EXPECT_EQ(list.ColumnWidth(0), 123);
  EXPECT_EQ(list.ColumnWidth(1), 45);

  EXPECT_EQ(list.AppendRow("b.raw"), 0);
  EXPECT_EQ(list.AppendRow("a.raw"), 1);  // appended, never sorted
  // Arguments are row, column, text. Column 0 holds the text given to AppendRow, and a cell that
  // was never set, such as row 0, column 1, reads as empty.
  list.SetItemText(1, 1, "/x/a.raw");
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.ItemText(0, 0), "b.raw");
  EXPECT_EQ(list.ItemText(0, 1), "");
  EXPECT_EQ(list.ItemText(1, 1), "/x/a.raw");
  // Removes the rows only; the columns and their count stay.
  list.DeleteAllItems();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(list.ColumnCount(), 2);
}

TEST_F(DialogTest, ModalRunEndsWithItsCodeAndTheNextRunStartsAfresh) {
  // Has to be queued before DoModal, which does not return until the dialog ends; the queued
  // action runs inside the modal loop.
  testing::OnNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_EQ(dialog().DoModal(), kIdCancel);
  // Ending a modal run destroys the controls, so lookups give null and the list is unbound, while
  // plain fields such as threshold survive.
  EXPECT_FALSE(dialog().IsCreated());
  EXPECT_EQ(dialog().Item(kButton), nullptr);
  EXPECT_FALSE(dialog().list.IsBound());

  // Set between the runs, so the "5" seen in the new edit shows that the controls are filled from
  // the fields again.
  dialog().threshold = 5;
  testing::OnNextModal([this](QWidget* modal) {
    EXPECT_EQ(modal, &dialog());
    EXPECT_EQ(dialog().ItemText(kUnsignedEdit), "5");
    dialog().SetItemText(kUnsignedEdit, "9");
    QTest::keyClick(dialog().Item(kUnsignedEdit), Qt::Key_Return);
  });
  EXPECT_EQ(dialog().DoModal(), kIdOk);
  // One Create and two runs give two initialisations: the first run uses the dialog the fixture
  // had created, the second creates it anew.
  EXPECT_EQ(dialog().initCalls, 2);
  EXPECT_EQ(dialog().threshold, 9u);
}

}  // namespace
}  // namespace mirelva::platform

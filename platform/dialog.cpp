/*
 * Builds a window from a template, runs it modally and turns clicks, combo choices, keys and the
 * close box into commands looked up by control id and notification. Create makes the controls in
 * template order and fills the tables that the accessors, the focus code and DestroyControls work
 * from. Input from widgets, keyboard and close box meets in SendCommand, which prefers a mapped
 * handler to OnOK and OnCancel. EndDialog then ends the loop in which DoModal waits. Handlers and
 * data members outlive the controls, so one object can be run again.
 */
#include "platform/dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWindow>
#include <string>

#include "core/number_text.h"
#include "platform/application.h"
#include "platform/dialog_style.h"
#include "platform/fonts.h"
#include "platform/text.h"

namespace mirelva::platform {
namespace {

// A static text without kNoPrefix shows "&x" as "x" and "&&" as "&".
QString StripMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The character after an ampersand is copied without being examined, so "A&&B" gives "A&B" and
    // "&Open" gives "Open". An ampersand at the very end marks nothing and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

Qt::WindowFlags WindowFlags(unsigned style) {
  Qt::WindowFlags flags = (style & kAppWindow) ? Qt::Window : Qt::Dialog;
  // With this hint the toolkit adds no title bar or buttons of its own accord; the window gets
  // just the parts whose style bits are tested below.
  flags |= Qt::CustomizeWindowHint;
  if (style & kCaption) flags |= Qt::WindowTitleHint;
  if (style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

bool IsInteractive(ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox:
    case ControlKind::kStaticText:
    case ControlKind::kPicture:
    case ControlKind::kIcon:
      return false;
    // A kind not listed above counts as interactive, so a new passive kind must be added there or
    // it will take the focus.
    default:
      return true;
  }
}

}  // namespace

// The template is held by reference and the controls later point into its table, so both must
// outlive the dialog. Nothing is built yet: Create calls the virtual OnInitDialog, and a call from
// this constructor would not reach a derived class.
Dialog::Dialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), template_(dialogTemplate) {}

Dialog::~Dialog() = default;

void Dialog::Create() {
  if (created_) return;
  // The font comes first because the base units are measured from it, and the client size and each
  // control's place are converted with those units.
  const QFont font = DialogFont(template_.fontName, template_.pointSize);
  setFont(font);
  baseUnits_ = FontBaseUnits(font);
  setWindowTitle(ToQt(template_.caption));
  setWindowFlags(WindowFlags(template_.style));
  const QRect client = DluToPixels(0, 0, template_.cx, template_.cy, baseUnits_);
  if (template_.style & kModalFrame) {
    setFixedSize(client.size());
  } else {
    resize(client.size());
  }

  QButtonGroup* radios = nullptr;
  for (const ControlTemplate& control : template_.controls) {
    // Any control with kGroup ends the current set, not just a radio button. With radios A and B,
    // then a label that has kGroup, then radio C, A and B exclude each other and C starts a set of
    // its own.
    if (control.flags & kGroup) radios = nullptr;
    QWidget* widget = MakeControl(control);
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      if (!radios) {
        radios = new QButtonGroup(this);
        radios->setExclusive(true);
        radioGroups_.push_back(radios);
      }
      // Exclusivity has to come from the button group: all radios are children of the dialog, and
      // the toolkit's per-parent rule would treat separate sets as one.
      radio->setAutoExclusive(false);
      radios->addButton(radio);
    }
    widget->setVisible(!(control.flags & kHidden));
    controls_.push_back({&control, widget});
    // For a repeated id, emplace keeps the first widget; later ones still send commands under that
    // id but cannot be reached through Item.
    if (control.id != kNoId) byId_.emplace(control.id, widget);
    ConnectCommands(control, widget);
  }

  // Tab order is template order; only tab stops take the focus by Tab.
  QWidget* previous = nullptr;
  for (const Control& control : controls_) {
    if (control.widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) setTabOrder(previous, control.widget);
    previous = control.widget;
  }

  MakeSystemMenu();
  // Set before OnInitDialog, so that an override sees IsCreated() as true and a nested Create
  // returns at once instead of building a second set of controls.
  created_ = true;
  if (OnInitDialog()) FocusFirstTabStop();
}

QWidget* Dialog::MakeControl(const ControlTemplate& control) {
  const QString text = ToQt(control.text);
  QRect geometry = DluToPixels(control.x, control.y, control.cx, control.cy, baseUnits_);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kGroupBox: {
      auto* box = new QGroupBox(text, this);
      // A frame drawn around other controls, not their parent: clicks go
      // through to whatever lies inside.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      widget = box;
      break;
    }
    case ControlKind::kStaticText: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setText((control.flags & kNoPrefix) ? text : StripMnemonics(text));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      widget = label;
      break;
    }
    case ControlKind::kPicture: {
      // A picture keeps its bitmap's own size; the template gives its place.
      auto* label = new QLabel(this);
      const QPixmap pixmap(text);
      // A bitmap that fails to load leaves a null pixmap, whose size of 0 by 0 makes the control
      // empty.
      label->setPixmap(pixmap);
      geometry.setSize(pixmap.size());
      widget = label;
      break;
    }
    case ControlKind::kIcon: {
      auto* label = new QLabel(this);
      const int size = SystemIconSize();
      label->setPixmap(LoadIconFolder(control.text).pixmap(size, size));
      geometry.setSize({size, size});
      widget = label;
      break;
    }
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton: {
      auto* button = new QPushButton(text, this);
      // Enter is handled by the dialog, not by the toolkit's default button.
      button->setAutoDefault(false);
      button->setDefault(control.kind == ControlKind::kDefPushButton);
      widget = button;
      break;
    }
    case ControlKind::kRadioButton:
      widget = new QRadioButton(text, this);
      break;
    case ControlKind::kCheckBox:
      widget = new QCheckBox(text, this);
      break;
    case ControlKind::kEdit:
      widget = new QLineEdit(this);
      break;
    case ControlKind::kListView: {
      auto* view = new QTreeWidget(this);
      view->setColumnCount(0);
      view->setRootIsDecorated(false);
      view->setItemsExpandable(false);
      view->setUniformRowHeights(true);
      view->setSortingEnabled(false);
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      view->header()->setStretchLastSection(false);
      view->header()->setSectionsMovable(false);
      widget = view;
      break;
    }
    case ControlKind::kComboBox: {
      auto* combo = new QComboBox(this);
      combo->setEditable(false);
      for (std::string_view item : control.items)
        combo->addItem(ToQt(item));
      // Adding the first string to an empty combo box selects it. This clears that choice, so the
      // box shows none until a value is set.
      combo->setCurrentIndex(-1);
      // The template's height includes the open list; the closed box is as
      // tall as its font needs.
      geometry.setHeight(combo->sizeHint().height());
      widget = combo;
      break;
    }
  }

  if (!IsInteractive(control.kind)) {
    widget->setFocusPolicy(Qt::NoFocus);
  } else {
    // Without kTabStop a control can still take the focus by mouse, but Tab passes over it.
    widget->setFocusPolicy((control.flags & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  }
  // A style set on a widget does not reach its children, so each control gets it directly.
  // setStyle takes no ownership, which lets the shared object survive DestroyControls.
  widget->setStyle(DialogStyle());
  widget->setGeometry(geometry);
  return widget;
}

void Dialog::ConnectCommands(const ControlTemplate& control, QWidget* widget) {
  const ControlId id = control.id;
  if (id == kNoId) return;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Neither signal is raised by setChecked or setCurrentIndex, so filling the controls from the
    // members sends no commands. The combo signal also fires when the user picks the string that
    // is already current.
    connect(button, &QAbstractButton::clicked, this,
            [this, id] { SendCommand(id, Notification::kClicked); });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    connect(combo, &QComboBox::activated, this,
            [this, id] { SendCommand(id, Notification::kSelChange); });
  }
}

void Dialog::MakeSystemMenu() {
  if (!(template_.style & kSysMenu)) return;
  systemMenu_ = std::make_unique<SystemMenu>(this, [this](unsigned id) { SendSysCommand(id, 0); });
  systemMenu_->AppendItem(kScMove, "Move");
  if (template_.style & kMinimizeBox) systemMenu_->AppendItem(kScMinimize, "Minimise");
  systemMenu_->AppendSeparator();
  systemMenu_->AppendItem(kScClose, "Close");
}

void Dialog::FocusFirstTabStop() {
  for (const Control& control : controls_) {
    // isHidden tells whether the control itself was hidden. isVisible would be false for every
    // control here, because this runs from Create, before exec shows the dialog.
    if ((control.source->flags & kTabStop) && !control.widget->isHidden() &&
        control.widget->isEnabled()) {
      control.widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

// Undoes what Create built, so that a later Create starts from empty tables. The message map is
// kept, and its handlers serve the next run too.
void Dialog::DestroyControls() {
  systemMenu_.reset();
  for (QButtonGroup* group : radioGroups_)
    delete group;
  radioGroups_.clear();
  for (const Control& control : controls_)
    delete control.widget;
  controls_.clear();
  byId_.clear();
  created_ = false;
}

int Dialog::DoModal() {
  // A dialog without a parent belongs to the application's main window, so
  // that it stays above it and is placed over it.
  if (!parentWidget()) {
    const Application* application = Application::Instance();
    QWidget* owner = application ? application->MainWindow() : nullptr;
    // Passing the window flags keeps the dialog a window of its own; setParent without them would
    // turn it into a child drawn inside the owner.
    if (owner && owner != this) setParent(owner, windowFlags());
  }
  Create();
  const int code = exec();
  // From here on Item finds nothing, so a caller that needs a value after DoModal must take it
  // from a member, where the pass in OnOK has put it.
  DestroyControls();
  return code;
}

void Dialog::EndDialog(int code) {
  // Goes straight to QDialog::done because accept and reject are overridden to send commands.
  // Calling accept here would loop from OnOK to EndDialog, to accept, to SendCommand and back to
  // OnOK.
  QDialog::done(code);
}

QWidget* Dialog::Item(ControlId id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

std::string Dialog::ItemText(ControlId id) const {
  // An unknown id gives a null widget, each cast of null gives null, and the chain falls through
  // to the empty text.
  const QWidget* widget = Item(id);
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return FromQt(edit->text());
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
    return FromQt(button->text());
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return FromQt(label->text());
  if (const auto* box = qobject_cast<const QGroupBox*>(widget)) return FromQt(box->title());
  if (const auto* combo = qobject_cast<const QComboBox*>(widget))
    return FromQt(combo->currentText());
  return {};
}

void Dialog::SetItemText(ControlId id, std::string_view text) {
  QWidget* widget = Item(id);
  const QString value = ToQt(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(value);
  }
}

std::int32_t Dialog::ItemNumber(ControlId id) const {
  return ParseNumber(ItemText(id));
}

void Dialog::SetItemNumber(ControlId id, std::int32_t value) {
  SetItemText(id, std::to_string(value));
}

void Dialog::SetItemUnsigned(ControlId id, std::uint32_t value) {
  // The unsigned overload of to_string keeps large values intact: 4294967295 is written as such,
  // where SetItemNumber would show -1.
  SetItemText(id, std::to_string(value));
}

bool Dialog::IsItemChecked(ControlId id) const {
  const auto* button = ItemAs<QAbstractButton>(id);
  return button && button->isChecked();
}

void Dialog::SetItemChecked(ControlId id, bool checked) {
  auto* button = ItemAs<QAbstractButton>(id);
  if (!button) return;
  // An exclusive group refuses to clear its checked radio; clearing one from
  // code is allowed all the same.
  QButtonGroup* group = button->group();
  if (group && !checked) group->setExclusive(false);
  button->setChecked(checked);
  if (group && !checked) group->setExclusive(true);
}

void Dialog::CheckRadio(ControlId id) {
  // Clearing the other radios is left to the exclusive group that Create put this one in.
  if (auto* radio = ItemAs<QRadioButton>(id)) radio->setChecked(true);
}

bool Dialog::IsItemShown(ControlId id) const {
  const QWidget* widget = Item(id);
  // Stays true for a control that was not hidden itself even while the whole dialog is off the
  // screen, so it can be used in OnInitDialog.
  return widget && !widget->isHidden();
}

void Dialog::ShowItem(ControlId id, bool shown) {
  if (QWidget* widget = Item(id)) widget->setVisible(shown);
}

int Dialog::ComboIndex(ControlId id) const {
  const auto* combo = ItemAs<QComboBox>(id);
  return combo ? combo->currentIndex() : -1;
}

void Dialog::SetComboIndex(ControlId id, int index) {
  if (auto* combo = ItemAs<QComboBox>(id)) combo->setCurrentIndex(index);
}

void Dialog::SelectComboString(ControlId id, std::string_view text) {
  // findText returns -1 when no string matches, and setting that index clears the selection.
  if (auto* combo = ItemAs<QComboBox>(id))
    combo->setCurrentIndex(combo->findText(ToQt(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool Dialog::UpdateData(bool saveAndValidate) {
  // Each pass gets a new exchange object, so a refusal in one pass does not carry over to the
  // next.
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.failed();
}

void Dialog::MapCommand(ControlId id, Notification code, Handler handler) {
  messageMap_[{id, code}] = std::move(handler);
}

void Dialog::SendCommand(ControlId id, Notification code) {
  // A mapped handler replaces the default altogether: with one for kIdOk, OnOK runs only if that
  // handler calls it. A command with neither a handler nor a default is dropped.
  const auto it = messageMap_.find({id, code});
  if (it != messageMap_.end()) {
    it->second();
  } else if (code == Notification::kClicked && id == kIdOk) {
    OnOK();
  } else if (code == Notification::kClicked && id == kIdCancel) {
    OnCancel();
  }
}

void Dialog::SendSysCommand(unsigned id, std::intptr_t param) {
  OnSysCommand(id, param);
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(kIdOk);
}

void Dialog::OnCancel() {
  EndDialog(kIdCancel);
}

void Dialog::OnSysCommand(unsigned id, std::intptr_t param) {
  DefaultSysCommand(id, param);
}

void Dialog::DefaultSysCommand(unsigned id, std::intptr_t) {
  // The low four bits are ignored when matching, so 0xF012 is treated as 0xF010.
  switch (id & 0xFFF0) {
    case kScMove:
      if (QWindow* window = windowHandle()) window->startSystemMove();
      break;
    case kScMinimize:
      showMinimized();
      break;
    case kScRestore:
      showNormal();
      break;
    case kScClose:
      // Comes back through closeEvent, so the menu's Close ends as the Cancel command, just like
      // the close box.
      close();
      break;
    default:
      break;
  }
}

void Dialog::OnPaint(PaintContext&) {}

void Dialog::OnLButtonUp(QPoint) {}

void Dialog::keyPressEvent(QKeyEvent* event) {
  // Enter on the numeric keypad carries the keypad modifier; dropping it makes both Enter keys act
  // alike, while Ctrl+Enter still falls through to the end.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // A focused button that is hidden or disabled is passed over, and Enter then sends OK.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isVisible() && button->isEnabled()) {
          button->click();
        } else if (enterInEditMovesOn_ && qobject_cast<QLineEdit*>(focusWidget())) {
          focusNextPrevChild(/*next=*/true);
        } else {
          SendCommand(kIdOk);
        }
        return;
      case Qt::Key_Escape:
        SendCommand(kIdCancel);
        return;
      default:
        break;
    }
  }
  // Skips QDialog's own handler, which would press the default button or reject the dialog and so
  // give Enter and Escape a second route.
  QWidget::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  // The close box is the Cancel command; a handler may refuse to end.
  event->ignore();
  SendCommand(kIdCancel);
  // EndDialog hides the dialog, so being hidden shows that the command really ended it. If a
  // handler kept it open, the event stays ignored and the window remains.
  if (isHidden()) event->accept();
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!systemMenu_) return QDialog::contextMenuEvent(event);
  systemMenu_->menu().popup(event->globalPos());
}

void Dialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintContext dc(painter, *this);
  OnPaint(dc);
}

void Dialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
  QDialog::mouseReleaseEvent(event);
}

// Toolkit calls to accept and reject become commands as well, so they cannot end the dialog
// without passing the mapped handlers or the data exchange in OnOK.
void Dialog::accept() {
  SendCommand(kIdOk);
}

void Dialog::reject() {
  SendCommand(kIdCancel);
}

}  // namespace mirelva::platform

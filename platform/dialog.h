// A modal dialog built from a template, with its controls addressed by
// numeric ID and their commands routed to handlers by ID.
//
// The keyboard follows the dialog rules the system's users know: Enter with
// the focus on a push button presses that button; Enter anywhere else sends
// the OK command (kIdOk), or in an edit control of a dialog that asks for it
// moves the focus to the next control; Escape and the close box send Cancel
// (kIdCancel).
// Unless a handler is mapped to them, OK ends the dialog with kIdOk after a
// successful data exchange, and Cancel ends it with kIdCancel.
#pragma once

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data_exchange.h"
#include "platform/dialog_template.h"
#include "platform/dialog_units.h"
#include "platform/paint.h"
#include "platform/system_menu.h"

class QButtonGroup;

namespace mirelva::platform {

// What a control reports.
enum class Notification {
  kClicked,    // a button was pressed
  kSelChange,  // the user chose another string of a combo box
};

class Dialog : public QDialog {
 public:
  explicit Dialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
  ~Dialog() override;

  // Makes the window's controls from the template, then runs OnInitDialog;
  // does nothing when they exist already.
  void Create();
  bool IsCreated() const { return created_; }
  // Creates the dialog if needed and runs it modally; returns the code given
  // to EndDialog. The controls are gone afterwards; members stay. Without a
  // parent the dialog is owned by the application's main window.
  int DoModal();
  void EndDialog(int code);

  const DialogTemplate& dialogTemplate() const { return template_; }
  BaseUnits baseUnits() const { return baseUnits_; }

  // Controls by ID. Reading a control that does not exist gives empty text,
  // 0 or false.
  QWidget* Item(ControlId id) const;
  template <typename Widget>
  Widget* ItemAs(ControlId id) const {
    return qobject_cast<Widget*>(Item(id));
  }
  std::string ItemText(ControlId id) const;
  void SetItemText(ControlId id, std::string_view text);
  // The number rule: signed decimal, the first non-digit ends it, no number
  // reads as 0.
  std::int32_t ItemNumber(ControlId id) const;
  void SetItemNumber(ControlId id, std::int32_t value);
  void SetItemUnsigned(ControlId id, std::uint32_t value);
  bool IsItemChecked(ControlId id) const;
  void SetItemChecked(ControlId id, bool checked);
  // Checks the radio button `id` and clears every other radio of its group.
  void CheckRadio(ControlId id);
  bool IsItemShown(ControlId id) const;
  void ShowItem(ControlId id, bool shown);
  int ComboIndex(ControlId id) const;
  void SetComboIndex(ControlId id, int index);
  // Selects the string of a combo box equal to `text`; none when it has no
  // such string.
  void SelectComboString(ControlId id, std::string_view text);

  // Moves values between members and controls through DoDataExchange;
  // false when a value was refused.
  bool UpdateData(bool saveAndValidate);

  // Routes a command as though control `id` had sent it.
  void SendCommand(ControlId id, Notification code = Notification::kClicked);
  // Routes a system command as though the system menu had sent it.
  void SendSysCommand(unsigned id, std::intptr_t param = 0);
  // Null when the template gives the dialog no system menu or the dialog does
  // not exist.
  SystemMenu* GetSystemMenu() { return systemMenu_.get(); }

  bool IsIconic() const { return isMinimized(); }
  // Asks for the whole client area to be painted again, background first.
  void Invalidate() { update(); }

 protected:
  using Handler = std::function<void()>;
  template <typename Derived>
  struct CommandEntry {
    ControlId id;
    Notification code;
    void (Derived::*handler)();
  };

  // The message map: `entries` route each control's command to a member of
  // `self`. Later entries for the same command replace earlier ones.
  template <typename Derived, std::size_t N>
  void MapCommands(Derived* self, const CommandEntry<Derived> (&entries)[N]) {
    for (const CommandEntry<Derived>& entry : entries)
      MapCommand(entry.id, entry.code, [self, handler = entry.handler] { (self->*handler)(); });
  }
  void MapCommand(ControlId id, Notification code, Handler handler);

  // Called once the controls exist. The default exchanges data into the
  // controls; returning true puts the focus on the first visible tab stop.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnSysCommand(unsigned id, std::intptr_t param);
  // Move, minimise, restore and close; other commands are ignored.
  void DefaultSysCommand(unsigned id, std::intptr_t param);
  // Paints over the background, which is already drawn.
  virtual void OnPaint(PaintContext& dc);
  // The left button was released at `point`, in client-area pixels.
  virtual void OnLButtonUp(QPoint point);

  // Enter in an edit control moves the focus on, as Tab does, instead of
  // sending OK: for a dialog whose fields are filled in one after another
  // and that should not end on the last of them.
  void SetEnterInEditMovesOn(bool movesOn) { enterInEditMovesOn_ = movesOn; }

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  struct Control {
    const ControlTemplate* source;
    QWidget* widget;
  };

  QWidget* MakeControl(const ControlTemplate& control);
  void ConnectCommands(const ControlTemplate& control, QWidget* widget);
  void MakeSystemMenu();
  void FocusFirstTabStop();
  void DestroyControls();

  const DialogTemplate& template_;
  BaseUnits baseUnits_;
  bool created_ = false;
  bool enterInEditMovesOn_ = false;
  std::vector<Control> controls_;  // template order
  std::map<ControlId, QWidget*> byId_;
  std::vector<QButtonGroup*> radioGroups_;
  std::map<std::pair<ControlId, Notification>, Handler> messageMap_;
  std::unique_ptr<SystemMenu> systemMenu_;
};

}  // namespace mirelva::platform

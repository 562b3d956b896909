// The window's menu of system commands (move, minimise, close and what the
// dialog adds). The window manager's own menu is out of the application's
// reach, so this one opens as the context menu of the dialog's background;
// every entry sends its command ID to the dialog's system-command handler.
#pragma once

#include <QMenu>
#include <functional>
#include <string_view>

namespace mirelva::platform {

// Commands the default handling knows; the low four bits of an ID are the
// system's own and are ignored when matching.
inline constexpr unsigned kScMove = 0xF010;
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr unsigned kScRestore = 0xF120;

class SystemMenu {
 public:
  using Sender = std::function<void(unsigned id)>;
  SystemMenu(QWidget* owner, Sender send);

  void AppendSeparator();
  void AppendItem(unsigned id, std::string_view text);

  // The entries, for showing and for tests; an entry's data is its ID.
  QMenu& menu() { return menu_; }

 private:
  QMenu menu_;
  Sender send_;
};

}  // namespace mirelva::platform

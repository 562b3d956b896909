/*
 * Builds a menu whose entries each pass their command ID to one Sender when triggered.
 */
#include "platform/system_menu.h"

#include <QAction>
#include <utility>

#include "platform/text.h"

namespace mirelva::platform {

SystemMenu::SystemMenu(QWidget* owner, Sender send) : menu_(owner), send_(std::move(send)) {}

void SystemMenu::AppendSeparator() {
  menu_.addSeparator();
}

void SystemMenu::AppendItem(unsigned id, std::string_view text) {
  QAction* action = menu_.addAction(ToQt(text));
  action->setData(id);
  // With menu_ as context, the connection ends when this object's menu is destroyed.
  QObject::connect(action, &QAction::triggered, &menu_, [this, id] { send_(id); });
}

}  // namespace mirelva::platform

/*
 * Builds a request from the text, the icon and the application's name and hands it to one
 * process-wide handler. That handler is a modal QMessageBox until a scoped object swaps in
 * another. Nested scopes must end in reverse order, as each puts back what it found.
 */
#include "platform/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

#include "platform/text.h"

namespace mirelva::platform {
namespace {

void ShowMessageBox(const MessageRequest& request) {
  QMessageBox::Icon icon = QMessageBox::Warning;
  if (request.icon == MessageIcon::kInformation) icon = QMessageBox::Information;
  if (request.icon == MessageIcon::kError) icon = QMessageBox::Critical;
  QMessageBox box(icon, ToQt(request.caption), ToQt(request.text), QMessageBox::Ok, request.owner);
  box.exec();
}

MessageHandler& Handler() {
  // Returned by reference, so a scoped object can replace it.
  static MessageHandler handler = &ShowMessageBox;
  return handler;
}

}  // namespace

void MessageBox(QWidget* owner, std::string_view text, MessageIcon icon) {
  Handler()({owner, FromQt(QCoreApplication::applicationName()), std::string(text), icon});
}

ScopedMessageHandler::ScopedMessageHandler(MessageHandler handler)
    : previous_(std::exchange(Handler(), std::move(handler))) {}

ScopedMessageHandler::~ScopedMessageHandler() {
  Handler() = std::move(previous_);
}

}  // namespace mirelva::platform

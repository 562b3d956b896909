// The one way the dialogs tell the user something. Shown through a
// replaceable function, so that tests can read a message without a window
// waiting for a click.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace mirelva::platform {

enum class MessageIcon { kInformation, kWarning, kError };

struct MessageRequest {
  QWidget* owner = nullptr;
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::kWarning;
};

// Shows `text` modally over `owner`, captioned with the application's name,
// and returns once the user has dismissed it.
void MessageBox(QWidget* owner, std::string_view text, MessageIcon icon = MessageIcon::kWarning);

using MessageHandler = std::function<void(const MessageRequest&)>;

// Puts `handler` in place of the real message box while the object lives.
class ScopedMessageHandler {
 public:
  explicit ScopedMessageHandler(MessageHandler handler);
  ~ScopedMessageHandler();
  ScopedMessageHandler(const ScopedMessageHandler&) = delete;
  ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

 private:
  MessageHandler previous_;
};

}  // namespace mirelva::platform

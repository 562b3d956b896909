// Helpers for tests that drive real widgets without a display.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "platform/message_box.h"

namespace mirelva::testing {

// Collects every message the dialogs show instead of showing it.
class MessageRecorder {
 public:
  MessageRecorder()
      : scope_([this](const platform::MessageRequest& request) { messages.push_back(request); }) {}
  std::vector<platform::MessageRequest> messages;

 private:
  platform::ScopedMessageHandler scope_;
};

// Answers open-file dialogs with `paths` (nothing: cancelled) and keeps the
// requests.
class FakeFileChooser {
 public:
  FakeFileChooser()
      : scope_([this](const platform::FileDialogRequest& request)
                   -> std::optional<std::vector<std::string>> {
          requests.push_back(request);
          return answer;
        }) {}
  std::optional<std::vector<std::string>> answer;
  std::vector<platform::FileDialogRequest> requests;

 private:
  platform::ScopedFileChooser scope_;
};

// Runs `action` on the modal dialog that opens next, once its run has begun;
// `action` must end it.
inline void OnNextModal(std::function<void(QWidget*)> action) {
  QTimer::singleShot(0,
                     [action = std::move(action)] { action(QApplication::activeModalWidget()); });
}

}  // namespace mirelva::testing

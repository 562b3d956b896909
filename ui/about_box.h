// The About box: name, version and a line on what the tool does.
#pragma once

#include "platform/dialog.h"

namespace mirelva {

class CAboutBox : public platform::Dialog {
 public:
  explicit CAboutBox(QWidget* parent = nullptr);
};

}  // namespace mirelva

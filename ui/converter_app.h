// The application: runs the main dialog modally and ends when it closes.
#pragma once

#include "platform/application.h"

namespace mirelva {

class CConverterApp : public platform::Application {
 public:
  CConverterApp() = default;

  // Runs the main dialog; returns false, so the process ends with it.
  bool InitInstance() override;
};

}  // namespace mirelva

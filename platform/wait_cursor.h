// The busy cursor for as long as the object lives, over every window of the
// application.
#pragma once

namespace mirelva::platform {

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace mirelva::platform

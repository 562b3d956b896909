// The entry point of a dialog application: everything else happens in the
// application object's InitInstance.
#include "platform/application.h"

int main(int argc, char** argv) {
  return mirelva::platform::RunApplication(argc, argv);
}

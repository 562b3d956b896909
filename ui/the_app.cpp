// The one application object of the desktop tool.
#include "ui/converter_app.h"

mirelva::CConverterApp theApp;

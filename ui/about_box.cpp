/*
 * Builds the About box from its resource template and adds no behaviour.
 */
#include "ui/about_box.h"

#include "res/resources.h"

namespace mirelva {

CAboutBox::CAboutBox(QWidget* parent) : Dialog(res::kAboutBox, parent) {}

}  // namespace mirelva

/*
 * Pushes an override cursor on construction and pops it on destruction, so objects may nest.
 */
#include "platform/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace mirelva::platform {

WaitCursor::WaitCursor() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace mirelva::platform

// How a dialog names its controls: the number its template gives each one,
// by which its code finds the control and its commands are routed.
#pragma once

namespace mirelva {

using ControlId = int;

}  // namespace mirelva

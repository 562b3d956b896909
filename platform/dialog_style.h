// The look of dialog controls: indicators and margins as small as the
// layouts were drawn for. Templates size buttons and radio buttons to their
// text with little room to spare; the toolkit's default metrics are roomier
// and would clip the labels.
#pragma once

class QStyle;

namespace mirelva::platform {

// Shared by every control of every dialog; lives as long as the process.
QStyle* DialogStyle();

}  // namespace mirelva::platform

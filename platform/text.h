// Text crosses between the system's UTF-8 strings and the toolkit's strings
// only here.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mirelva::platform {

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
  return text.toStdString();
}

}  // namespace mirelva::platform

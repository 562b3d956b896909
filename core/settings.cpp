/*
 * Stamps each file's path into a copy of one settings value.
 */
#include "core/settings.h"

namespace mirelva {

RawSettings FixedSettings::ForRow(const std::string& path) {
  // The copy still shares the masters `correction` points to.
  RawSettings settings = settings_;
  settings.path = path;
  return settings;
}

}  // namespace mirelva

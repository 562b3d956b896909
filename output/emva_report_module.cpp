/*
 * Wraps WriteEmvaReport in a C entry point that turns a failed status or a standard exception into
 * false and a message in the caller's buffer.
 */
#include "output/emva_report_module.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <type_traits>

#include "output/emva_report.h"

namespace {

// Keeps one byte for the terminator: a buffer of 8 takes at most 7 bytes of the message. A size of
// 0 leaves no room even for that, so nothing is written.
void Say(std::string_view message, char* error, std::size_t errorSize) {
  if (errorSize == 0) return;
  const std::size_t size = std::min(message.size(), errorSize - 1);
  std::memcpy(error, message.data(), size);
  error[size] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool mirelva_write_emva_report(
    const mirelva::emva::Results& results, const char* path, char* error, std::size_t errorSize) {
  // Checked here, where the program's loader cannot see the module's type.
  static_assert(std::is_same_v<decltype(mirelva_write_emva_report), mirelva::WriteEmvaReportEntry>);
  try {
    // On success the caller's buffer is left untouched, so its content means something only after
    // false.
    if (mirelva::Status written = mirelva::WriteEmvaReport(results, path); !written) {
      Say(written.error().message, error, errorSize);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Say(std::string("cannot write ") + path + ": " + e.what(), error, errorSize);
    return false;
  }
}

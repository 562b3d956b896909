#include "cli/report_module.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "output/emva_report_module.h"

namespace mirelva::cli {
namespace {

namespace fs = std::filesystem;

// Where the module lies: beside the program in a build tree, and in the
// program's library folder (MIRELVA_MODULE_DIR, relative to the program's
// own folder) once installed. Only these absolute paths are tried, so no
// search path of the environment decides what code the program runs.
std::array<fs::path, 2> ModulePlaces() {
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  const fs::path folder = failed ? fs::path() : program.parent_path();
  return {folder / kEmvaReportModule,
          (folder / MIRELVA_MODULE_DIR / kEmvaReportModule).lexically_normal()};
}

}  // namespace

Status WriteEmvaReportFile(const emva::Results& results, const std::string& path) {
  const std::array<fs::path, 2> places = ModulePlaces();
  void* module = nullptr;
  std::string cause;
  for (const fs::path& place : places) {
    std::error_code failed;
    if (!fs::exists(place, failed)) continue;
    // Kept loaded for the rest of the run: a report is written once.
    module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    cause = dlerror();
  }
  if (!module) {
    if (cause.empty())
      cause = "the report's module " + places.back().string() + " is not installed";
    return Error{"cannot write " + path + ": " + cause};
  }
  auto* write = reinterpret_cast<WriteEmvaReportEntry*>(dlsym(module, kEmvaReportEntry));
  if (!write)
    return Error{"cannot write " + path + ": the report's module has no " + kEmvaReportEntry};
  std::array<char, 1024> error{};
  if (!write(results, path.c_str(), error.data(), error.size())) return Error{error.data()};
  return Ok();
}

}  // namespace mirelva::cli

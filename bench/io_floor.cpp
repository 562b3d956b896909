// The input/output floor of a conversion: reads each raw file and writes as
// many bytes as its outputs have, through one reused buffer, doing no
// conversion at all. No converter can beat it.
//
//   io_floor [-n FILES] OUT_BYTES IN...
//
// writes IN.floor beside each input, or with -n the bytes shared out over
// FILES files IN.floor0, IN.floor1, ..., as `split` shares one preview's
// bytes out over its four channel images: each output file has a cost of
// its own (creating it, putting it in place, letting go of the one it
// replaces) that one large file does not show.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteFloor(const std::string& name, long long bytes, const std::vector<char>& buffer) {
  const int out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return false;
  for (long long left = bytes; left > 0;) {
    const long long n = left < static_cast<long long>(buffer.size()) ? left : buffer.size();
    if (write(out, buffer.data(), n) != n) return false;
    left -= n;
  }
  return close(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  long long files = 0;
  if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
    files = std::atoll(argv[2]);
    first = 3;
  }
  if (argc < first + 2 || (first == 3 && files < 1)) {
    std::fprintf(stderr, "usage: io_floor [-n FILES] OUT_BYTES IN...\n");
    return 2;
  }
  const long long outBytes = std::atoll(argv[first]);
  std::vector<char> buffer(1 << 20, 0);
  for (int i = first + 1; i < argc; ++i) {
    const int in = open(argv[i], O_RDONLY);
    if (in < 0) return 1;
    while (read(in, buffer.data(), buffer.size()) > 0) {
    }
    close(in);
    const std::string name = std::string(argv[i]) + ".floor";
    if (files == 0) {
      if (!WriteFloor(name, outBytes, buffer)) return 1;
      continue;
    }
    for (long long f = 0; f < files; ++f)
      if (!WriteFloor(name + std::to_string(f), outBytes / files, buffer)) return 1;
  }
  return 0;
}

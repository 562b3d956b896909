// The input/output floor of a conversion: reads each raw file and writes as
// many bytes as its colour preview has, through one reused buffer, doing no
// conversion at all. No converter can beat it.
//
//   io_floor OUT_BYTES IN...      (writes IN.floor beside each input)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: io_floor OUT_BYTES IN...\n");
    return 2;
  }
  const long long outBytes = std::atoll(argv[1]);
  std::vector<char> buffer(1 << 20, 0);
  for (int i = 2; i < argc; ++i) {
    const int in = open(argv[i], O_RDONLY);
    if (in < 0) return 1;
    while (read(in, buffer.data(), buffer.size()) > 0) {
    }
    close(in);
    const std::string name = std::string(argv[i]) + ".floor";
    const int out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    for (long long left = outBytes; left > 0;) {
      const long long n = left < static_cast<long long>(buffer.size()) ? left : buffer.size();
      if (write(out, buffer.data(), n) != n) return 1;
      left -= n;
    }
    if (close(out) != 0) return 1;
  }
  return 0;
}

#include "tests/support/raw_encoder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace mirelva::testing {

std::vector<std::uint8_t> EncodeRaw(const std::vector<std::uint16_t>& samples, unsigned width,
                                    unsigned height, unsigned bits, bool packed) {
  const std::uint64_t rowBits = std::uint64_t{width} * bits;
  const std::uint64_t strideBits = packed ? rowBits : (rowBits + 31) / 32 * 32;
  const std::uint64_t totalBits = packed ? rowBits * height : strideBits * height;
  std::vector<std::uint8_t> bytes((totalBits + 7) / 8, 0);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const std::uint16_t v = samples[std::size_t{y} * width + x];
      const std::uint64_t first = y * strideBits + std::uint64_t{x} * bits;
      for (unsigned b = 0; b < bits; ++b) {
        if ((v >> b) & 1)
          bytes[(first + b) / 8] |= static_cast<std::uint8_t>(1u << ((first + b) % 8));
      }
    }
  }
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mirelva-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

FakeSource::FakeSource() {
  text_[control::kWidth] = "2528";
  text_[control::kHeight] = "1896";
  text_[control::kGainR] = "256";
  text_[control::kGainG] = "256";
  text_[control::kGainB] = "256";
  text_[control::kObOffset] = "0";
  checked_ = {control::kCfa1, control::kIn16Bits, control::kOut16Bits};
}

std::string FakeSource::ControlText(ControlId id) const {
  auto it = text_.find(id);
  return it == text_.end() ? std::string() : it->second;
}

void FakeSource::SetControlText(ControlId id, std::string_view text) {
  text_[id] = std::string(text);
  if (id == control::kCurrentPath) currentPathHistory.emplace_back(text);
}

bool FakeSource::IsChecked(ControlId id) const {
  return checked_.count(id) != 0;
}

void FakeSource::Check(ControlId id, bool on) {
  if (on) {
    checked_.insert(id);
  } else {
    checked_.erase(id);
  }
}

void FakeSource::CheckRadio(ControlId id) {
  const auto clearGroup = [&](const auto& table) {
    bool inGroup = false;
    for (const auto& entry : table)
      inGroup |= entry.radio == id;
    if (inGroup)
      for (const auto& entry : table)
        checked_.erase(entry.radio);
  };
  clearGroup(kInputDepths);
  clearGroup(kCfaOrders);
  clearGroup(kOutputDepths);
  checked_.insert(id);
}

void FakeSource::SetGeometry(unsigned width, unsigned height, InputDepth depth, bool packed,
                             CfaPattern cfa) {
  text_[control::kWidth] = std::to_string(width);
  text_[control::kHeight] = std::to_string(height);
  CheckRadio(FindInputDepth(depth)->radio);
  CheckRadio(FindCfaOrder(cfa)->radio);
  Check(control::kRawPack, packed);
}

}  // namespace mirelva::testing

#include "cli/cli_settings.h"

namespace mirelva::cli {

OptionSource::OptionSource(const Options& o) {
  text_[control::kWidth] = std::to_string(o.width);
  text_[control::kHeight] = std::to_string(o.height);
  text_[control::kGainR] = std::to_string(o.gains[0]);
  text_[control::kGainG] = std::to_string(o.gains[1]);
  text_[control::kGainB] = std::to_string(o.gains[2]);
  // A negative offset is kept as typed; the number rule turns it into the
  // 16-bit value that lowers every sample.
  text_[control::kObOffset] = std::to_string(o.ob);
  checked_.insert(FindInputDepth(o.depth)->radio);
  checked_.insert(FindCfaOrder(o.cfa)->radio);
  for (const OutputDepthFormat& format : kOutputDepths)
    if (format.bits == o.outDepth) checked_.insert(format.radio);
  if (o.packed) checked_.insert(control::kRawPack);
}

std::string OptionSource::ControlText(ControlId id) const {
  const auto it = text_.find(id);
  return it == text_.end() ? std::string() : it->second;
}

void OptionSource::SetControlText(ControlId id, std::string_view text) {
  text_[id] = std::string(text);
}

bool OptionSource::IsChecked(ControlId id) const {
  return checked_.count(id) != 0;
}

}  // namespace mirelva::cli

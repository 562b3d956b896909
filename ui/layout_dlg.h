// Where the samples lie in the raw files the main dialog converts: packing,
// samples in the top bits of words, byte order, header and row stride, as
// the command line's options of the same names. Every value is read back
// through the options table's own checks; OK refuses a value they refuse,
// with their message, at its field.
#pragma once

#include <cstdint>

#include "core/layout.h"
#include "platform/dialog.h"

namespace mirelva {

class CLayoutDlg : public platform::Dialog {
 public:
  // Shows `layout`. Its depth, and `width`, are the main dialog's: a byte
  // order and a stride are judged against them.
  CLayoutDlg(const RawLayout& layout, std::uint32_t width, QWidget* parent = nullptr);

  // The layout as accepted by OK; as given until then.
  const RawLayout& layout() const { return layout_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& dx) override;

 private:
  RawLayout layout_;
  std::uint32_t width_;
};

}  // namespace mirelva

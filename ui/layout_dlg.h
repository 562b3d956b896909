// Where the samples lie in the raw files the main dialog converts: packing,
// samples in the top bits of words, byte order, header and row stride, as
// the command line's options of the same names. Every value is read back
// through the options table's own checks; OK refuses a value they refuse,
// with their message, at its field. Whether the stride and the byte order
// suit the main dialog's width and depth is judged when a command starts:
// those may still change.
#pragma once

#include "core/layout.h"
#include "platform/dialog.h"

namespace mirelva {

class CLayoutDlg : public platform::Dialog {
 public:
  // Shows `layout`; its depth is kept as given.
  explicit CLayoutDlg(const RawLayout& layout, QWidget* parent = nullptr);

  // The layout as accepted by OK; as given until then.
  const RawLayout& layout() const { return layout_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& dx) override;

 private:
  RawLayout layout_;
};

}  // namespace mirelva

#include "ui/layout_dlg.h"

#include <string>
#include <vector>

#include "core/options.h"
#include "platform/text.h"
#include "res/layout.h"

namespace mirelva {
namespace {

const OptionRow& RowOf(std::size_t i) {
  return *FindOption(OptionTable(), res::kLayoutOptions[i]);
}

}  // namespace

CLayoutDlg::CLayoutDlg(const RawLayout& layout, QWidget* parent)
    : Dialog(res::LayoutDialog(), parent), layout_(layout) {}

bool CLayoutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // The messages name the options as the command line spells them.
  for (std::size_t i = 0; i < res::kLayoutOptions.size(); ++i)
    if (QWidget* field = Item(res::LayoutFieldId(i)))
      field->setToolTip(platform::ToQt(LongName(RowOf(i))));
  return true;
}

void CLayoutDlg::DoDataExchange(platform::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  RunOptions shown;
  shown.layout = layout_;
  std::vector<GivenOption> given;
  for (std::size_t i = 0; i < res::kLayoutOptions.size(); ++i) {
    const OptionRow& row = RowOf(i);
    const ControlId id = res::LayoutFieldId(i);
    std::string text = row.get(shown);
    if (row.kind == OptionKind::kFlag) {
      bool on = !text.empty();
      dx.Check(id, on);
      if (on) given.push_back({&row, {}});
      continue;
    }
    if (row.kind == OptionKind::kChoice) {
      dx.ComboString(id, text);
    } else {
      dx.Text(id, text);
    }
    given.push_back({&row, std::move(text)});
  }
  if (!dx.saveAndValidate() || dx.failed()) return;

  // The fields are read as the command line reads its options, every one
  // given, and judged on their own: rows of no samples take no bytes, and
  // 16-bit samples are words in either byte order, so neither the stride
  // nor the byte order is held against a width or depth.
  RunOptions read;
  read.width = 0;
  read.layout = RawLayout{.depth = 16};
  if (std::optional<OptionError> error = ApplyOptions(read, given)) {
    ControlId at = platform::kNoId;
    for (std::size_t i = 0; i < res::kLayoutOptions.size(); ++i)
      if (res::kLayoutOptions[i] == error->option) at = res::LayoutFieldId(i);
    dx.Fail(at, error->message);
    return;
  }
  read.layout.depth = layout_.depth;
  layout_ = read.layout;
}

}  // namespace mirelva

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

CLayoutDlg::CLayoutDlg(const RawLayout& layout, std::uint32_t width, QWidget* parent)
    : Dialog(res::LayoutDialog(), parent), layout_(layout), width_(width) {}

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
  // given, on top of the main dialog's depth and width.
  RunOptions read;
  read.width = width_;
  read.layout = RawLayout{.depth = layout_.depth};
  if (std::optional<OptionError> error = ApplyOptions(read, given)) {
    ControlId at = platform::kNoId;
    for (std::size_t i = 0; i < res::kLayoutOptions.size(); ++i)
      if (res::kLayoutOptions[i] == error->option) at = res::LayoutFieldId(i);
    dx.Fail(at, error->message);
    return;
  }
  layout_ = read.layout;
}

}  // namespace mirelva

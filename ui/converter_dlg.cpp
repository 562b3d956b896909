#include "ui/converter_dlg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/number_text.h"
#include "core/result.h"
#include "core/setting_limits.h"
#include "output/steps.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/wait_cursor.h"
#include "res/control_ids.h"
#include "res/resources.h"
#include "ui/about_box.h"
#include "ui/batch_report.h"
#include "ui/setting_controls.h"
#include "ui/va_window_dlg.h"
#include "va/va_report.h"

namespace mirelva {
namespace {

constexpr std::string_view kRawFilter = "RAW Files (*.raw)|*.raw||";
constexpr std::string_view kCurveFilter = "GAMMA Files (*.amp)|*.amp||";

struct ListedFile {
  std::string name;  // the last component of the path
  std::string path;  // full
};

// A file is listed only if it can be opened for reading now; the batch opens
// it again when it runs.
Result<ListedFile> OpenForListing(const std::string& chosen) {
  const auto cannotOpen = [&](int error) {
    return Error{"cannot open " + chosen + ": " + std::strerror(error)};
  };
  std::error_code ignored;
  if (std::filesystem::is_directory(chosen, ignored)) return cannotOpen(EISDIR);
  std::FILE* file = std::fopen(chosen.c_str(), "rb");
  if (!file) return cannotOpen(errno);
  std::fclose(file);

  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(chosen, error);
  if (error) full = chosen;
  full = full.lexically_normal();
  return ListedFile{full.filename().string(), full.string()};
}

}  // namespace

CConverterDlg::CConverterDlg(QWidget* parent)
    : Dialog(res::kMainDialog, parent), icon_(res::AppIcon()) {
  static constexpr CommandEntry<CConverterDlg> kMessageMap[] = {
      {control::kAdd, platform::Notification::kClicked, &CConverterDlg::OnAdd},
      {control::kRemoveAll, platform::Notification::kClicked, &CConverterDlg::OnRemoveAll},
      {control::kLoadCurve, platform::Notification::kClicked, &CConverterDlg::OnLoadCurve},
      {control::kResetCurve, platform::Notification::kClicked, &CConverterDlg::OnResetCurve},
      {control::kRawToBmp, platform::Notification::kClicked, &CConverterDlg::OnRawToBmp},
      {control::kSplitRaw, platform::Notification::kClicked, &CConverterDlg::OnSplitRaw},
      {control::kRawToRaw, platform::Notification::kClicked, &CConverterDlg::OnRawToRaw},
      {control::kVaAnalysis, platform::Notification::kClicked, &CConverterDlg::OnVaAnalysis},
  };
  MapCommands(this, kMessageMap);
}

RawSettings CConverterDlg::Settings() const {
  const auto number = [&](ControlId id) { return ParseNumber16(ItemText(id)); };
  const auto checked = [&](ControlId id) { return IsItemChecked(id); };

  RawSettings s;
  s.width = number(control::kWidth);
  s.height = number(control::kHeight);
  s.cfa = RadioCode(kCfaRadios, checked, CfaPattern::kNone);
  // The name of a re-encoded file shows the gains as typed.
  s.gainR = ItemNumber(control::kGainR);
  s.gainG = ItemNumber(control::kGainG);
  s.gainB = ItemNumber(control::kGainB);
  // The window reads only the two bit-stream layouts, with no header.
  s.layout.depth = BitsOf(RadioCode(kInputDepthRadios, checked, InputDepth::kNone));
  s.obOffset = number(control::kObOffset);
  s.layout.packing = checked(control::kRawPack) ? Packing::kPacked : Packing::kAligned;
  s.outputDepth = OutputDepthCode(checked);
  s.path = ItemText(control::kCurrentPath);
  return s;
}

RawSettings CConverterDlg::ForRow(const std::string& path) {
  SetItemText(control::kCurrentPath, path);
  return Settings();
}

std::size_t CConverterDlg::RowCount() const {
  return fileList_.IsBound() ? static_cast<std::size_t>(fileList_.RowCount()) : 0;
}

std::string CConverterDlg::RowPath(std::size_t row) const {
  return fileList_.ItemText(static_cast<int>(row), 1);
}

void CConverterDlg::DoDataExchange(platform::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  dx.Control(control::kFileList, fileList_);
}

bool CConverterDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  AddAboutEntry();
  setWindowIcon(icon_);

  CheckRadio(RadioFor(kCfaRadios, setting::kStartCfa));
  CheckRadio(RadioFor(kInputDepthRadios, setting::kStartDepth));
  CheckRadio(RadioFor(kOutputDepthRadios, setting::kStartOutputDepth));
  ResetCurve(gammaTable_);

  const auto start = [](const SettingLimits& limits) {
    return static_cast<std::int32_t>(limits.start);
  };
  SetItemNumber(control::kGainR, start(setting::kGain));
  SetItemNumber(control::kGainG, start(setting::kGain));
  SetItemNumber(control::kGainB, start(setting::kGain));
  SetItemNumber(control::kWidth, start(setting::kWidth));
  SetItemNumber(control::kHeight, start(setting::kHeight));
  SetItemNumber(control::kObOffset, start(setting::kOffset));

  fileList_.AppendColumn("Filename", 400);
  fileList_.AppendColumn("Path", 1000);
  return true;
}

void CConverterDlg::AddAboutEntry() {
  platform::SystemMenu* menu = GetSystemMenu();
  if (!menu) return;
  const std::string text = res::LoadString(res::kAboutMenuStringId);
  if (text.empty()) return;
  menu->AppendSeparator();
  menu->AppendItem(kIdmAbout, text);
}

void CConverterDlg::OnSysCommand(unsigned id, std::intptr_t param) {
  if ((id & 0xFFF0) == kIdmAbout) {
    CAboutBox about;
    about.DoModal();
    return;
  }
  Dialog::OnSysCommand(id, param);
}

void CConverterDlg::OnPaint(platform::PaintContext& dc) {
  if (!IsIconic()) return Dialog::OnPaint(dc);
  // Where minimised windows are shown as icons, the icon sits centred.
  dc.EraseBackground();
  const int iconSize = platform::SystemIconSize();
  const QRect client = dc.ClientRect();
  const int x = (client.width() - iconSize + 1) / 2;
  const int y = (client.height() - iconSize + 1) / 2;
  dc.DrawIcon(x, y, icon_);
}

void CConverterDlg::OnAdd() {
  platform::OpenFileDialog dialog(/*multipleSelection=*/true, kRawFilter, this);
  if (dialog.DoModal() != platform::kIdOk) return;
  for (const std::string& chosen : dialog.Paths()) {
    Result<ListedFile> file = OpenForListing(chosen);
    if (!file) {
      // The rows added so far stay; the rest of the selection is dropped.
      platform::MessageBox(this, file.error().message, platform::MessageIcon::kError);
      return;
    }
    const int row = fileList_.AppendRow(file.value().name);
    fileList_.SetItemText(row, 1, file.value().path);
  }
}

void CConverterDlg::OnRemoveAll() {
  fileList_.DeleteAllItems();
}

void CConverterDlg::OnLoadCurve() {
  platform::OpenFileDialog dialog(/*multipleSelection=*/false, kCurveFilter, this);
  if (dialog.DoModal() != platform::kIdOk) return;
  // A curve that cannot be read leaves the table as it was.
  const Status loaded = LoadCurve(gammaTable_, dialog.Paths().front());
  if (!loaded) platform::MessageBox(this, loaded.error().message, platform::MessageIcon::kError);
}

void CConverterDlg::OnResetCurve() {
  ResetCurve(gammaTable_);
}

void CConverterDlg::OnRawToBmp() {
  RunBatchCommand(ColourPreviewStep());
}

void CConverterDlg::OnSplitRaw() {
  RunBatchCommand(ChannelSplitStep());
}

void CConverterDlg::OnRawToRaw() {
  RunBatchCommand(ReencodeStep(gammaTable_));
}

void CConverterDlg::OnVaAnalysis() {
  // The analysis runs however the window dialog was closed, with the values
  // it holds then.
  CVaWindowDlg windowDlg;
  windowDlg.DoModal();
  Result<VaReport> report = VaReport::Create(kVaReportName);
  if (!report) {
    platform::MessageBox(this, report.error().message, platform::MessageIcon::kError);
    return;
  }
  RunBatchCommand(report.value().Step(windowDlg.Windows()));
  if (Status closed = report.value().Close(); !closed)
    platform::MessageBox(this, closed.error().message, platform::MessageIcon::kError);
}

void CConverterDlg::RunBatchCommand(const FileStep& step) {
  std::vector<RowOutcome> outcomes;
  {
    platform::WaitCursor busy;
    outcomes = RunBatch(*this, *this, gammaTable_, step);
  }
  const std::string report = FailureReport(outcomes);
  if (!report.empty()) platform::MessageBox(this, report, platform::MessageIcon::kError);
}

}  // namespace mirelva

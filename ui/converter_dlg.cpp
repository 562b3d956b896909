#include "ui/converter_dlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/interruption.h"
#include "core/layout.h"
#include "core/number_text.h"
#include "core/result.h"
#include "core/setting_limits.h"
#include "output/steps.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/wait_cursor.h"
#include "res/resources.h"
#include "ui/about_box.h"
#include "ui/batch_report.h"
#include "ui/control_ids.h"
#include "ui/layout_dlg.h"
#include "ui/setting_controls.h"
#include "ui/va_window_dlg.h"
#include "va/va_report.h"
#include "viewer/open_viewer.h"

namespace mirelva {
namespace {

constexpr std::string_view kRawFilter = "RAW Files (*.raw)|*.raw|All files (*)|*||";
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
  // Opening a named pipe would wait for a writer, and reading a device may
  // never end: anything but a plain file is refused before it is opened.
  struct stat kind;
  if (stat(chosen.c_str(), &kind) != 0) return cannotOpen(errno);
  if (S_ISDIR(kind.st_mode)) return cannotOpen(EISDIR);
  if (S_ISFIFO(kind.st_mode)) return Error{chosen + ": is a named pipe, not a raw file"};
  if (S_ISCHR(kind.st_mode) || S_ISBLK(kind.st_mode))
    return Error{chosen + ": is a device, not a raw file"};
  if (!S_ISREG(kind.st_mode)) return Error{chosen + ": is not a raw file"};
  // Not waiting even if a pipe took the file's place since.
  const int file = open(chosen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return cannotOpen(errno);
  close(file);

  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(chosen, error);
  if (error) full = chosen;
  full = full.lexically_normal();
  return ListedFile{full.filename().string(), full.string()};
}

}  // namespace

CConverterDlg::CConverterDlg(QWidget* parent)
    : Dialog(res::kMainDialog, parent), icon_(res::AppIcon()) {
  // The dialog writes outputs: a session that ends under it, or a file-size
  // limit, must leave no temporary file behind.
  EndCleanlyOnSignals("mirelva");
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
  // Enter after typing a number must not end the tool and lose the list.
  SetEnterInEditMovesOn(true);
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
  s.layout = layout_;
  s.layout.depth = BitsOf(RadioCode(kInputDepthRadios, checked, InputDepth::kNone));
  // The field holds 16 bits: 32768..65535 lower the samples, 65536 - k by k.
  s.obOffset = static_cast<std::int16_t>(number(control::kObOffset));
  if (checked(control::kRawPack)) s.layout.packing = Packing::kPacked;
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
  AddLayoutEntry();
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
  // A double-click on a row shows that file in the viewer, decoded with the
  // settings as they stand.
  QObject::connect(
      fileList_.widget(), &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int row = fileList_.widget()->indexOfTopLevelItem(item);
        viewer::OpenViewer(RowPath(static_cast<std::size_t>(row)), Settings(), gammaTable_);
      });
  return true;
}

void CConverterDlg::AddLayoutEntry() {
  platform::SystemMenu* menu = GetSystemMenu();
  if (!menu) return;
  const std::string text = res::LoadString(res::kLayoutMenuStringId);
  if (text.empty()) return;
  menu->AppendSeparator();
  menu->AppendItem(kIdmLayout, text);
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
  if ((id & 0xFFF0) == kIdmLayout) return OnLayout();
  Dialog::OnSysCommand(id, param);
}

void CConverterDlg::OnLayout() {
  CLayoutDlg dialog(layout_);
  if (dialog.DoModal() != platform::kIdOk) return;
  layout_ = dialog.layout();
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
  std::string warning;
  const Status loaded = LoadCurve(gammaTable_, dialog.Paths().front(), &warning);
  if (!loaded) platform::MessageBox(this, loaded.error().message, platform::MessageIcon::kError);
  if (!warning.empty()) platform::MessageBox(this, warning, platform::MessageIcon::kWarning);
}

void CConverterDlg::OnResetCurve() {
  ResetCurve(gammaTable_);
}

void CConverterDlg::OnRawToBmp() {
  if (FieldsFit()) RunBatchCommand(ColourPreviewStep());
}

void CConverterDlg::OnSplitRaw() {
  if (FieldsFit()) RunBatchCommand(ChannelSplitStep());
}

void CConverterDlg::OnRawToRaw() {
  if (FieldsFit()) RunBatchCommand(ReencodeStep(gammaTable_));
}

bool CConverterDlg::FieldsFit() {
  // A number the 16-bit fields cannot hold would be cut to its low bits and
  // used: a width of 99999 becomes 34464, "abc" becomes 0.
  struct Field {
    ControlId id;
    const char* name;
    const SettingLimits& limits;
  };
  static const Field kFields[] = {
      {control::kWidth, "Width", setting::kWidth},
      {control::kHeight, "Height", setting::kHeight},
      {control::kGainR, "Color Gain R", setting::kGain},
      {control::kGainG, "Color Gain G", setting::kGain},
      {control::kGainB, "Color Gain B", setting::kGain},
  };
  for (const Field& field : kFields) {
    const std::string typed = ItemText(field.id);
    std::string_view text = typed;
    while (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
      text.remove_suffix(1);
    const std::optional<std::int64_t> value = ParseWhole(text);
    if (value && *value >= field.limits.min && *value <= field.limits.max) continue;
    platform::MessageBox(this,
                         std::string(field.name) + " must be a whole number in " +
                             std::to_string(field.limits.min) + ".." +
                             std::to_string(field.limits.max) + ".",
                         platform::MessageIcon::kError);
    if (QWidget* widget = Item(field.id)) widget->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // The layout's stride and byte order meet the width and depth only now.
  const RawSettings settings = Settings();
  if (Status layout = CheckLayout(settings.layout, settings.width); !layout) {
    platform::MessageBox(this, layout.error().message, platform::MessageIcon::kError);
    return false;
  }
  return true;
}

void CConverterDlg::OnVaAnalysis() {
  if (!FieldsFit()) return;
  // The analysis runs however the window dialog was closed, with the values
  // it holds then.
  CVaWindowDlg windowDlg;
  windowDlg.DoModal();
  Result<VaReport> report = VaReport::Create(kVaReportName);
  if (!report) {
    platform::MessageBox(this, report.error().message, platform::MessageIcon::kError);
    return;
  }
  // The report's lines are appended in row order: one file at a time.
  RunBatchCommand(report.value().Step(windowDlg.Windows()), 1);
  if (Status closed = report.value().Close(); !closed)
    platform::MessageBox(this, closed.error().message, platform::MessageIcon::kError);
}

void CConverterDlg::RunBatchCommand(const FileStep& step, int jobs) {
  std::vector<RowOutcome> outcomes;
  {
    platform::WaitCursor busy;
    outcomes = RunBatch(*this, *this, gammaTable_, step, nullptr, jobs);
  }
  const std::string report = FailureReport(outcomes);
  if (report.empty()) return;
  const bool anyFailed = std::any_of(outcomes.begin(), outcomes.end(), [](const RowOutcome& o) {
    return o.state == RowState::kFailed;
  });
  platform::MessageBox(this, report,
                       anyFailed ? platform::MessageIcon::kError : platform::MessageIcon::kWarning);
}

}  // namespace mirelva

// The main dialog: the list of raw files, every decoding setting, the tone
// table, and the buttons that run the batch commands over the list. The
// decoding asks it for its settings, read from the controls at the start of
// every row, and for its rows through FileList; the dialog itself does no
// image processing.
#pragma once

#include <QIcon>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/batch.h"
#include "core/gamma_table.h"
#include "core/settings.h"
#include "platform/dialog.h"
#include "platform/list_view.h"

namespace mirelva {

// The sharpness report, written to the working folder.
inline constexpr char kVaReportName[] = "va.out";

// The system-menu commands of the About and Layout entries.
inline constexpr unsigned kIdmAbout = 0x0010;
inline constexpr unsigned kIdmLayout = 0x0030;

class CConverterDlg : public platform::Dialog, public SettingsProvider, public FileList {
 public:
  explicit CConverterDlg(QWidget* parent = nullptr);

  // The settings as the controls stand: numbers by the number rule, each
  // radio group by its rule, the path from the current-path field; where
  // the samples lie as last chosen through "Layout...".
  RawSettings Settings() const;
  // SettingsProvider: shows `path` in the current-path field, then reads the
  // settings.
  RawSettings ForRow(const std::string& path) override;

  // FileList: the rows of the list; a row's path is its "Path" column.
  std::size_t RowCount() const override;
  std::string RowPath(std::size_t row) const override;

  const GammaTable& gammaTable() const { return gammaTable_; }
  // The layout chosen through "Layout...", its depth unused: "In RAW" gives it.
  const RawLayout& layout() const { return layout_; }
  platform::ListView& fileList() { return fileList_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& dx) override;
  void OnSysCommand(unsigned id, std::intptr_t param) override;
  void OnPaint(platform::PaintContext& dc) override;
  // Runs `step` over every row with the wait cursor up, up to `jobs` files at
  // once, then lists the rows that failed, if any, in one message.
  void RunBatchCommand(const FileStep& step, int jobs = AvailableCores());
  // Whether every numeric field a batch reads holds a whole number in its
  // range; if not, says which field and range and puts the focus on it.
  // Then whether the layout suits the width and depth; if not, says why.
  bool FieldsFit();

 private:
  void AddLayoutEntry();
  void AddAboutEntry();
  // "Layout..." on the system menu: packing, byte order, header and stride
  // for the runs that follow.
  void OnLayout();
  void OnAdd();
  void OnRemoveAll();
  void OnLoadCurve();
  void OnResetCurve();
  void OnRawToBmp();
  void OnSplitRaw();
  void OnRawToRaw();
  // "VA Analysis" (hidden): the window grid, then the sharpness report.
  void OnVaAnalysis();

  platform::ListView fileList_;
  GammaTable gammaTable_;
  // Kept for the session only, like every other setting of the dialog.
  RawLayout layout_;
  QIcon icon_;
};

}  // namespace mirelva

// The viewer: a capture shown live as its settings change, with the sample
// under the cursor, histograms, region statistics, a focus map and export.
// The window keeps the capture and hands it to the image code; it shows what
// that code returns and computes nothing from the samples itself.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gamma_table.h"
#include "core/run_options.h"
#include "view/capture.h"
#include "view/focus_map.h"
#include "view/render.h"
#include "view/statistics.h"
#include "viewer/guess_choices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace mirelva::viewer {

class FrameControls;
class HistogramView;
class ImageView;
class SettingsPanel;

class ViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit ViewerWindow(QWidget* parent = nullptr);
  ~ViewerWindow() override;

  // Shows `files` (the first of them) decoded with `options`. A loaded
  // `curve` stands in for the options' curve file (the main dialog hands
  // over the table it holds).
  void Open(std::vector<std::string> files, const RunOptions& options,
            const GammaTable* curve = nullptr);
  // Next or previous file of the list.
  void Step(int by);
  // Frame `frame` of the file shown (held to its frames), or the next or
  // previous one.
  void ShowFrame(std::uint64_t frame);
  void StepFrame(int by);

  // What the window shows, for its tests and the benchmark.
  SettingsPanel* settingsPanel() const { return panel_; }
  FrameControls* frameControls() const { return frames_; }
  ImageView* imageView() const { return image_; }
  const Frame& frame() const { return frame_; }
  bool hasCapture() const { return capture_.has_value(); }
  const Capture* capture() const { return capture_ ? &*capture_ : nullptr; }
  QString message() const;
  // A warning about the file shown (one shorter than its settings need).
  QString warningText() const;
  QString readoutText() const;
  QString statisticsText() const;
  std::size_t renderCount() const { return renders_; }
  std::size_t decodeCount() const { return decodes_; }
  void SetDisplay(const DisplayOptions& display);

  // The layouts the detective offers for the file shown, given the layout
  // fields ticked as known (viewer/guess_choices.h).
  using GuessChoice = viewer::GuessChoice;
  Result<std::vector<GuessChoice>> GuessChoices() const;
  // Shows the file with a choice's settings; its white level, when found,
  // marks the clipped samples and, with its black level, bounds the stretch.
  void ApplyGuess(const RunOptions& options, const analysis::Levels& levels = {});
  // The focus map at 8 or 16 windows a side; 0 hides it.
  void SetFocusGrid(int gridSize);
  void ShowReadoutAt(double x, double y);
  void MeasureRegion(const Region& region);
  // The current view of the whole image at one photosite per pixel, drawn
  // and written `bandRows` rows at a time.
  Status ExportPng(const std::string& path, std::size_t bandRows = kExportBandRows);
  static constexpr std::size_t kExportBandRows = 64;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ApplyOptions(const RunOptions& options);
  void Load();
  void ShowFailure(const std::string& reason);
  void ClearGeometryRefusal();
  void Render();
  void UpdateAnalysis();
  void ShowPatternView();
  void UpdateTitle();
  void CopyReadout();
  void ExportAsked();
  void GuessAsked();

  std::vector<std::string> files_;
  std::size_t index_ = 0;
  RunOptions options_;  // the last settings the checks accepted
  GammaTable curve_;
  std::string curveFile_;     // the file curve_ came from; empty for none
  bool curveHanded_ = false;  // curve_ came from the main dialog
  std::optional<Capture> capture_;
  RawSettings decoded_;  // the settings capture_ was read with
  std::string message_;
  Renderer renderer_;
  Frame frame_;
  DisplayOptions display_;
  std::optional<FocusMap> focus_;
  int focusGrid_ = 0;
  std::array<ChannelHistogram, 4> histograms_{};
  std::optional<Region> region_;
  std::size_t renders_ = 0;
  std::size_t decodes_ = 0;
  // The width and height fields are marked for a geometry the file cannot
  // fill; the mark goes once a file is shown or fails for another reason.
  bool geometryRefused_ = false;

  ImageView* image_ = nullptr;
  SettingsPanel* panel_ = nullptr;
  FrameControls* frames_ = nullptr;
  HistogramView* histogram_ = nullptr;
  QPlainTextEdit* statistics_ = nullptr;
  QLabel* readout_ = nullptr;
  QLabel* zoom_ = nullptr;
  QLabel* warning_ = nullptr;
  QPushButton* guess_ = nullptr;
  QComboBox* viewKind_ = nullptr;
  QComboBox* focusBox_ = nullptr;
  QCheckBox* stretch_ = nullptr;
  QCheckBox* gamma_ = nullptr;
  QScrollArea* controls_ = nullptr;
};

}  // namespace mirelva::viewer

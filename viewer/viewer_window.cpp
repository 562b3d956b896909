/*
 * Keeps one decoded capture and redraws it whenever the file, the frame, a setting or the view
 * changes. Setting changes arrive in ApplyOptions, which stores them and calls Load; Load opens
 * the file, reads another frame into the plane held, or just processes that plane again, whichever
 * is the least that will do. It then refreshes the histograms, statistics and focus map, and
 * Render draws the visible part into frame_ for the image widget. capture_ is empty before the
 * first successful load and after a failed one, so whatever can be triggered in that state tests
 * it first. BuildControls has to run before the rest, which uses the widgets it makes.
 */
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "analysis/layout_guess.h"
#include "commands/guess_text.h"
#include "core/display_name.h"
#include "core/raw_reader.h"
#include "core/setting_limits.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "res/resources.h"
#include "view/readout.h"
#include "view/region_report.h"
#include "viewer/frame_controls.h"
#include "viewer/histogram_view.h"
#include "viewer/image_view.h"
#include "viewer/open_viewer.h"
#include "viewer/settings_panel.h"
#include "viewer/viewer_arguments.h"

namespace mirelva::viewer {
namespace {

struct ViewChoice {
  ViewKind kind;
  const char* label;
};
// The list box is filled in this order and its index is used to look up the kind here, so an entry
// may be moved or added in this array alone.
constexpr ViewChoice kViews[] = {
    {ViewKind::kColour, "Colour preview (cells)"},
    {ViewKind::kDemosaiced, "Demosaiced (bilinear)"},
    {ViewKind::kChannelR, "Channel R"},
    {ViewKind::kChannelGr, "Channel Gr"},
    {ViewKind::kChannelGb, "Channel Gb"},
    {ViewKind::kChannelB, "Channel B"},
    {ViewKind::kMosaic, "Raw mosaic"},
};

// The region box's least height, and the most lines it grows to: the title,
// a 4x4 tile's channels and its 16 positions with their headers.
constexpr int kRegionBoxHeight = 120;
constexpr int kRegionLines = 24;

// Room left between a control scrolled into sight for the focus and the
// edge of the controls' area, so that its focus frame is seen whole.
constexpr int kFocusMargin = 6;

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

// A file must be read again when any of these differ; the rest is processing.
bool SameDecoding(const RawSettings& a, const RawSettings& b) {
  // The frame is not compared here: Load tests it separately, since another frame of the same file
  // can be read into the plane already held.
  return a.path == b.path && a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.darkPath == b.darkPath && a.flatPath == b.flatPath;
}

}  // namespace

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(tr("Mirelva viewer"));
  setWindowIcon(res::AppIcon());
  BuildControls();
  ResetCurve(curve_);
  resize(1280, 820);
}

ViewerWindow::~ViewerWindow() = default;

// The widgets end up as children of the window through their layouts, the scroll area and the
// dock, so Qt deletes them and the plain pointers kept in members need no delete.
void ViewerWindow::BuildControls() {
  image_ = new ImageView(this);
  setCentralWidget(image_);
  connect(image_, &ImageView::viewChanged, this, &ViewerWindow::Render);
  connect(image_, &ImageView::hovered, this, &ViewerWindow::ShowReadoutAt);
  connect(image_, &ImageView::left, this, [this] { readout_->clear(); });
  connect(image_, &ImageView::regionDrawn, this, &ViewerWindow::MeasureRegion);

  auto* side = new QWidget;
  auto* column = new QVBoxLayout(side);

  auto* settingsBox = new QGroupBox(tr("Settings"));
  auto* settingsLayout = new QVBoxLayout(settingsBox);
  panel_ = new SettingsPanel;
  settingsLayout->addWidget(panel_);
  // SetOptions shows values without emitting this signal, so ShowFrame and ApplyGuess can update
  // the panel without starting a second load, and have to start the load themselves.
  connect(panel_, &SettingsPanel::changed, this, &ViewerWindow::ApplyOptions);
  // An edit replaces whatever the panel marked; the geometry is marked again
  // if it still does not fit.
  connect(panel_, &SettingsPanel::edited, this, [this] { geometryRefused_ = false; });
  guess_ = new QPushButton(tr("Guess"));
  guess_->setToolTip(tr("The likeliest layouts of this file, read from its bytes"));
  connect(guess_, &QPushButton::clicked, this, &ViewerWindow::GuessAsked);
  settingsLayout->addWidget(guess_);
  column->addWidget(settingsBox);

  auto* displayBox = new QGroupBox(tr("Display"));
  auto* displayLayout = new QVBoxLayout(displayBox);
  viewKind_ = new QComboBox;
  viewKind_->setObjectName("view");
  for (const ViewChoice& choice : kViews)
    viewKind_->addItem(tr(choice.label));
  stretch_ = new QCheckBox(tr("Stretch 0.1% - 99.9%"));
  gamma_ = new QCheckBox(tr("sRGB gamma"));
  auto* grid = new QCheckBox(tr("Grid from 8x"));
  grid->setChecked(true);
  focusBox_ = new QComboBox;
  focusBox_->addItems({tr("No focus map"), tr("Focus map 8 x 8"), tr("Focus map 16 x 16")});
  for (QWidget* w : std::initializer_list<QWidget*>{viewKind_, stretch_, gamma_, grid, focusBox_})
    displayLayout->addWidget(w);
  // Starts from display_, so that a display option without a control here keeps its value. The
  // grid box has no member; the lambda holds a copy of its pointer.
  const auto displayChanged = [this, grid] {
    DisplayOptions d = display_;
    d.view = kViews[viewKind_->currentIndex()].kind;
    d.stretch = stretch_->isChecked();
    d.gamma = gamma_->isChecked();
    d.grid = grid->isChecked();
    SetDisplay(d);
  };
  // Connected after the items and the grid's tick are set: a signal from those would reach Render,
  // which writes to the zoom label, before that label is created.
  connect(viewKind_, &QComboBox::currentIndexChanged, this, displayChanged);
  for (QCheckBox* box : {stretch_, gamma_, grid})
    connect(box, &QCheckBox::toggled, this, displayChanged);
  connect(focusBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index follows the order of the items added above: 0 turns the map off, 1 is the grid of
    // 8 and 2 the grid of 16.
    SetFocusGrid(index == 0 ? 0 : index == 1 ? 8 : 16);
  });
  column->addWidget(displayBox);

  frames_ = new FrameControls;
  connect(frames_, &FrameControls::frameChosen, this,
          [this](qulonglong frame) { ShowFrame(frame); });
  // Render copes without a capture, but UpdateAnalysis dereferences it, hence the test.
  connect(frames_, &FrameControls::differenceChanged, this, [this] {
    Render();
    if (capture_) UpdateAnalysis();
  });
  column->addWidget(frames_);

  auto* histogramBox = new QGroupBox(tr("Histogram"));
  auto* histogramLayout = new QVBoxLayout(histogramBox);
  histogram_ = new HistogramView;
  auto* logBins = new QCheckBox(tr("Logarithmic bins"));
  connect(logBins, &QCheckBox::toggled, histogram_, &HistogramView::SetLogBins);
  histogramLayout->addWidget(histogram_);
  histogramLayout->addWidget(logBins);
  column->addWidget(histogramBox);

  auto* statisticsBox = new QGroupBox(tr("Region (Shift+drag)"));
  auto* statisticsLayout = new QVBoxLayout(statisticsBox);
  statistics_ = new QPlainTextEdit;
  statistics_->setReadOnly(true);
  // Unwrapped lines in a fixed font keep the columns of the report lined up.
  statistics_->setLineWrapMode(QPlainTextEdit::NoWrap);
  statistics_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  statistics_->setMinimumHeight(kRegionBoxHeight);
  // The platform's style may draw no focus on a read-only text box, which
  // still takes the focus for its arrow keys: its frame shows it.
  statistics_->setStyleSheet(
      "QPlainTextEdit { border: 1px solid palette(mid); padding: 1px; }"
      " QPlainTextEdit:focus { border: 2px solid palette(highlight); padding: 0px; }");
  auto* copy = new QPushButton(tr("Copy statistics"));
  connect(copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(statistics_->toPlainText()); });
  statisticsLayout->addWidget(statistics_);
  statisticsLayout->addWidget(copy);
  column->addWidget(statisticsBox);

  auto* exportButton = new QPushButton(tr("Export PNG..."));
  connect(exportButton, &QPushButton::clicked, this, &ViewerWindow::ExportAsked);
  column->addWidget(exportButton);
  column->addStretch(1);

  controls_ = new QScrollArea;
  controls_->setWidget(side);
  controls_->setWidgetResizable(true);
  // The size hint is asked after the column is filled; asked earlier, it would not count the
  // controls added later.
  controls_->setMinimumWidth(side->sizeHint().width() + 24);
  // The area only holds the controls: Tab goes through them, not to it, and
  // whichever of them takes the focus, by Tab from anywhere in the window or
  // by a click, is scrolled into sight.
  controls_->setFocusPolicy(Qt::NoFocus);
  // The signal comes for the whole application, so a focus outside the controls is ignored, as is
  // the null widget sent when the application loses the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || !controls_->widget()->isAncestorOf(now)) return;
    // The whole control, not only its text cursor, which is all that
    // ensureWidgetVisible keeps in sight of a text box.
    const QRect r(now->mapTo(controls_->widget(), QPoint(0, 0)), now->size());
    // ensureVisible takes a point and margins around it, so the centre with half the size as
    // margin covers the control. One 30 pixels high at y 100 has its centre at 114 and a margin of
    // 15 + 6, which keeps about 93 to 135 in sight.
    controls_->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + kFocusMargin,
                             r.height() / 2 + kFocusMargin);
  });
  auto* dock = new QDockWidget(tr("Controls"), this);
  dock->setObjectName("controls");
  // Without DockWidgetClosable the controls can be moved and floated, but have no close button.
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dock->setWidget(controls_);
  addDockWidget(Qt::RightDockWidgetArea, dock);

  readout_ = new QLabel;
  readout_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  zoom_ = new QLabel;
  warning_ = new QLabel;
  warning_->setStyleSheet("color: #c05000;");
  statusBar()->addWidget(readout_, 1);
  // Permanent widgets stay in sight while a timed message covers the readout.
  statusBar()->addPermanentWidget(warning_);
  statusBar()->addPermanentWidget(zoom_);

  auto* copyReadout = new QShortcut(QKeySequence::Copy, this);
  connect(copyReadout, &QShortcut::activated, this, &ViewerWindow::CopyReadout);
}

// Replaces the file list and shows its first file. A curve handed over is copied and stays in use
// until the options name a curve file. curveHanded_ has to be set before ApplyOptions, which would
// otherwise reset the curve.
void ViewerWindow::Open(std::vector<std::string> files, const RunOptions& options,
                        const GammaTable* curve) {
  files_ = std::move(files);
  index_ = 0;
  curveHanded_ = curve != nullptr;
  if (curve) curve_ = *curve;
  panel_->SetOptions(options);
  if (curveHanded_) panel_->Field("--curve")->setPlaceholderText(tr("from the main dialog"));
  // Dropping the capture makes Load read the file again even if its path and layout are those of
  // the one held.
  capture_.reset();
  ApplyOptions(options);
}

// Moves through the files and stops at both ends. The sum is signed, so going back from index 0
// gives -1 and is refused, where an unsigned index would wrap to a huge one.
void ViewerWindow::Step(int by) {
  if (files_.empty()) return;
  const auto count = static_cast<std::ptrdiff_t>(files_.size());
  const std::ptrdiff_t next = static_cast<std::ptrdiff_t>(index_) + by;
  if (next < 0 || next >= count) return;
  index_ = static_cast<std::size_t>(next);
  Load();
}

void ViewerWindow::ShowFrame(std::uint64_t frame) {
  if (!capture_) return;
  // A frame past the end becomes the last one: 12 in a file of 10 frames gives 9.
  frame = std::min(frame, frames_->frameCount() - 1);
  const FrameChoice one{.first = frame, .last = frame, .all = false};
  // Both are compared because the options may name a range, or all frames, while the plane holds
  // just one of them.
  if (options_.frames == one && decoded_.frame == frame) return;
  options_.frames = one;
  panel_->SetOptions(options_);
  Load();
}

void ViewerWindow::StepFrame(int by) {
  // Going back past the first frame stops at it: at frame 1, a step of -3 finds 1 < 3 and shows
  // frame 0.
  if (by < 0 && frames_->frame() < static_cast<std::uint64_t>(-by)) return ShowFrame(0);
  // A negative step is cast to a huge unsigned number, and the sum wraps back to the right one: 5
  // plus the cast of -1 is 4.
  ShowFrame(frames_->frame() + static_cast<std::uint64_t>(by));
}

// Sees the keys that the focused control left unhandled; the ones not used here go on to the base
// class.
void ViewerWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageDown) return Step(1);
  if (event->key() == Qt::Key_PageUp) return Step(-1);
  if (event->key() == Qt::Key_Period) return StepFrame(1);
  if (event->key() == Qt::Key_Comma) return StepFrame(-1);
  if (event->key() == Qt::Key_Home) return ShowFrame(0);
  if (event->key() == Qt::Key_End) return ShowFrame(frames_->frameCount() - 1);
  QMainWindow::keyPressEvent(event);
}

// The curve file is read when its name changes, not on each edit. With no file named and no curve
// handed over, the curve is reset every time.
void ViewerWindow::ApplyOptions(const RunOptions& options) {
  // The curve is read before anything else changes: a file that is not a
  // curve is an error at its field, and the window keeps what it shows.
  if (options.curveFile != curveFile_ || (options.curveFile.empty() && !curveHanded_)) {
    // Loaded into a local table, so a failure leaves curve_ and curveFile_ as they were; as the
    // name still differs, the next change of a setting tries the file again.
    GammaTable table;
    ResetCurve(table);
    if (!options.curveFile.empty()) {
      if (Status loaded = LoadCurve(table, options.curveFile); !loaded) {
        panel_->ShowError("curve", "--curve: " + loaded.error().message);
        return;
      }
      curveHanded_ = false;
    }
    // The one case that keeps curve_ is an empty name while a handed curve is in use. Once a file
    // has been loaded, curveHanded_ is false, so clearing the name gives the reset curve and not
    // the handed one.
    if (!options.curveFile.empty() || !curveHanded_) curve_ = table;
    curveFile_ = options.curveFile;
  }
  options_ = options;
  Load();
}

void ViewerWindow::Load() {
  // Done before loading, so that the title names the file even if it cannot be shown.
  UpdateTitle();
  if (files_.empty()) {
    ShowFailure("");
    return;
  }
  RawSettings settings = SettingsOf(options_);
  settings.path = files_[index_];
  std::string warning;
  // Has to come before the comparison, because decoded_ is stored from settings that have been
  // through this step.
  ReadAsFrames(settings);
  if (capture_ && SameDecoding(decoded_, settings)) {
    // Another frame of the file fills the plane already held.
    if (settings.frame != decoded_.frame) {
      if (Status read = capture_->ReadFrame(settings, &warning); !read) {
        panel_->ShowError("frames", "--frames: " + read.error().message);
        return ShowFailure(read.error().message);
      }
      ++decodes_;
      // Stored after a successful read, so decoded_ describes what the plane holds; on a failure
      // ShowFailure drops the capture, and the next Load opens the file anew.
      decoded_ = settings;
      warning_->setText(Text(DisplayName(warning)));
    }
    // Runs for a new frame and for a mere change of processing alike; the second needs no file
    // access. The region is kept on this path, and UpdateAnalysis measures it again.
    if (Status processed = capture_->Process(settings, curve_); !processed)
      return ShowFailure(processed.error().message);
  } else {
    capture_.reset();
    // A geometry typed wrong is the width's and the height's fault: both
    // fields are marked, as a value the checks refuse is.
    if (Status fits = CheckPlaneFitsFile(settings); !fits) {
      // ShowFailure comes before ShowError because it clears the mark of an earlier geometry
      // refusal; the other way round it would wipe the mark just set. For the same reason the flag
      // is raised last.
      ShowFailure(fits.error().message);
      panel_->ShowError({"width", "height"}, fits.error().message);
      geometryRefused_ = true;
      return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result<Capture> opened = Capture::Open(settings, curve_, &warning);
    // Restored before the result is tested, so that a failed open does not leave the wait cursor
    // behind.
    QApplication::restoreOverrideCursor();
    // Counts a failed open as well, but not a geometry refused above.
    ++decodes_;
    if (!opened) return ShowFailure(opened.error().message);
    capture_.emplace(std::move(opened.value()));
    decoded_ = settings;
    // The window has a detective of its own.
    if (const std::string hint = GuessHint(settings.path); warning.ends_with(hint))
      warning.replace(warning.size() - hint.size(), hint.size(), " (try the Guess button)");
    // A warning stays as long as the file is shown with these settings.
    warning_->setText(Text(DisplayName(warning)));
    // After a new decoding the same coordinates may lie outside the image or on other photosites,
    // so the old region is not measured again.
    region_.reset();
    statistics_->clear();
  }
  ClearGeometryRefusal();
  message_.clear();
  image_->SetMessage(QString());
  ShowPatternView();
  // Comes before UpdateTitle, which takes the frame count and caption from frames_, and before
  // UpdateAnalysis, which asks it whether a difference is shown.
  frames_->SetShown(decoded_, files_);
  UpdateTitle();
  UpdateAnalysis();
  // A new size fits the view, which renders the frame.
  if (!image_->SetImageSize(capture_->imageWidth(), capture_->imageHeight())) Render();
}

void ViewerWindow::ShowFailure(const std::string& reason) {
  ClearGeometryRefusal();
  // The focus map, region, histograms and statistics go with the capture; left in place, they
  // would stand beside the message of a file they do not describe.
  capture_.reset();
  warning_->clear();
  readout_->clear();
  focus_.reset();
  region_.reset();
  image_->SetFocusMap(nullptr);
  image_->SetRegion(std::nullopt);
  histogram_->SetHistograms(nullptr);
  statistics_->clear();
  // Load passes an empty reason when there are no files; the test then keeps files_[index_] from
  // being read.
  message_ =
      reason.empty() ? std::string() : DisplayName(files_[index_]) + ": " + DisplayName(reason);
  image_->SetImageSize(0, 0);
  image_->SetMessage(Text(message_));
}

// Takes the marks off only if Load set them for the geometry. Without the flag, a successful load
// would also wipe the mark of another field. An edit in the panel lowers the flag, since the marks
// are then the panel's own.
void ViewerWindow::ClearGeometryRefusal() {
  if (geometryRefused_) panel_->ClearErrors();
  geometryRefused_ = false;
}

QString ViewerWindow::message() const {
  return Text(message_);
}

QString ViewerWindow::warningText() const {
  return warning_->text();
}

void ViewerWindow::UpdateTitle() {
  QString title = tr("Mirelva viewer");
  if (!files_.empty())
    title = QStringLiteral("%1 (%2/%3) - %4")
                .arg(Text(DisplayName(QFileInfo(Text(files_[index_])).fileName().toStdString())))
                .arg(index_ + 1)
                .arg(files_.size())
                .arg(title);
  // The caption goes between the file's position and the program's name: "a.raw (1/3) - Mirelva
  // viewer" becomes "a.raw (1/3)", the caption, then "- Mirelva viewer".
  if (capture_ && frames_->frameCount() > 1)
    title.replace(QStringLiteral(") - "), QStringLiteral(") %1 - ").arg(Text(frames_->Caption())));
  setWindowTitle(title);
}

// Needs a capture, which its callers make sure of. It is run after whatever changes the samples,
// their levels or the difference.
void ViewerWindow::UpdateAnalysis() {
  histograms_ = MakeHistograms(capture_->ChannelCounts(), capture_->depthBits());
  std::array<QString, 4> names;
  for (std::size_t t = 0; t < names.size(); ++t)
    names[t] = Text(capture_->HistogramNames()[t]);
  histogram_->SetNames(names);
  histogram_->SetHistograms(&histograms_);
  // With no region drawn, the box is empty unless a difference is shown, whose figures are then
  // those of the whole image.
  if (region_)
    MeasureRegion(*region_);
  else
    statistics_->setPlainText(
        frames_->difference().on
            ? Text(frames_->RegionText(*capture_, capture_->WholeImage(), curve_, false))
            : QString());
  // The map depends on the capture and on the thresholds in options_, so it is computed again with
  // the grid size already chosen.
  SetFocusGrid(focusGrid_);
}

void ViewerWindow::ShowPatternView() {
  // Only a Bayer order has the cells the other views are made of.
  if (capture_->isBayer() || display_.view == ViewKind::kMosaic) return;
  // Unblocked, the new index would run displayChanged and render in the middle of Load, before the
  // image widget has the new size. display_ is therefore set by hand below.
  const QSignalBlocker quiet(viewKind_);
  for (std::size_t i = 0; i < std::size(kViews); ++i)
    if (kViews[i].kind == ViewKind::kMosaic) viewKind_->setCurrentIndex(static_cast<int>(i));
  display_.view = ViewKind::kMosaic;
}

// Leaves the controls as they are; the next change of one of them writes the view, stretch, gamma
// and grid from the controls again.
void ViewerWindow::SetDisplay(const DisplayOptions& display) {
  display_ = display;
  Render();
}

// A size of 0 means no map. The old map is dropped first, so a capture that cannot give its cells
// ends up without one.
void ViewerWindow::SetFocusGrid(int gridSize) {
  focusGrid_ = gridSize;
  focus_.reset();
  if (capture_ && gridSize > 0) {
    Result<const CellImage*> cells = capture_->Cells();
    if (cells)
      focus_ =
          ComputeFocusMap(*cells.value(), gridSize, options_.threshold, options_.autoThreshold);
  }
  // With --threshold auto the number is the capture's; it is shown so that
  // the report can be asked for the same.
  focusBox_->setToolTip(focus_ ? tr("Threshold %1").arg(focus_->threshold) : QString());
  image_->SetFocusMap(focus_ ? &*focus_ : nullptr);
}

void ViewerWindow::Render() {
  const ViewGeometry& view = image_->geometry();
  // Set even without a capture. Below 100% one decimal is shown: a zoom of 0.125 reads 12.5%, a
  // zoom of 2 reads 200%.
  zoom_->setText(QStringLiteral("%1%").arg(view.zoom * 100, 0, 'f', view.zoom < 1 ? 1 : 0));
  if (!capture_) return;
  const Status rendered = frames_->difference().on
                              ? frames_->RenderDifference(*capture_, view, frame_)
                              : renderer_.Render(*capture_, display_, view, frame_);
  if (!rendered) {
    image_->SetMessage(Text(rendered.error().message));
    return;
  }
  // Counts completed drawings; a failed one returns above with its message in the image.
  ++renders_;
  image_->SetMessage(QString());
  image_->SetFrame(&frame_);
}

void ViewerWindow::ShowReadoutAt(double x, double y) {
  const std::optional<Readout> readout = capture_ ? ReadoutAt(*capture_, x, y) : std::nullopt;
  readout_->setText(readout ? Text(FormatReadout(*readout)) : QString());
}

QString ViewerWindow::readoutText() const {
  return readout_->text();
}

void ViewerWindow::CopyReadout() {
  // With no photosite under the cursor, the clipboard keeps what it has.
  if (!readout_->text().isEmpty()) QApplication::clipboard()->setText(readout_->text());
}

// Serves both a newly drawn rectangle and UpdateAnalysis, which passes the region held so that its
// figures follow a new frame or setting.
void ViewerWindow::MeasureRegion(const Region& region) {
  if (!capture_) return;
  Result<RegionReport> report = ReportRegion(*capture_, region, DisplayName(files_[index_]));
  if (!report) {
    // After a failure region_ and the outline stay as they were; only the text changes.
    statistics_->setPlainText(Text(report.error().message));
    return;
  }
  // The region the report returns is the one kept and outlined, not the argument, so that the
  // outline and the figures speak of the same photosites.
  region_ = report.value().region;
  image_->SetRegion(region_);
  statistics_->setPlainText(
      Text(report.value().text + frames_->RegionText(*capture_, *region_, curve_)));
  // The box grows to the table, a pattern's tile positions included, up to
  // a 4x4 tile's; the controls scroll.
  const int lines = std::min(statistics_->document()->blockCount(), kRegionLines);
  // With a line spacing of 15, a frame of 1 and a scroll bar of 16, 24 lines need 360 + 2 + 12 +
  // 16 = 390 pixels; 4 lines need 90 and get the least height of 120.
  statistics_->setMinimumHeight(
      std::max(kRegionBoxHeight, lines * statistics_->fontMetrics().lineSpacing() +
                                     2 * statistics_->frameWidth() + 12 +
                                     statistics_->horizontalScrollBar()->sizeHint().height()));
}

QString ViewerWindow::statisticsText() const {
  return statistics_->toPlainText();
}

namespace {

// The view of a whole capture at one photosite per pixel, drawn a band of
// rows at a time into one frame that every band reuses, so that an export
// holds a band of the view, not the whole of it.
class ViewBands final : public Rgb32Rows {
 public:
  // At least one row per band: with none, Row would have no pixels to point at. The capture is
  // held by reference and must outlive this object.
  ViewBands(Capture& capture, const DisplayOptions& display, std::size_t bandRows)
      : capture_(capture), display_(display), bandRows_(std::max<std::size_t>(bandRows, 1)) {}

  // The pointer holds until a row outside the band is asked for, which overwrites the buffer. With
  // bands of 64, row 0 draws rows 0 to 63 and row 64 draws the next ones; rows asked in order cost
  // one drawing per band.
  const std::uint32_t* Row(std::size_t row) override {
    if (row < top_ || row >= top_ + frame_.height) Draw(row);
    return frame_.pixels.data() + (row - top_) * frame_.width;
  }
  // Row returns a bare pointer and cannot report a failure, so the first one is kept here for the
  // caller to ask after writing.
  const Status& status() const { return status_; }

 private:
  void Draw(std::size_t top) {
    top_ = top;
    // The last band may be shorter: of 100 rows in bands of 64, the second has 36.
    const std::size_t rows = std::min(bandRows_, capture_.imageHeight() - top);
    const ViewGeometry band{capture_.imageWidth(), rows, 1, 0, static_cast<double>(top)};
    if (Status drawn = renderer_.Render(capture_, display_, band, frame_); !drawn && status_) {
      status_ = drawn;
      // The rows still handed over are blank; the export fails with the reason.
      frame_.width = capture_.imageWidth();
      frame_.height = rows;
      frame_.pixels.assign(frame_.width * rows, 0);
    }
  }

  Capture& capture_;
  DisplayOptions display_;
  std::size_t bandRows_;
  Renderer renderer_;
  Frame frame_;
  std::size_t top_ = 0;
  Status status_ = Ok();
};

}  // namespace

// Writes the whole image at one photosite per pixel, whatever part and zoom the window shows.
Status ViewerWindow::ExportPng(const std::string& path, std::size_t bandRows) {
  if (!capture_) return Error{"no capture is shown"};
  // A copy, so that turning the grid off does not change the window.
  DisplayOptions whole = display_;
  whole.grid = false;
  ViewBands bands(*capture_, whole, bandRows);
  const auto width = static_cast<std::uint32_t>(capture_->imageWidth());
  const auto height = static_cast<std::uint32_t>(capture_->imageHeight());
  return WriteOutputFile(path, [&](ByteSink& sink) -> Status {
    if (Status written = WritePngRgb32(sink, width, height, bands); !written) return written;
    // Blank rows are written without an error, so a failed drawing has to be returned here to make
    // the export fail.
    return bands.status();
  });
}

void ViewerWindow::ExportAsked() {
  if (!capture_) return;
  const QString suggested = Text(files_[index_]) + ".png";
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Export the view"), suggested, tr("PNG (*.png)"));
  // The dialog returns an empty path when it is cancelled.
  if (path.isEmpty()) return;
  const Status written = ExportPng(path.toStdString());
  statusBar()->showMessage(
      written ? tr("Exported %1").arg(path) : Text(DisplayName(written.error().message)), 8000);
}

// Needs a file but no capture, so a layout can also be guessed for a file that the present
// settings fail to open.
Result<std::vector<ViewerWindow::GuessChoice>> ViewerWindow::GuessChoices() const {
  if (files_.empty()) return Error{"no file is shown"};
  return GuessChoicesFor(files_[index_], options_);
}

// Applies a guessed layout, then its levels: those are set on the capture, so it has to be loaded
// first.
void ViewerWindow::ApplyGuess(const RunOptions& options, const analysis::Levels& levels) {
  panel_->SetOptions(options);
  ApplyOptions(options);
  if (!capture_) return;
  // White must fit the depth and lie above black, which counts as 0 if missing. At 12 bits a white
  // of 4095 passes and 4096 does not.
  const bool fits = levels.white && *levels.white < (1u << capture_->depthBits()) &&
                    levels.black.value_or(0) < *levels.white;
  if (fits) {
    capture_->SetWhiteLevel(*levels.white);
    capture_->SetDisplayLevels(std::array{levels.black.value_or(0), *levels.white});
    UpdateAnalysis();
    // Ticked without its signal, which would render once more; display_ is set by hand and the
    // Render at the end draws the result.
    const QSignalBlocker quiet(stretch_);
    stretch_->setChecked(true);
    display_.stretch = true;
  } else {
    // If the decoding did not change, the capture is still the same object and would keep the
    // levels of an earlier guess.
    capture_->SetWhiteLevel(0);
    capture_->SetDisplayLevels(std::nullopt);
    UpdateAnalysis();
  }
  stretch_->setToolTip(fits ? tr("Between the black and white levels Guess found") : QString());
  Render();
}

void ViewerWindow::GuessAsked() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Result<std::vector<GuessChoice>> choices = GuessChoices();
  QApplication::restoreOverrideCursor();
  if (!choices) {
    statusBar()->showMessage(Text(DisplayName(choices.error().message)), 8000);
    return;
  }
  QMenu menu(this);
  // Menus do not show tool tips by default, and the tip is what tells why a choice is disabled.
  menu.setToolTipsVisible(true);
  for (const GuessChoice& choice : choices.value()) {
    QAction* action = menu.addAction(Text(choice.label));
    if (!choice.options) {
      action->setEnabled(false);
      action->setToolTip(tr("This layout needs settings the viewer does not hold yet"));
      continue;
    }
    // The options and levels are copied into the lambda, so it does not refer to the list of
    // choices.
    connect(
        action, &QAction::triggered, this,
        [this, options = *choice.options, levels = choice.levels] { ApplyGuess(options, levels); });
  }
  // exec returns once the menu is closed, so the menu can live on the stack.
  menu.exec(guess_->mapToGlobal(QPoint(0, guess_->height())));
}

}  // namespace mirelva::viewer

namespace mirelva::viewer {

// Opens a window without a parent that deletes itself when closed, so the caller keeps nothing.
// Open copies the curve, which need not outlive this call.
void OpenViewer(const std::string& path, const RawSettings& settings, const GammaTable& curve) {
  auto* window = new ViewerWindow;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->Open({path}, OptionsOf(settings), &curve);
  window->show();
}

}  // namespace mirelva::viewer

/*
 * Runs the controls that choose the frame shown and the reference subtracted from it, and supplies
 * the difference image and the region's text. SetShown fills the controls for a file, and the
 * user's changes go out as signals; quiet_ holds those signals back while the code itself sets the
 * fields. Rendering and text both get the reference frame through Reference, which keeps the last
 * plane read, and the temporal figures are likewise kept under a key of what they were measured
 * from.
 */
#include "viewer/frame_controls.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <limits>
#include <string_view>

#include "core/display_name.h"
#include "core/frames.h"
#include "view/temporal_statistics.h"

namespace mirelva::viewer {
namespace {

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

// The reference file list's last entry, which asks for a file by its dialog.
constexpr int kOtherFileRole = Qt::UserRole + 1;

// Everything a frame is read with but the frame: two reads that agree in it
// read frames of one kind.
bool SameSource(const RawSettings& a, const RawSettings& b) {
  // The gains, the offset and the cfa are not compared, so changing them does not make the
  // reference be read again.
  return a.path == b.path && a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.darkPath == b.darkPath && a.flatPath == b.flatPath;
}

std::string BaseName(const std::string& path) {
  return DisplayName(QFileInfo(Text(path)).fileName().toStdString());
}

// Fields that a wheel turning over the controls scrolls past: only once
// one has the focus does the wheel step it, so that scrolling the controls
// never jumps to another frame or opens the file dialog.
template <typename Field>
class WheelOnFocus : public Field {
 public:
  // Strong focus comes by Tab or click but not by the wheel, which would otherwise give the field
  // the focus just by turning over it.
  WheelOnFocus() { this->setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    // An ignored event passes on to the parent widget, which can then scroll.
    if (this->hasFocus())
      Field::wheelEvent(event);
    else
      event->ignore();
  }
};
using NumberField = WheelOnFocus<QSpinBox>;
using ListField = WheelOnFocus<QComboBox>;

}  // namespace

std::uint64_t FileFrames(const RawSettings& settings) {
  struct stat info {};
  // Only a regular file's size tells how many frames it holds; anything else counts as one. The
  // result is never 0, so SetShown can take 1 from it.
  if (stat(settings.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
  return std::max<std::uint64_t>(1, WholeFrames(settings.layout, settings.width, settings.height,
                                                static_cast<std::uint64_t>(info.st_size)));
}

void ReadAsFrames(RawSettings& settings) {
  struct stat info {};
  if (stat(settings.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const auto length = static_cast<std::uint64_t>(info.st_size);
  // The flag is cleared only when the length gives several whole frames without a partial-frame
  // warning; otherwise it stays as the caller set it.
  if (WholeFrames(settings.layout, settings.width, settings.height, length) > 1 &&
      !PartialFrameWarning(settings.layout, settings.width, settings.height, length))
    settings.frameAlone = false;
}

FrameControls::FrameControls(QWidget* parent) : QGroupBox(tr("Frames"), parent) {
  // The widgets below are made without a parent. Adding them to this layout makes them children of
  // the group box, which then deletes them.
  auto* form = new QFormLayout(this);
  caption_ = new QLabel;
  caption_->setObjectName("frameCaption");
  form->addRow(caption_);
  jump_ = new NumberField;
  jump_->setObjectName("frame");
  jump_->setToolTip(tr("The frame shown, from 0; , and . step, Home and End go to the ends"));
  // A number is taken once typed, not at each of its digits.
  jump_->setKeyboardTracking(false);
  form->addRow(tr("Go to frame"), jump_);
  connect(jump_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!quiet_) emit frameChosen(static_cast<qulonglong>(value));
  });

  differenceBox_ = new QCheckBox(tr("Difference"));
  differenceBox_->setObjectName("difference");
  differenceBox_->setToolTip(
      tr("The frame shown minus the reference, as read: blue below zero, red above"));
  form->addRow(differenceBox_);
  referenceFile_ = new ListField;
  referenceFile_->setObjectName("referenceFile");
  form->addRow(tr("Minus, of"), referenceFile_);
  referenceFrame_ = new NumberField;
  referenceFrame_->setObjectName("referenceFrame");
  referenceFrame_->setRange(0, std::numeric_limits<int>::max());
  referenceFrame_->setKeyboardTracking(false);
  form->addRow(tr("Minus frame"), referenceFrame_);
  amplification_ = new NumberField;
  amplification_->setObjectName("amplification");
  amplification_->setRange(1, 4096);
  amplification_->setValue(16);
  amplification_->setPrefix(QStringLiteral("x "));
  amplification_->setKeyboardTracking(false);
  amplification_->setToolTip(tr("The strongest colours are at the full scale divided by this"));
  form->addRow(tr("Amplification"), amplification_);

  const auto changed = [this] {
    if (!quiet_) emit differenceChanged();
  };
  // Connected after the ranges and the starting values are set, so setting those emits nothing.
  connect(differenceBox_, &QCheckBox::toggled, this, changed);
  connect(referenceFrame_, &QSpinBox::valueChanged, this, changed);
  connect(amplification_, &QSpinBox::valueChanged, this, changed);
  // The last entry is a command, not a file: choosing it opens the dialog, and ChooseOtherFile
  // then selects a real entry and emits the change itself. The index is -1 while the list is
  // empty.
  connect(referenceFile_, &QComboBox::currentIndexChanged, this, [this, changed](int index) {
    if (index >= 0 && referenceFile_->itemData(index, kOtherFileRole).toBool())
      ChooseOtherFile();
    else
      changed();
  });
  // Puts the controls in their state for no file: one frame, the jump field disabled and the list
  // holding its fixed entries.
  SetShown({}, {});
}

void FrameControls::SetShown(const RawSettings& settings, const std::vector<std::string>& files) {
  shown_ = settings;
  count_ = settings.path.empty() ? 1 : FileFrames(settings);
  // The old value is put back at the end rather than false, so a call made while the controls are
  // already quiet leaves them quiet.
  const bool wasQuiet = std::exchange(quiet_, true);
  // The range must come before the value, which the spin box would cut to the old range. Five
  // frames give 0 to 4; the top is held to what an int can take.
  jump_->setRange(
      0, static_cast<int>(std::min<std::uint64_t>(count_ - 1, std::numeric_limits<int>::max())));
  jump_->setValue(static_cast<int>(settings.frame));
  jump_->setEnabled(count_ > 1);
  caption_->setText(settings.path.empty() ? tr("No file") : Text(Caption()));

  // The other files of the list, then one picked by its dialog.
  const QString kept = referenceFile_->currentData().toString();
  referenceFile_->clear();
  referenceFile_->addItem(tr("this file"), QString());
  for (const std::string& file : files)
    if (file != settings.path) referenceFile_->addItem(Text(BaseName(file)), Text(file));
  // Added only when the caller's list lacks it, so that it does not appear twice.
  if (!otherFile_.empty() && std::find(files.begin(), files.end(), otherFile_) == files.end())
    referenceFile_->addItem(Text(BaseName(otherFile_)), Text(otherFile_));
  referenceFile_->addItem(tr("Other file..."));
  referenceFile_->setItemData(referenceFile_->count() - 1, true, kOtherFileRole);
  // The selection is found again by path, since indexes shift when the list is rebuilt. A path no
  // longer listed gives -1, which becomes entry 0, "this file".
  referenceFile_->setCurrentIndex(std::max(0, referenceFile_->findData(kept)));
  quiet_ = wasQuiet;
}

std::string FrameControls::Caption() const {
  // Frames count from 0, so the last of five reads "frame 4 of 5".
  return "frame " + std::to_string(shown_.frame) + " of " + std::to_string(count_);
}

FrameControls::Difference FrameControls::difference() const {
  Difference d;
  d.on = differenceBox_->isChecked();
  // Empty for "this file"; Reference and ReferenceName then use the file shown.
  d.file = referenceFile_->currentData().toString().toStdString();
  d.frame = static_cast<std::uint64_t>(referenceFrame_->value());
  d.amplification = amplification_->value();
  return d;
}

void FrameControls::SetDifference(const Difference& difference) {
  const bool wasQuiet = std::exchange(quiet_, true);
  differenceBox_->setChecked(difference.on);
  // Only a file already in the list can be selected, so SetShown has to list it first; one that is
  // not found becomes "this file".
  referenceFile_->setCurrentIndex(std::max(0, referenceFile_->findData(Text(difference.file))));
  referenceFrame_->setValue(static_cast<int>(difference.frame));
  amplification_->setValue(static_cast<int>(difference.amplification));
  quiet_ = wasQuiet;
  // One signal for all four fields, sent once they agree with each other. It goes out even when no
  // value changed.
  emit differenceChanged();
}

void FrameControls::ChooseOtherFile() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Reference file"));
  const bool wasQuiet = std::exchange(quiet_, true);
  // A cancelled dialog falls back to "this file", because the selection is still on the entry that
  // opened it.
  if (path.isEmpty()) {
    referenceFile_->setCurrentIndex(0);
  } else {
    otherFile_ = path.toStdString();
    int at = referenceFile_->findData(path);
    // The new entry takes the index of "Other file...", which moves down and stays last: in a list
    // of three it goes in at 2.
    if (at < 0) {
      at = referenceFile_->count() - 1;
      referenceFile_->insertItem(at, Text(BaseName(otherFile_)), path);
    }
    referenceFile_->setCurrentIndex(at);
  }
  quiet_ = wasQuiet;
  emit differenceChanged();
}

std::string FrameControls::ReferenceName() const {
  const Difference d = difference();
  std::string name =
      "frame " + std::to_string(shown_.frame) + " minus frame " + std::to_string(d.frame);
  if (!d.file.empty()) name += " of " + BaseName(d.file);
  return name;
}

// The pointer leads into reference_ and holds only until a later call reads another frame. A
// failed read is not remembered, so the next call tries again.
Result<const SamplePlane*> FrameControls::Reference(const Capture& capture) {
  const Difference d = difference();
  // The reference is read as the shown frame is, apart from its file and frame number, and with
  // the capture's own correction, so that both sides of the subtraction are treated alike.
  RawSettings read = shown_;
  if (!d.file.empty()) read.path = d.file;
  read.frame = d.frame;
  read.frameAlone = false;
  read.correction = capture.correction();
  if (!reference_ || !SameSource(read, referenceRead_) || read.frame != referenceRead_.frame) {
    // Dropped before the read, so that a failure cannot leave the old plane to be taken for the
    // new one, and the two are not held in memory together.
    reference_.reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string warning;
    Result<SamplePlane> plane = ReadSamplePlane(read, &warning);
    // Restored before the error is looked at; Qt stacks override cursors, and returning early
    // would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    if (!plane) return Error{BaseName(read.path) + ": " + DisplayName(plane.error().message)};
    reference_ = std::move(plane.value());
    referenceRead_ = read;
  }
  const auto shown = capture.plane();
  // Checked for a kept plane too, since the capture may be another one at each call.
  if (reference_->planeWidth != shown.width || reference_->planeHeight != shown.height)
    return Error{"the reference frame is not of the geometry shown"};
  return &*reference_;
}

Status FrameControls::RenderDifference(const Capture& capture, const ViewGeometry& view,
                                       Frame& frame) {
  Result<const SamplePlane*> reference = Reference(capture);
  if (!reference) return reference.error();
  // The namespace is spelled out because the member of the same name hides the free function.
  return mirelva::RenderDifference(capture.plane(), reference.value()->View(),
                                   capture.storedWidth(), capture.imageHeight(),
                                   DifferenceColours(difference().amplification), view, frame);
}

std::string FrameControls::RegionText(const Capture& capture, const Region& region,
                                      const GammaTable& curve, bool temporal) {
  std::string text;
  if (difference().on) {
    Result<const SamplePlane*> reference = Reference(capture);
    Result<DifferenceStatistics> stats =
        reference
            ? MeasureDifference(capture.plane(), reference.value()->View(), capture.storedWidth(),
                                capture.imageHeight(), capture.order(), region, capture.depthBits())
            : Result<DifferenceStatistics>(reference.error());
    // A reference that cannot be read, or a difference that cannot be measured, becomes a line of
    // the text, and the temporal part still follows.
    text += "\n" + (stats ? FormatDifferenceText(ReferenceName(), stats.value())
                          : "Difference: " + stats.error().message + "\n");
  }
  if (!temporal || count_ < 2) return text;
  // Every frame of the file is read for the region: measured once for a
  // region and its settings, not again at each step from frame to frame.
  const RawSettings& s = shown_;
  // Unlike SameSource, the key takes in the gains, offset and curve, because these figures are of
  // processed samples. The frame number stays out. The separators keep neighbouring numbers apart:
  // 1,23 and 12,3 would otherwise both read 123. The curve's table enters as a hash of its bytes.
  const std::string key =
      s.path + '\n' + std::to_string(s.width) + 'x' + std::to_string(s.height) + ' ' +
      std::to_string(s.layout.depth) + ' ' + std::to_string(static_cast<int>(s.layout.packing)) +
      ' ' + std::to_string(s.layout.msb) + ' ' + std::to_string(static_cast<int>(s.layout.endian)) +
      ' ' + std::to_string(s.layout.header) + ' ' + std::to_string(s.layout.stride) + ' ' +
      std::to_string(s.layout.frameGap) + ' ' + std::to_string(static_cast<int>(s.cfa)) + ' ' +
      std::to_string(s.gainR) + ',' + std::to_string(s.gainG) + ',' + std::to_string(s.gainB) +
      ' ' + std::to_string(s.obOffset) + '\n' + s.darkPath + '\n' + s.flatPath + '\n' +
      std::to_string(region.x) + ',' + std::to_string(region.y) + ',' +
      std::to_string(region.width) + ',' + std::to_string(region.height) + ' ' +
      std::to_string(std::hash<std::string_view>{}(std::string_view(
          reinterpret_cast<const char*>(curve.entries.data()), sizeof curve.entries)));
  if (key != temporalKey_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RawSettings every = s;
    every.correction = capture.correction();
    // The range covers the whole file, so the frame set in `every` does not matter. No black level
    // is given, so the means keep theirs, and the null pointer drops the frames' warnings.
    Result<TemporalStatistics> measured = MeasureTemporal(
        every, FrameRange{0, count_}, curve, region, StatisticsUnits{.inputDepth = true}, nullptr);
    QApplication::restoreOverrideCursor();
    temporalText_ = "Temporal noise over every frame:\n" +
                    (measured ? FormatTemporalText(BaseName(s.path), measured.value())
                              : DisplayName(measured.error().message) + "\n");
    // The key is stored after a failure too, so the error text is shown again without another pass
    // over the file until something in the key changes.
    temporalKey_ = key;
  }
  return text + "\n" + temporalText_;
}

}  // namespace mirelva::viewer

// The frames of the file shown and the difference view: which frame is
// shown and how many the file holds, a field to jump to one, and the
// difference of the frame shown and a reference frame of this file or of
// another one, with its amplification. The controls hold the reference
// frame once read and hand the image code what it draws and measures; they
// compute nothing from the samples themselves.
#pragma once

#include <QGroupBox>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/gamma_table.h"
#include "core/raw_reader.h"
#include "core/region.h"
#include "core/result.h"
#include "core/settings.h"
#include "view/capture.h"
#include "view/difference.h"
#include "view/render.h"
#include "view/view_geometry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace mirelva::viewer {

// The whole frames the file of `settings` holds; 1 for a file that holds
// less than one, which is read as it is.
std::uint64_t FileFrames(const RawSettings& settings);

// A file of whole frames to its end is shown as frames: its length is its
// frames', not the sign of a wrong layout that the long file's warning
// gives, so `settings.frameAlone` is cleared for it. A file that ends in
// part of a frame keeps that warning, which points to the Guess button: its
// settings are as likely wrong as its last frame cut short.
void ReadAsFrames(RawSettings& settings);

class FrameControls : public QGroupBox {
  Q_OBJECT

 public:
  explicit FrameControls(QWidget* parent = nullptr);

  // The file shown, `settings` as its frame was read, among `files`.
  void SetShown(const RawSettings& settings, const std::vector<std::string>& files);
  std::uint64_t frame() const { return shown_.frame; }
  std::uint64_t frameCount() const { return count_; }
  // "frame 3 of 10", for the title.
  std::string Caption() const;

  // The difference view, on or off; the reference is this file's frame
  // `frame` when `file` is empty.
  struct Difference {
    bool on = false;
    std::string file;
    std::uint64_t frame = 0;
    double amplification = 16;
  };
  Difference difference() const;
  void SetDifference(const Difference& difference);

  // The frame shown minus the reference, drawn for `view`; an error when
  // the reference cannot be read.
  Status RenderDifference(const Capture& capture, const ViewGeometry& view, Frame& frame);
  // The lines the region panel adds for `region` of the capture: the
  // difference's statistics while it is shown, and, when `temporal` asks
  // for it, the temporal noise of the region over every frame of a file of
  // several.
  std::string RegionText(const Capture& capture, const Region& region, const GammaTable& curve,
                         bool temporal = true);

  QSpinBox* frameField() const { return jump_; }
  QCheckBox* differenceBox() const { return differenceBox_; }
  QComboBox* referenceFileBox() const { return referenceFile_; }
  QSpinBox* referenceFrameField() const { return referenceFrame_; }
  QSpinBox* amplificationField() const { return amplification_; }

 signals:
  // A frame was asked for in the jump field.
  void frameChosen(qulonglong frame);
  // The difference view was turned on or off or its reference or
  // amplification changed.
  void differenceChanged();

 private:
  Result<const SamplePlane*> Reference(const Capture& capture);
  std::string ReferenceName() const;
  void ChooseOtherFile();

  RawSettings shown_;
  std::uint64_t count_ = 1;
  bool quiet_ = false;
  std::string otherFile_;  // a file picked by its dialog rather than from the list
  // The reference frame once read, and the settings it was read with.
  std::optional<SamplePlane> reference_;
  RawSettings referenceRead_;
  // The temporal noise of the last region measured, and what it was of.
  std::string temporalText_;
  std::string temporalKey_;

  QLabel* caption_ = nullptr;
  QSpinBox* jump_ = nullptr;
  QCheckBox* differenceBox_ = nullptr;
  QComboBox* referenceFile_ = nullptr;
  QSpinBox* referenceFrame_ = nullptr;
  QSpinBox* amplification_ = nullptr;
};

}  // namespace mirelva::viewer

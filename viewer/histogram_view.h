// The histograms of the four channels, one curve each, over the linear or
// the logarithmic bins the image code counted.
#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "view/statistics.h"

namespace mirelva::viewer {

class HistogramView : public QWidget {
  Q_OBJECT

 public:
  explicit HistogramView(QWidget* parent = nullptr);

  // None: nothing to show. The histograms must outlive their use.
  void SetHistograms(const std::array<ChannelHistogram, 4>* histograms) {
    histograms_ = histograms;
    update();
  }
  // What each of the four histograms counts ("R", "Gr", "I"); an empty name
  // hides its curve.
  void SetNames(const std::array<QString, 4>& names) {
    names_ = names;
    update();
  }
  void SetLogBins(bool log) {
    log_ = log;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const std::array<ChannelHistogram, 4>* histograms_ = nullptr;
  bool log_ = false;
  std::array<QString, 4> names_ = {"R", "Gr", "Gb", "B"};
};

}  // namespace mirelva::viewer

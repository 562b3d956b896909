/*
 * Groups images given as plain lists of files into series by kind, exposure time and photon count.
 * SeriesOfFiles lists the dark files and then the bright ones, cuts the single list of times where
 * the dark ones end, and has PerImage spread each part to one value per image. Each image then
 * joins the series that matches it or starts a new one. The first step that fails returns its
 * error, and no series come back.
 */
#include "analysis/emva_files.h"

#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>

namespace mirelva::emva {
namespace {

// "10 ms", "250 us", "1.5 s": a time as a person reads it.
std::string TimeText(double ns) {
  // Ordered from the largest unit down, as the first one that is not above the time is taken:
  // 2.5e6 ns gives "2.5 ms". Times below 1 ns, 0 included, fall through to ns.
  const struct {
    double scale;
    const char* unit;
  } units[] = {{1e9, "s"}, {1e6, "ms"}, {1e3, "us"}, {1, "ns"}};
  for (const auto& u : units)
    if (ns >= u.scale || u.scale == 1) {
      char text[32];
      // Six significant digits are kept, so 1234567 ns reads "1.23457 ms" and two series with
      // nearly equal times can carry the same name.
      std::snprintf(text, sizeof text, "%.6g %s", ns / u.scale, u.unit);
      return text;
    }
  return {};
}

// Each image's value from `values` given per file or per image of `images`
// (whose `file` counts the files), or why there are neither as many.
Result<std::vector<double>> PerImage(const std::vector<double>& values,
                                     const std::vector<ImageRef>& images, std::size_t files,
                                     const char* option, const char* which) {
  std::vector<double> each;
  if (values.size() == images.size()) return values;
  if (values.size() == files) {
    // Frames of one file share its value: two files of three frames with values 10 and 20 give 10,
    // 10, 10, 20, 20, 20. The index is in range because ListImages numbers `file` by place in the
    // list of paths.
    for (const ImageRef& image : images)
      each.push_back(values[image.file]);
    return each;
  }
  return Error{std::string("--") + option + ": " + std::to_string(values.size()) + " values for " +
               std::to_string(files) + " " + which + " files holding " +
               std::to_string(images.size()) + " images: give one per file or one per image" +
               (std::string(option) == "exposure" ? ", the dark ones first" : "")};
}

}  // namespace

Result<std::vector<ListedSeries>> SeriesOfFiles(const ImageFiles& files, const ImageReading& how,
                                                std::vector<std::string>* warnings) {
  if (files.dark.empty()) return Error{"no dark images (--dark)"};
  if (files.bright.empty()) return Error{"no bright images (--bright)"};
  Result<std::vector<ImageRef>> dark = ListImages(files.dark, how, "the dark images", warnings);
  if (!dark) return dark.error();
  Result<std::vector<ImageRef>> bright =
      ListImages(files.bright, how, "the bright images", warnings);
  if (!bright) return bright.error();

  // The times of the darks and the brights, each per file or per image:
  // the two kinds are told apart by where the dark ones end.
  const std::size_t perFile = files.dark.size() + files.bright.size();
  const std::size_t perImage = dark.value().size() + bright.value().size();
  const std::vector<double>& t = files.exposureNs;
  std::vector<double> darkTimes, brightTimes;
  // `darks` must not exceed t.size(). Both calls keep to that, since the dark count is one term of
  // the sum t.size() was just found equal to.
  const auto split = [&](std::size_t darks) {
    return std::pair{std::vector<double>(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(darks)),
                     std::vector<double>(t.begin() + static_cast<std::ptrdiff_t>(darks), t.end())};
  };
  // The list is per image or per file as a whole. Two dark files and one bright, of 4, 4 and 8
  // frames, take 16 times, cut after 8, or 3 times, cut after 2. Two dark times with eight bright
  // ones make 10 and are refused.
  if (t.size() == perImage) {
    std::tie(darkTimes, brightTimes) = split(dark.value().size());
  } else if (t.size() == perFile) {
    std::tie(darkTimes, brightTimes) = split(files.dark.size());
  } else {
    return Error{"--exposure: " + std::to_string(t.size()) + " times for " +
                 std::to_string(perFile) + " files holding " + std::to_string(perImage) +
                 " images: give one per file or one per image, the dark ones first"};
  }
  Result<std::vector<double>> darkEach =
      PerImage(darkTimes, dark.value(), files.dark.size(), "exposure", "dark");
  Result<std::vector<double>> brightEach =
      PerImage(brightTimes, bright.value(), files.bright.size(), "exposure", "bright");
  if (!darkEach) return darkEach.error();
  if (!brightEach) return brightEach.error();
  // Starts with no count for any image. When none were given it stays so, and bright images are
  // then grouped by exposure time alone.
  std::vector<std::optional<double>> photons(bright.value().size());
  if (!files.photons.empty()) {
    Result<std::vector<double>> each =
        PerImage(files.photons, bright.value(), files.bright.size(), "photons", "bright");
    if (!each) return each.error();
    for (std::size_t i = 0; i < photons.size(); ++i)
      photons[i] = each.value()[i];
  }

  std::vector<ListedSeries> series;
  const auto add = [&series](bool bright, double exposure, std::optional<double> photons,
                             const ImageRef& image) {
    // Times and counts must be exactly equal, and two absent counts are equal too. Images of a
    // series need not be neighbours: dark times 10, 20, 10 make two series, the first with images
    // 0 and 2.
    for (ListedSeries& s : series)
      if (s.bright == bright && s.exposureNs == exposure && s.photons == photons) {
        s.images.push_back(image);
        return;
      }
    std::string name =
        std::string(bright ? "the bright" : "the dark") + " images of " + TimeText(exposure);
    if (photons) {
      char count[32];
      std::snprintf(count, sizeof count, "%.6g", *photons);
      name += std::string(" and ") + count + " photons";
    }
    series.push_back({bright, exposure, photons, {image}, std::move(name)});
  };
  // The dark images go in first, so every dark series comes before the bright ones in the result.
  for (std::size_t i = 0; i < dark.value().size(); ++i)
    add(false, darkEach.value()[i], std::nullopt, dark.value()[i]);
  for (std::size_t i = 0; i < bright.value().size(); ++i)
    add(true, brightEach.value()[i], photons[i], bright.value()[i]);
  return series;
}

}  // namespace mirelva::emva

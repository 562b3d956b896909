// The one table of sample depths and Bayer orders. Readers, writers, the
// command line and the dialog all take names and bit layouts from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mirelva {

// Codes of the input depths; 2 does not occur and 99 means none is chosen.
enum class InputDepth : std::uint16_t { k8 = 0, k12 = 1, k16 = 3, k10 = 4, kNone = 99 };

// Codes of the Bayer orders, numbered as the command line accepts them; 99
// means none is chosen, and kTile a pattern other than a 2x2 Bayer order,
// held beside the code (core/pattern.h).
enum class CfaPattern : std::uint16_t {
  kRggb = 1,
  kGrbg = 2,
  kGbrg = 3,
  kBggr = 4,
  kTile = 98,
  kNone = 99
};

struct DepthFormat {
  InputDepth code;
  unsigned bits;  // bits per stored sample
  std::string_view label;
};

// In the order in which the dialog tests its radios.
inline constexpr std::array<DepthFormat, 4> kInputDepths = {{
    {InputDepth::k8, 8, "8 bits"},
    {InputDepth::k12, 12, "12 bits"},
    {InputDepth::k16, 16, "16 bits"},
    {InputDepth::k10, 10, "10 bits"},
}};

constexpr const DepthFormat* FindInputDepth(InputDepth code) {
  for (const DepthFormat& format : kInputDepths)
    if (format.code == code) return &format;
  return nullptr;
}

// Bits per sample of a depth code; 0 for none or an unknown code.
constexpr unsigned BitsOf(InputDepth code) {
  const DepthFormat* format = FindInputDepth(code);
  return format ? format->bits : 0;
}

enum Channel : std::uint8_t { kR = 0, kGr = 1, kGb = 2, kB = 3 };

struct CfaOrder {
  CfaPattern code;
  std::string_view name;  // lower-case order of the top-left 2x2 block
  std::string_view label;
  // Channel at top-left, top-right, bottom-left, bottom-right of each block.
  // The green on the row that holds R is always Gr.
  std::array<Channel, 4> at;
};

// In the order in which the dialog tests its radios.
inline constexpr std::array<CfaOrder, 4> kCfaOrders = {{
    {CfaPattern::kRggb, "rggb", "CFA1", {kR, kGr, kGb, kB}},
    {CfaPattern::kGrbg, "grbg", "CFA2", {kGr, kR, kB, kGb}},
    {CfaPattern::kGbrg, "gbrg", "CFA3", {kGb, kB, kR, kGr}},
    {CfaPattern::kBggr, "bggr", "CFA4", {kB, kGb, kGr, kR}},
}};

constexpr const CfaOrder* FindCfaOrder(CfaPattern code) {
  for (const CfaOrder& order : kCfaOrders)
    if (order.code == code) return &order;
  return nullptr;
}

struct OutputDepthFormat {
  unsigned bits;
  std::string_view label;
  std::string_view suffix;  // ends the re-encoded file name
};

// In the order in which the dialog tests its "Out RAW" radios.
inline constexpr std::array<OutputDepthFormat, 3> kOutputDepths = {{
    {8, "8 bits", "_8Bits.raw"},
    {12, "12 bits", "_12Bits.raw"},
    {16, "16 bits", "_16Bits.raw"},
}};

// The file formats the image outputs can be written in.
enum class ImageFormat : std::uint8_t { kBmp, kPng, kTiff };

struct ImageFormatName {
  ImageFormat code;
  std::string_view name;
  std::string_view extension;
};

inline constexpr std::array<ImageFormatName, 3> kImageFormats = {{
    {ImageFormat::kBmp, "bmp", ".bmp"},
    {ImageFormat::kPng, "png", ".png"},
    {ImageFormat::kTiff, "tiff", ".tiff"},
}};

constexpr const ImageFormatName& FormatName(ImageFormat code) {
  for (const ImageFormatName& format : kImageFormats)
    if (format.code == code) return format;
  return kImageFormats[0];
}

// How a colour image gets the colours a photosite did not record (see
// output/demosaic.h).
enum class Demosaic : std::uint8_t { kCells, kBilinear, kMhc, kBinned };

struct DemosaicName {
  Demosaic code;
  std::string_view name;
};

inline constexpr std::array<DemosaicName, 4> kDemosaics = {{
    {Demosaic::kCells, "cells"},
    {Demosaic::kBilinear, "bilinear"},
    {Demosaic::kMhc, "mhc"},
    {Demosaic::kBinned, "binned"},
}};

}  // namespace mirelva

// The tool's resources: the dialog templates, the string table, the
// application icon and the Bayer-order pictures.
#pragma once

#include <QIcon>
#include <string>
#include <string_view>

#include "platform/dialog_template.h"

namespace mirelva::res {

inline constexpr int kAboutBoxId = 100;
inline constexpr int kMainDialogId = 102;
inline constexpr int kAboutMenuStringId = 101;
inline constexpr int kLayoutMenuStringId = 103;

// Resource paths of the images, as the templates name them.
inline constexpr std::string_view kAppIconFolder = ":/icon/128";
inline constexpr std::string_view kCfaPictures[] = {":/bitmap/129.png", ":/bitmap/130.png",
                                                    ":/bitmap/131.png", ":/bitmap/132.png"};

extern const platform::DialogTemplate kAboutBox;    // 100
extern const platform::DialogTemplate kMainDialog;  // 102

// The string with resource ID `id`; empty when there is none.
std::string LoadString(int id);

// Icon 128 in all its sizes.
QIcon AppIcon();
}  // namespace mirelva::res

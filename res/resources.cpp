/*
 * Holds the fixed templates of the About box and the main dialog as constant tables, and serves
 * the menu strings and the application icon. The tables name their pictures by resource path, and
 * those paths resolve only once the images are registered, which an initialiser in this file does
 * at program start. Positions and sizes are written out by hand, so moving one control moves
 * nothing else.
 */
#include "res/resources.h"

#include "platform/paint.h"
#include "ui/control_ids.h"

// The compiled-in images live in a library; registering them here, from the
// file that every user of the resources links, keeps the linker from
// dropping them.
static void RegisterImages() {
  // Qt's macro declares a function of the global namespace and can't be used inside another, so
  // its caller stands outside mirelva::res.
  Q_INIT_RESOURCE(mirelva);
}

namespace mirelva::res {
namespace {

// The comma expression exists for its call; the value is just something to initialise.
// Initialisers of other files may run earlier, so none of them may count on the images.
const bool imagesRegistered = (RegisterImages(), true);

using platform::ControlKind;
using platform::ControlTemplate;
using platform::kGroup;
using platform::kHidden;
using platform::kIdOk;
using platform::kNoId;
using platform::kNoPrefix;
using platform::kTabStop;

// Each row gives kind, ID, text, x, y, width, height and flags; an icon or picture has its
// resource path in place of the text. MIRELVA_SHORT_VERSION must be a string literal, since it is
// joined to the one before it.
constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::kIcon, kNoId, kAppIconFolder, 11, 17, 20, 20},
    {ControlKind::kStaticText, kNoId, "Mirelva Version " MIRELVA_SHORT_VERSION, 40, 10, 119, 8,
     kNoPrefix | kGroup},
    {ControlKind::kStaticText, kNoId, "Bayer raw converter", 40, 25, 119, 8, kGroup},
    {ControlKind::kDefPushButton, kIdOk, "確定", 178, 7, 50, 14, kGroup | kTabStop},
};

// Row order matters apart from position: kGroup stands on the first radio button of each set, and
// the buttons after it belong to that set, so a new one goes behind its siblings. "10 bits" comes
// before "12 bits" here though it is drawn below it. Each CFA picture sits just right of its
// button, as kCfaPictures[0] at x 136 beside CFA1 at x 125. Hidden controls keep their IDs, but
// some, such as kCurrentPath, lie within the file list's area and would need another place if
// shown.
constexpr ControlTemplate kMainControls[] = {
    {ControlKind::kGroupBox, kNoId, "In RAW", 5, 92, 51, 94},
    {ControlKind::kRadioButton, control::kIn8Bits, "8 bits", 12, 104, 36, 16, kGroup},
    {ControlKind::kRadioButton, control::kIn16Bits, "16 bits", 12, 120, 32, 16},
    {ControlKind::kRadioButton, control::kIn10Bits, "10 bits", 12, 155, 33, 16},
    {ControlKind::kRadioButton, control::kIn12Bits, "12 bits", 12, 136, 33, 16},
    {ControlKind::kEdit, control::kCurrentPath, "", 51, 45, 25, 13, kTabStop | kHidden},
    {ControlKind::kPushButton, control::kAdd, "Add", 116, 5, 37, 13, kTabStop},
    {ControlKind::kEdit, control::kWidth, "", 141, 25, 42, 12, kTabStop},
    {ControlKind::kEdit, control::kHeight, "", 141, 42, 41, 12, kTabStop},
    {ControlKind::kStaticText, kNoId, "Width", 116, 26, 25, 12, kGroup},
    {ControlKind::kStaticText, kNoId, "Height", 116, 45, 22, 8, kGroup},
    {ControlKind::kGroupBox, kNoId, "CFA", 116, 86, 78, 67},
    {ControlKind::kPicture, kNoId, kCfaPictures[0], 136, 100, 15, 17},
    {ControlKind::kPicture, kNoId, kCfaPictures[1], 170, 100, 15, 17},
    {ControlKind::kPicture, kNoId, kCfaPictures[2], 136, 127, 15, 17},
    {ControlKind::kPicture, kNoId, kCfaPictures[3], 170, 127, 15, 17},
    {ControlKind::kRadioButton, control::kCfa1, "CFA1", 125, 103, 8, 11, kGroup},
    {ControlKind::kRadioButton, control::kCfa2, "CFA2", 160, 103, 9, 11},
    {ControlKind::kRadioButton, control::kCfa3, "CFA3", 125, 131, 9, 11},
    {ControlKind::kRadioButton, control::kCfa4, "CFA4", 160, 131, 9, 11},
    {ControlKind::kGroupBox, kNoId, "Color Gain (R, G, B)", 116, 156, 78, 32},
    {ControlKind::kEdit, control::kGainR, "", 125, 170, 16, 12, kTabStop},
    {ControlKind::kEdit, control::kGainG, "", 147, 170, 16, 12, kTabStop},
    {ControlKind::kEdit, control::kGainB, "", 169, 170, 16, 12, kTabStop},
    {ControlKind::kGroupBox, kNoId, "Gamma", 5, 187, 92, 33},
    {ControlKind::kPushButton, control::kLoadCurve, "Load", 11, 199, 36, 13, kTabStop},
    {ControlKind::kPushButton, control::kRawToBmp, "RAW --> BMP", 99, 190, 47, 14, kTabStop},
    {ControlKind::kPushButton, control::kSplitRaw, "Splite RAW", 147, 206, 47, 14, kTabStop},
    {ControlKind::kPushButton, control::kRawToRaw, "RAW --> RAW", 147, 190, 47, 14, kTabStop},
    {ControlKind::kGroupBox, kNoId, "Out RAW", 62, 92, 50, 94},
    {ControlKind::kRadioButton, control::kOut8Bits, "8 bits", 71, 104, 36, 16, kGroup},
    {ControlKind::kRadioButton, control::kOut16Bits, "16 bits", 71, 120, 33, 16},
    {ControlKind::kRadioButton, control::kOut12Bits, "12 bits", 71, 136, 34, 16},
    {ControlKind::kListView, control::kFileList, "", 5, 5, 107, 80, kTabStop},
    {ControlKind::kPushButton, control::kRemoveAll, "Remove All", 157, 5, 37, 13, kTabStop},
    {ControlKind::kPushButton, control::kResetCurve, "Reset", 53, 199, 36, 13, kTabStop},
    {ControlKind::kPushButton, control::kVaAnalysis, "VA Analysis", 99, 206, 47, 14,
     kTabStop | kHidden},
    {ControlKind::kStaticText, kNoId, "OB(16Bits)", 22, 31, 35, 10, kGroup | kHidden},
    {ControlKind::kEdit, control::kObOffset, "", 62, 31, 23, 13, kTabStop | kHidden},
    {ControlKind::kCheckBox, control::kRawPack, "Raw Pack", 116, 64, 45, 9, kTabStop | kHidden},
};

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it constexpr
// would keep the name local to this file. The button ends at 178 + 50 = 228, seven units from the
// right edge.
constexpr platform::DialogTemplate kAboutBox = {
    kAboutBoxId,
    "關於 Mirelva",
    "新細明體",
    9,
    235,
    55,
    platform::kCaption | platform::kSysMenu | platform::kModalFrame,
    kAboutControls};

// Sizes are in dialog units, which follow the font, so another face or point size rescales the
// whole dialog. The right column ends at 194 of 199.
constexpr platform::DialogTemplate kMainDialog = {kMainDialogId,
                                                  "Open Raw File",
                                                  "Verdana",
                                                  9,
                                                  199,
                                                  226,
                                                  platform::kCaption | platform::kSysMenu |
                                                      platform::kMinimizeBox |
                                                      platform::kModalFrame | platform::kAppWindow,
                                                  kMainControls};

// Strings share a number range with the dialogs, so a dialog's ID such as 102 finds nothing here.
// An & marks the letter after it as the menu shortcut.
std::string LoadString(int id) {
  if (id == kAboutMenuStringId) return "關於 Mirelva(&A)...";
  if (id == kLayoutMenuStringId) return "&Layout...";
  return {};
}

QIcon AppIcon() {
  // The path names a folder of images, not a single file, and is the same one the About box shows.
  return platform::LoadIconFolder(kAppIconFolder);
}

}  // namespace mirelva::res

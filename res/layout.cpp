/*
 * Turns rows of the options table into a dialog template at run time. The constructor of
 * LayoutTemplate looks up the rows and gathers their choices, then walks a y coordinate down the
 * dialog to place the controls, and last fills in the template that refers to them. LayoutDialog
 * keeps the one instance, which owns the storage behind the template it hands out.
 */
#include "res/layout.h"

#include <cassert>
#include <vector>

#include "core/options.h"

namespace mirelva::res {
namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::kGroup;
using platform::kNoId;
using platform::kTabStop;

// Dialog units: a column of labels, a column of fields, a line per option.
constexpr int kMargin = 7;
constexpr int kLabelWidth = 62;
constexpr int kFieldX = kMargin + kLabelWidth + 4;
constexpr int kFieldWidth = 80;
constexpr int kLineHeight = 17;
constexpr int kFieldHeight = 12;
// 73 + 80 + 7 = 160, so a field ends one margin short of the right edge.
constexpr int kWidth = kFieldX + kFieldWidth + kMargin;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

struct LayoutTemplate {
  LayoutTemplate() {
    const std::span<const OptionRow> table = OptionTable();
    // Every list of choices is complete before a control points into it.
    std::vector<const OptionRow*> rows;
    for (std::string_view name : kLayoutOptions) {
      const OptionRow* row = FindOption(table, name);
      assert(row && !row->label.empty() && row->get && "a layout option the dialog can show");
      rows.push_back(row);
      // A row without choices gets an empty list too, which keeps choices[i] in step with rows[i].
      std::vector<std::string_view>& shown = choices.emplace_back();
      for (const OptionChoice& choice : row->choices)
        if (choice.shown) shown.push_back(choice.spelling);
    }

    int y = kMargin;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const OptionRow& row = *rows[i];
      const ControlId id = LayoutFieldId(i);
      switch (row.kind) {
        case OptionKind::kFlag:
          // A box says what it turns on; it needs no label of its own.
          controls.push_back({ControlKind::kCheckBox, id, row.label, kMargin, y,
                              kWidth - 2 * kMargin, kFieldHeight, kGroup | kTabStop});
          break;
        case OptionKind::kChoice:
          // Two units lower and two shorter than the field, so both end at y + 12.
          controls.push_back({ControlKind::kStaticText, kNoId, row.label, kMargin, y + 2,
                              kLabelWidth, kFieldHeight - 2, kGroup});
          controls.push_back({ControlKind::kComboBox, id, "", kFieldX, y, kFieldWidth, 60,
                              kGroup | kTabStop, choices[i]});
          break;
        // Any other kind is typed in as text.
        default:
          controls.push_back({ControlKind::kStaticText, kNoId, row.label, kMargin, y + 2,
                              kLabelWidth, kFieldHeight - 2, kGroup});
          controls.push_back(
              {ControlKind::kEdit, id, "", kFieldX, y, kFieldWidth, kFieldHeight, kTabStop});
          break;
      }
      // The pitch is the same for every kind, even for a combo box 60 units high.
      y += kLineHeight;
    }
    // With five options y is now 7 + 5 * 17 + 4 = 96, and the dialog becomes 96 + 14 + 7 = 117
    // high.
    y += 4;
    controls.push_back({ControlKind::kDefPushButton, platform::kIdOk, "OK",
                        kWidth - kMargin - 2 * kButtonWidth - 4, y, kButtonWidth, kButtonHeight,
                        kGroup | kTabStop});
    controls.push_back({ControlKind::kPushButton, platform::kIdCancel, "Cancel",
                        kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight, kTabStop});
    // Comes last, because the template views the vector and a later push_back could move its
    // elements.
    dialog = {kLayoutDialogId,
              "Layout",
              "Verdana",
              9,
              kWidth,
              y + kButtonHeight + kMargin,
              platform::kCaption | platform::kSysMenu | platform::kModalFrame,
              controls};
  }

  std::vector<std::vector<std::string_view>> choices;  // per option, the spellings offered
  std::vector<ControlTemplate> controls;
  platform::DialogTemplate dialog{};
};

}  // namespace

const platform::DialogTemplate& LayoutDialog() {
  // Built in place and never copied, so the views inside stay valid until the program exits.
  static const LayoutTemplate built;
  return built.dialog;
}

}  // namespace mirelva::res

/*
 * Moves values between a dialog's controls and the caller's variables, in the direction
 * saveAndValidate_ gives: out of the controls when it is true, into them otherwise. The first
 * entry that does not parse sets failed_, and every later binding then returns at once. So the
 * user sees one message, and variables bound after the bad entry keep their old values, while
 * those bound before it have already changed.
 */
#include "platform/data_exchange.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <cassert>
#include <limits>

#include "core/number_text.h"
#include "platform/dialog.h"
#include "platform/list_view.h"
#include "platform/message_box.h"

namespace mirelva::platform {

std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  const std::optional<std::uint64_t> digits =
      ReadDigits(text, i, std::numeric_limits<std::uint32_t>::max());
  while (i < text.size() && isBlank(text[i]))
    ++i;
  // The whole text must be used up, so "12 px" is refused and not read as 12.
  if (!digits || i != text.size()) return std::nullopt;
  return static_cast<std::uint32_t>(*digits);
}

void DataExchange::Control(ControlId id, ListView& view) {
  if (failed_) return;
  auto* widget = dialog_.ItemAs<QTreeWidget>(id);
  assert(widget && "a list binding names a list control");
  view.Bind(widget);
}

void DataExchange::Text(ControlId id, std::string& value) {
  if (failed_) return;
  if (saveAndValidate_) {
    value = dialog_.ItemText(id);
  } else {
    dialog_.SetItemText(id, value);
  }
}

void DataExchange::Unsigned(ControlId id, std::uint32_t& value) {
  if (failed_) return;
  if (!saveAndValidate_) {
    dialog_.SetItemUnsigned(id, value);
    return;
  }
  const std::optional<std::uint32_t> number = ParseUnsigned(dialog_.ItemText(id));
  if (!number) return Fail(id, "Please enter an unsigned whole number.");
  value = *number;
}

void DataExchange::UnsignedOr(ControlId id, std::uint32_t& value, std::string_view word,
                              bool& chosen) {
  if (failed_) return;
  if (!saveAndValidate_) {
    if (chosen) return dialog_.SetItemText(id, std::string(word));
    return dialog_.SetItemUnsigned(id, value);
  }
  const std::string text = dialog_.ItemText(id);
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  // Blank text gives npos and must not reach substr. For "  auto " first is 2 and last is 5, so 4
  // characters are compared, and their case has to match.
  if (first != std::string::npos && text.substr(first, last + 1 - first) == word) {
    // `value` keeps its earlier number while the word is chosen.
    chosen = true;
    return;
  }
  const std::optional<std::uint32_t> number = ParseUnsigned(text);
  if (!number)
    return Fail(id, "Please enter an unsigned whole number or " + std::string(word) + ".");
  value = *number;
  chosen = false;
}

void DataExchange::ComboIndex(ControlId id, int& index) {
  if (failed_) return;
  if (saveAndValidate_) {
    index = dialog_.ComboIndex(id);
  } else {
    dialog_.SetComboIndex(id, index);
  }
}

void DataExchange::ComboString(ControlId id, std::string& value) {
  if (failed_) return;
  if (saveAndValidate_) {
    value = dialog_.ItemText(id);
  } else {
    dialog_.SelectComboString(id, value);
  }
}

void DataExchange::Check(ControlId id, bool& checked) {
  if (failed_) return;
  if (saveAndValidate_) {
    checked = dialog_.IsItemChecked(id);
  } else {
    dialog_.SetItemChecked(id, checked);
  }
}

// Marks the exchange as failed, then shows the message and returns the focus to the control. The
// text of a line edit is selected, so that typing replaces the bad entry.
void DataExchange::Fail(ControlId id, std::string_view message) {
  failed_ = true;
  MessageBox(&dialog_, message, MessageIcon::kWarning);
  if (QWidget* widget = dialog_.Item(id)) {
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
  }
}

}  // namespace mirelva::platform

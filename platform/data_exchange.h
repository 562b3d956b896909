// Dialog data exchange: moves values between a dialog's members and its
// controls, in one direction per pass. A pass that reads the controls also
// validates them; the first value refused stops the pass, tells the user and
// puts the focus on the offending control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/control_id.h"

namespace mirelva::platform {

class Dialog;
class ListView;

// Blanks, decimal digits, blanks: the text of an unsigned 32-bit number.
// Anything else, and numbers beyond 32 bits, are refused.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saveAndValidate)
      : dialog_(dialog), saveAndValidate_(saveAndValidate) {}

  // True when the controls are read into the members.
  bool saveAndValidate() const { return saveAndValidate_; }
  bool failed() const { return failed_; }

  // Binds `view` to the list control `id`.
  void Control(ControlId id, ListView& view);
  void Text(ControlId id, std::string& value);
  void Unsigned(ControlId id, std::uint32_t& value);
  // An unsigned whole number, or `word` in its place: `chosen` says which,
  // and `value` is kept when it is the word.
  void UnsignedOr(ControlId id, std::uint32_t& value, std::string_view word, bool& chosen);
  // The index of a combo box's current string; -1 for none.
  void ComboIndex(ControlId id, int& index);
  // A combo box's current string; writing selects the string equal to
  // `value`, or none.
  void ComboString(ControlId id, std::string& value);
  void Check(ControlId id, bool& checked);

  // Refuses the value of control `id`: stops the pass, shows `message` and
  // puts the focus on the control. For a value that only the dialog's own
  // checks can judge.
  void Fail(ControlId id, std::string_view message);

 private:
  Dialog& dialog_;
  bool saveAndValidate_;
  bool failed_ = false;
};

}  // namespace mirelva::platform

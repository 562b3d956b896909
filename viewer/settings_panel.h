// The decoding settings of the viewer, one field per option of mirelva-cli.
// Every change is checked by the command line's own parser; a value it
// refuses is marked at its field with the parser's message, and the window
// keeps the last settings that were accepted.
#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "cli/command_line.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace mirelva::viewer {

class SettingsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsPanel(QWidget* parent = nullptr);

  // Shows `options` without announcing a change.
  void SetOptions(const cli::Options& options);
  // The options as the fields spell them, for the parser.
  std::vector<std::string> Arguments() const;
  // Marks the field of `option` (as "--width") with `message`; an empty
  // option marks none and shows the message alone.
  void ShowError(const std::string& option, const std::string& message);
  void ClearErrors();
  // The field the option's text is typed in; null for the lists and boxes.
  QLineEdit* Field(const std::string& option) const;
  QComboBox* depthBox() const { return depth_; }
  QComboBox* cfaBox() const { return cfa_; }
  QComboBox* packingBox() const { return packing_; }
  QCheckBox* msbBox() const { return msb_; }
  QComboBox* endianBox() const { return endian_; }

 signals:
  // The fields hold settings the parser accepts.
  void changed(const cli::Options& options);

 private:
  void Check();
  void EnableLayoutFields();

  std::map<std::string, QLineEdit*> fields_;  // by option name
  QComboBox* depth_ = nullptr;
  QComboBox* cfa_ = nullptr;
  QComboBox* packing_ = nullptr;
  QCheckBox* msb_ = nullptr;
  QComboBox* endian_ = nullptr;
  QLabel* error_ = nullptr;
  bool quiet_ = false;
};

}  // namespace mirelva::viewer

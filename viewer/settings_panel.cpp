#include "viewer/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "core/setting_limits.h"
#include "viewer/viewer_arguments.h"

namespace mirelva::viewer {
namespace {

struct FieldRow {
  const char* option;
  const char* label;
};
// The fields typed as text, in the order the panel shows them.
constexpr FieldRow kTextFields[] = {
    {setting::kWidth.option.data(), "Width"},
    {setting::kHeight.option.data(), "Height"},
    {setting::kGain.option.data(), "Gains R,G,B"},
    {setting::kOffset.option.data(), "Offset"},
    {"--curve", "Curve"},
    {setting::kThreshold.option.data(), "Focus threshold"},
};

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

const char kErrorStyle[] = "QLineEdit { border: 2px solid #d03030; }";

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(4, 4, 4, 4);
  for (const FieldRow& row : kTextFields) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(Text(row.option));
    edit->setToolTip(Text(row.option));
    fields_[row.option] = edit;
    connect(edit, &QLineEdit::textChanged, this, &SettingsPanel::Check);
    if (std::string(row.option) == "--curve") {
      auto* line = new QHBoxLayout;
      auto* browse = new QPushButton(tr("Load"), this);
      auto* reset = new QPushButton(tr("Reset"), this);
      line->addWidget(edit, 1);
      line->addWidget(browse);
      line->addWidget(reset);
      edit->setPlaceholderText(tr("none"));
      connect(browse, &QPushButton::clicked, this, [this, edit] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Tone curve"), QString(),
                                                          tr("Tone curves (*.amp);;All files (*)"));
        if (!path.isEmpty()) edit->setText(path);
      });
      connect(reset, &QPushButton::clicked, edit, &QLineEdit::clear);
      form->addRow(tr(row.label), line);
    } else {
      form->addRow(tr(row.label), edit);
    }
    if (std::string(row.option) == "--height") {
      depth_ = new QComboBox(this);
      depth_->setObjectName("--depth");
      std::vector<unsigned> depths;
      for (const DepthFormat& format : kInputDepths)
        depths.push_back(format.bits);
      std::sort(depths.begin(), depths.end());
      for (const unsigned bits : depths)
        depth_->addItem(QString::number(bits));
      cfa_ = new QComboBox(this);
      cfa_->setObjectName("--cfa");
      for (const CfaOrder& order : kCfaOrders)
        cfa_->addItem(QString::fromUtf8(order.name.data(), static_cast<int>(order.name.size())));
      packed_ = new QCheckBox(tr("packed (no row padding)"), this);
      packed_->setObjectName("--packed");
      form->addRow(tr("Depth"), depth_);
      form->addRow(tr("Packing"), packed_);
      form->addRow(tr("Bayer order"), cfa_);
      connect(depth_, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
      connect(cfa_, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
      connect(packed_, &QCheckBox::toggled, this, &SettingsPanel::Check);
    }
  }
  error_ = new QLabel(this);
  error_->setObjectName("settingsError");
  error_->setWordWrap(true);
  error_->setStyleSheet("color: #d03030;");
  form->addRow(error_);
}

void SettingsPanel::SetOptions(const cli::Options& o) {
  quiet_ = true;
  fields_["--width"]->setText(QString::number(o.width));
  fields_["--height"]->setText(QString::number(o.height));
  fields_["--gains"]->setText(
      QStringLiteral("%1,%2,%3").arg(o.gains[0]).arg(o.gains[1]).arg(o.gains[2]));
  fields_["--ob"]->setText(QString::number(o.ob));
  fields_["--curve"]->setText(Text(o.curveFile));
  fields_["--threshold"]->setText(QString::number(o.threshold));
  depth_->setCurrentIndex(depth_->findText(QString::number(FindInputDepth(o.depth)->bits)));
  cfa_->setCurrentIndex(static_cast<int>(o.cfa) - static_cast<int>(CfaPattern::kRggb));
  packed_->setChecked(o.packed);
  quiet_ = false;
  ClearErrors();
}

std::vector<std::string> SettingsPanel::Arguments() const {
  std::vector<std::string> args;
  for (const FieldRow& row : kTextFields) {
    const std::string text = fields_.at(row.option)->text().toStdString();
    // No curve is the option left out.
    if (std::string(row.option) == "--curve" && text.empty()) continue;
    args.push_back(row.option);
    args.push_back(text);
  }
  args.push_back("--depth");
  args.push_back(depth_->currentText().toStdString());
  args.push_back("--cfa");
  args.push_back(cfa_->currentText().toStdString());
  if (packed_->isChecked()) args.push_back("--packed");
  return args;
}

QLineEdit* SettingsPanel::Field(const std::string& option) const {
  const auto it = fields_.find(option);
  return it == fields_.end() ? nullptr : it->second;
}

void SettingsPanel::ShowError(const std::string& option, const std::string& message) {
  ClearErrors();
  if (QLineEdit* field = Field(option)) {
    field->setStyleSheet(kErrorStyle);
    field->setToolTip(Text(message));
  }
  error_->setText(Text(message));
}

void SettingsPanel::ClearErrors() {
  for (auto& [option, field] : fields_) {
    field->setStyleSheet(QString());
    field->setToolTip(Text(option));
  }
  error_->clear();
}

void SettingsPanel::Check() {
  if (quiet_) return;
  const ViewerArguments parsed = ParseViewerArguments(Arguments());
  if (parsed.kind != ViewerArguments::Kind::kRun) {
    // The parser's messages begin with the option they are about.
    const std::size_t colon = parsed.error.find(':');
    ShowError(colon == std::string::npos ? std::string() : parsed.error.substr(0, colon),
              parsed.error);
    return;
  }
  ClearErrors();
  emit changed(parsed.options);
}

}  // namespace mirelva::viewer

#include "viewer/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string_view>
#include <utility>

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
    {setting::kHeader.option.data(), "Header bytes"},
    {setting::kStride.option.data(), "Row stride"},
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
      for (const unsigned bits : kLayoutDepths)
        depth_->addItem(QString::number(bits));
      packing_ = new QComboBox(this);
      packing_->setObjectName("--packing");
      for (const PackingName& p : kPackings)
        packing_->addItem(QString::fromUtf8(p.name.data(), static_cast<int>(p.name.size())));
      msb_ = new QCheckBox(tr("samples in the top bits (word)"), this);
      msb_->setObjectName("--msb");
      endian_ = new QComboBox(this);
      endian_->setObjectName("--endian");
      endian_->addItems({"little", "big"});
      form->addRow(tr("Depth"), depth_);
      form->addRow(tr("Packing"), packing_);
      form->addRow(QString(), msb_);
      form->addRow(tr("Byte order"), endian_);
      connect(depth_, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
      connect(packing_, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
      connect(msb_, &QCheckBox::toggled, this, &SettingsPanel::Check);
      connect(endian_, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
    }
    if (std::string(row.option) == "--stride") {
      edit->setPlaceholderText(tr("0: the packing's own"));
      cfa_ = new QComboBox(this);
      cfa_->setObjectName("--cfa");
      for (const CfaOrder& order : kCfaOrders)
        cfa_->addItem(QString::fromUtf8(order.name.data(), static_cast<int>(order.name.size())));
      form->addRow(tr("Bayer order"), cfa_);
      connect(cfa_, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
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
  fields_["--header"]->setText(QString::number(o.layout.header));
  fields_["--stride"]->setText(QString::number(o.layout.stride));
  depth_->setCurrentIndex(depth_->findText(QString::number(o.layout.depth)));
  const std::string_view packing = NameOf(o.layout.packing);
  packing_->setCurrentIndex(
      packing_->findText(QString::fromUtf8(packing.data(), static_cast<int>(packing.size()))));
  msb_->setChecked(o.layout.msb);
  endian_->setCurrentIndex(o.layout.endian == ByteOrder::kBig ? 1 : 0);
  cfa_->setCurrentIndex(static_cast<int>(o.cfa) - static_cast<int>(CfaPattern::kRggb));
  quiet_ = false;
  EnableLayoutFields();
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
  args.push_back("--packing");
  args.push_back(packing_->currentText().toStdString());
  if (msb_->isChecked()) args.push_back("--msb");
  args.push_back("--endian");
  args.push_back(endian_->currentText().toStdString());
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

void SettingsPanel::EnableLayoutFields() {
  // --msb and --endian big mean something only for 16-bit words; elsewhere
  // their boxes are greyed out and hold the defaults, so that a change of
  // packing never leaves a combination the parser refuses.
  const bool word = packing_->currentText() == "word";
  const bool words = word || depth_->currentText() == "16";
  const bool wasQuiet = std::exchange(quiet_, true);
  if (!word) msb_->setChecked(false);
  if (!words) endian_->setCurrentIndex(0);
  quiet_ = wasQuiet;
  msb_->setEnabled(word);
  endian_->setEnabled(words);
}

void SettingsPanel::Check() {
  EnableLayoutFields();
  if (quiet_) return;
  const ViewerArguments parsed = ParseViewerArguments(Arguments());
  if (parsed.kind != ViewerArguments::Kind::kRun) {
    // The parser's messages begin with the option they are about, followed
    // by a colon or by the value it refuses ("--stride 2 is smaller ...").
    const std::string& e = parsed.error;
    const std::size_t end = e.find_first_of(": ");
    ShowError(e.starts_with("--") && end != std::string::npos ? e.substr(0, end) : std::string(),
              e);
    return;
  }
  ClearErrors();
  emit changed(parsed.options);
}

}  // namespace mirelva::viewer

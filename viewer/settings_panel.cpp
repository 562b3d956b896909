#include "viewer/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>
#include <utility>
#include <vector>

namespace mirelva::viewer {
namespace {

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// A refused field keeps its red frame while it has the focus, which it
// shows by its background instead.
const char kErrorStyle[] =
    "QLineEdit { border: 2px solid #d03030; } QLineEdit:focus { background: #ffe6e6; }";

// The message under the fields keeps this many lines whether it shows one or
// not, so that nothing below moves when a value is refused or put right. A
// longer message is cut short; the tooltips hold all of it.
constexpr int kMessageLines = 3;

// As much of `message` as fits in `label`'s lines, cut with an ellipsis.
QString FittedMessage(const QLabel& label, const QString& message) {
  const QFontMetrics metrics = label.fontMetrics();
  const QRect room(0, 0, label.contentsRect().width(), kMessageLines * metrics.lineSpacing());
  // A word longer than a line, as a path can be, is not broken: it would
  // run out of the label's side.
  const auto fits = [&](const QString& text) {
    const QRect wrapped(0, 0, room.width(), std::numeric_limits<int>::max() / 2);
    const QRect needed = metrics.boundingRect(wrapped, Qt::TextWordWrap, text);
    return needed.height() <= room.height() && needed.width() <= room.width();
  };
  // A label not yet laid out has no width to fit to.
  if (!label.isVisible() || room.width() <= 0 || fits(message)) return message;
  const QString ellipsis(QChar(0x2026));
  qsizetype low = 0, high = message.size();
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (fits(message.left(middle) + ellipsis))
      low = middle;
    else
      high = middle - 1;
  }
  return message.left(low) + ellipsis;
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent, std::span<const OptionRow> rows)
    : QWidget(parent), rows_(rows) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(4, 4, 4, 4);
  for (const OptionRow& row : rows_) {
    if (row.label.empty()) continue;
    const QString name = Text(LongName(row));
    const QString label = tr(std::string(row.label).c_str());
    QWidget* field = nullptr;
    if (row.kind == OptionKind::kChoice) {
      auto* box = new QComboBox(this);
      for (const OptionChoice& choice : row.choices)
        if (choice.shown) box->addItem(Text(choice.spelling));
      connect(box, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
      form->addRow(label, box);
      field = box;
    } else if (row.kind == OptionKind::kFlag) {
      auto* box = new QCheckBox(label, this);
      connect(box, &QCheckBox::toggled, this, &SettingsPanel::Check);
      form->addRow(QString(), box);
      field = box;
    } else {
      auto* edit = new QLineEdit(this);
      // The red frame of a refused value is drawn by a style sheet, whose
      // frame is not the style's own size; the field keeps the height the
      // style gives it, so that no row below moves when it is marked.
      edit->setFixedHeight(edit->sizeHint().height());
      edit->setToolTip(name);
      connect(edit, &QLineEdit::textChanged, this, &SettingsPanel::Check);
      field = edit;
      if (row.kind == OptionKind::kPath) {
        // A file is picked, or cleared for the option's default.
        auto* line = new QHBoxLayout;
        auto* browse = new QPushButton(tr("Load"), this);
        auto* reset = new QPushButton(tr("Reset"), this);
        line->addWidget(edit, 1);
        line->addWidget(browse);
        line->addWidget(reset);
        edit->setPlaceholderText(Text(row.start));
        connect(browse, &QPushButton::clicked, this, [this, edit, label] {
          const QString path = QFileDialog::getOpenFileName(this, label);
          if (!path.isEmpty()) edit->setText(path);
        });
        connect(reset, &QPushButton::clicked, edit, &QLineEdit::clear);
        form->addRow(label, line);
      } else {
        form->addRow(label, edit);
      }
    }
    field->setObjectName(name);
    fields_.emplace(std::string(row.name), field);
  }
  error_ = new QLabel(this);
  error_->setObjectName("settingsError");
  error_->setWordWrap(true);
  error_->setStyleSheet("color: #d03030;");
  error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  error_->setFixedHeight(kMessageLines * error_->fontMetrics().lineSpacing());
  error_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  form->addRow(error_);
}

void SettingsPanel::SetOptions(const RunOptions& options) {
  quiet_ = true;
  for (const OptionRow& row : rows_) {
    QWidget* field = FieldOf(std::string(row.name));
    if (!field || !row.get) continue;
    const QString text = Text(row.get(options));
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setText(text);
    if (auto* box = qobject_cast<QComboBox*>(field)) box->setCurrentIndex(box->findText(text));
    if (auto* box = qobject_cast<QCheckBox*>(field)) box->setChecked(!text.isEmpty());
  }
  quiet_ = false;
  EnableLayoutFields();
  ClearErrors();
}

std::string SettingsPanel::TextOf(const OptionRow& row) const {
  QWidget* field = FieldOf(std::string(row.name));
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text().toStdString();
  if (auto* box = qobject_cast<QComboBox*>(field)) return box->currentText().toStdString();
  return {};
}

QWidget* SettingsPanel::FieldOf(const std::string& option) const {
  const auto it = fields_.find(option);
  return it == fields_.end() ? nullptr : it->second;
}

QLineEdit* SettingsPanel::Field(const std::string& option) const {
  if (!option.starts_with("--")) return nullptr;
  return qobject_cast<QLineEdit*>(FieldOf(option.substr(2)));
}

QComboBox* SettingsPanel::depthBox() const {
  return qobject_cast<QComboBox*>(FieldOf("depth"));
}
QComboBox* SettingsPanel::cfaBox() const {
  return qobject_cast<QComboBox*>(FieldOf("cfa"));
}
QComboBox* SettingsPanel::packingBox() const {
  return qobject_cast<QComboBox*>(FieldOf("packing"));
}
QCheckBox* SettingsPanel::msbBox() const {
  return qobject_cast<QCheckBox*>(FieldOf("msb"));
}
QComboBox* SettingsPanel::endianBox() const {
  return qobject_cast<QComboBox*>(FieldOf("endian"));
}

void SettingsPanel::ShowError(const std::string& option, const std::string& message) {
  ShowError({option}, message);
}

void SettingsPanel::ShowError(std::initializer_list<std::string> options,
                              const std::string& message) {
  ClearErrors();
  for (const std::string& option : options) {
    if (auto* edit = qobject_cast<QLineEdit*>(FieldOf(option))) {
      edit->setStyleSheet(kErrorStyle);
      edit->setToolTip(Text(message));
    }
  }
  error_->setToolTip(Text(message));
  error_->setText(FittedMessage(*error_, error_->toolTip()));
}

void SettingsPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  error_->setText(FittedMessage(*error_, error_->toolTip()));
}

void SettingsPanel::ClearErrors() {
  for (auto& [option, field] : fields_) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
      edit->setStyleSheet(QString());
      edit->setToolTip(field->objectName());
    }
  }
  error_->clear();
  error_->setToolTip(QString());
}

void SettingsPanel::EnableLayoutFields() {
  // --msb and --endian big mean something only for 16-bit words; elsewhere
  // their boxes are greyed out and hold the defaults, so that a change of
  // packing never leaves a combination the checks refuse.
  QComboBox* packing = packingBox();
  QComboBox* depth = depthBox();
  QCheckBox* msb = msbBox();
  QComboBox* endian = endianBox();
  if (!packing || !depth || !msb || !endian) return;
  const bool word = packing->currentText() == "word";
  const bool words = word || depth->currentText() == "16";
  const bool wasQuiet = std::exchange(quiet_, true);
  if (!word) msb->setChecked(false);
  if (!words) endian->setCurrentIndex(0);
  quiet_ = wasQuiet;
  msb->setEnabled(word);
  endian->setEnabled(words);
}

void SettingsPanel::Check() {
  EnableLayoutFields();
  if (quiet_) return;
  emit edited();
  std::vector<GivenOption> given;
  for (const OptionRow& row : rows_) {
    QWidget* field = FieldOf(std::string(row.name));
    if (!field || !row.set) continue;
    if (auto* box = qobject_cast<QCheckBox*>(field)) {
      if (box->isChecked()) given.push_back({&row, {}});
      continue;
    }
    std::string text = TextOf(row);
    // An empty file field is the option left out.
    if (row.kind == OptionKind::kPath && text.empty()) continue;
    given.push_back({&row, std::move(text)});
  }
  // The window shows what the colour preview paints, so it takes its options.
  RunOptions options;
  options.command = Command::kBmp;
  if (std::optional<OptionError> error = ApplyOptions(options, given)) {
    ShowError(error->option, error->message);
    return;
  }
  ClearErrors();
  emit changed(options);
}

}  // namespace mirelva::viewer

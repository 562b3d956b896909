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
// The text line of a list that also takes typed values lies inside the
// list's own frame, which hides a frame of its own: it is marked by its
// background.
const char kListErrorStyle[] = "QLineEdit { background: #ffc8c8; }";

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

// The line a field's text is typed in: a line edit's own, or that of a list
// that also takes typed values.
QLineEdit* EditOf(QWidget* field) {
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit;
  if (auto* box = qobject_cast<QComboBox*>(field); box && box->isEditable()) return box->lineEdit();
  return nullptr;
}

// Whether `options` hold the layout fact of the row named `option` as known:
// the same row applied to options that know nothing marks one fact, which
// is the row's.
bool KnownIn(const RunOptions& options, const std::string& option) {
  const OptionRow* row = FindOption(OptionTable(), option);
  if (!row || !row->get || !row->set) return false;
  RunOptions alone;
  const std::vector<GivenOption> given = {
      {row, row->kind == OptionKind::kFlag ? std::string() : row->get(options)}};
  ApplyOptions(alone, given);
  const KnownLayout& a = alone.known;
  const KnownLayout& o = options.known;
  return (a.width && o.width) || (a.height && o.height) || (a.depth && o.depth) ||
         (a.packing && o.packing) || (a.msb && o.msb) || (a.endian && o.endian) ||
         (a.header && o.header) || (a.stride && o.stride) || (a.cfa && o.cfa);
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
    // A layout fact the detective may take as given is ticked as known.
    QCheckBox* known = nullptr;
    if (row.commands & CommandBit(Command::kGuess)) {
      known = new QCheckBox(tr("known"), this);
      known->setObjectName(name + "-known");
      known->setToolTip(tr("Guess takes %1 as given").arg(name));
      connect(known, &QCheckBox::toggled, this, &SettingsPanel::Check);
      known_.emplace(std::string(row.name), known);
    }
    const auto addRow = [&](const QString& text, QWidget* widget, QLayout* line = nullptr) {
      if (!known) return line ? form->addRow(text, line) : form->addRow(text, widget);
      if (!line) {
        line = new QHBoxLayout;
        line->addWidget(widget);
      }
      static_cast<QHBoxLayout*>(line)->addWidget(known);
      form->addRow(text, line);
    };
    QWidget* field = nullptr;
    if (row.kind == OptionKind::kChoice) {
      auto* box = new QComboBox(this);
      for (const OptionChoice& choice : row.choices)
        if (choice.shown) box->addItem(Text(choice.spelling));
      if (row.offered)
        for (const std::string& value : row.offered())
          box->addItem(Text(value));
      if (row.parse) {
        // Values beyond the list are typed into the box and checked as the
        // line edits' are.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setToolTip(name);
        // Room for a typed 4x4 tile.
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
        box->setMinimumContentsLength(static_cast<int>(sizeof "BGRG/GIGI/RGBG/GIGI"));
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        connect(box, &QComboBox::editTextChanged, this, &SettingsPanel::Check);
      } else {
        connect(box, &QComboBox::currentIndexChanged, this, &SettingsPanel::Check);
      }
      addRow(label, box);
      field = box;
    } else if (row.kind == OptionKind::kFlag) {
      auto* box = new QCheckBox(label, this);
      connect(box, &QCheckBox::toggled, this, &SettingsPanel::Check);
      addRow(QString(), box);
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
        addRow(label, nullptr, line);
      } else {
        addRow(label, edit);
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
    QWidget* field = FieldOf(row);
    if (!field || !row.get) continue;
    const QString text = Text(row.get(options));
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setText(text);
    if (auto* box = qobject_cast<QComboBox*>(field)) {
      box->setCurrentIndex(box->findText(text));
      if (box->isEditable()) box->setEditText(text);
    }
    if (auto* box = qobject_cast<QCheckBox*>(field)) box->setChecked(!text.isEmpty());
  }
  for (auto& [option, box] : known_)
    box->setChecked(KnownIn(options, option));
  quiet_ = false;
  EnableLayoutFields();
  ClearErrors();
}

std::string SettingsPanel::TextOf(const OptionRow& row) const {
  QWidget* field = FieldOf(row);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text().toStdString();
  if (auto* box = qobject_cast<QComboBox*>(field)) return box->currentText().toStdString();
  return {};
}

// A row shown in the panel has a label; another command's row of the same
// name (emva's own --dark) has no field here.
QWidget* SettingsPanel::FieldOf(const OptionRow& row) const {
  return row.label.empty() ? nullptr : FieldOf(std::string(row.name));
}

QWidget* SettingsPanel::FieldOf(const std::string& option) const {
  const auto it = fields_.find(option);
  return it == fields_.end() ? nullptr : it->second;
}

QCheckBox* SettingsPanel::KnownBox(const std::string& option) const {
  const auto it = known_.find(option);
  return it == known_.end() ? nullptr : it->second;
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
    if (auto* edit = EditOf(FieldOf(option))) {
      edit->setStyleSheet(qobject_cast<QComboBox*>(FieldOf(option)) ? kListErrorStyle
                                                                    : kErrorStyle);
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
    if (auto* edit = EditOf(field)) {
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
    QWidget* field = FieldOf(row);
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
  // Every field is given, but only the ticked ones are known: the table's
  // own rows say which fact each of them is.
  std::vector<GivenOption> ticked;
  for (const GivenOption& g : given)
    if (const auto it = known_.find(g.row->name); it != known_.end() && it->second->isChecked())
      ticked.push_back(g);
  RunOptions facts;
  ApplyOptions(facts, ticked);
  options.known = facts.known;
  ClearErrors();
  emit changed(options);
}

}  // namespace mirelva::viewer

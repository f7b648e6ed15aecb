#include "ui/StepDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace zelvo {

namespace {

// A spin box holds an int: the options' values above it are left to the
// command line.
constexpr int kLargestField = std::numeric_limits<int>::max();

int Clamped(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, kLargestField)); }

QSpinBox* SpinBox(const char* name, int minimum, int maximum, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(minimum, maximum);
  return box;
}

}  // namespace

bool AsksForParameters(const MethodRow& row) {
  const auto info = ArgumentsOf(row.cliName);
  return info && info->TakesAny();
}

const LayoutGuess* GuessFor(std::string_view method, const DetectReport& report) {
  for (const LayoutGuess& guess : report.guesses)
    if (guess.Step().method == method) return &guess;
  return report.guesses.empty() ? nullptr : &report.guesses.front();
}

StepParams ParamsFromLayout(const MethodArgumentsInfo& info, const LayoutGuess& guess) {
  StepParams p = DefaultParams(info.method);
  if (info.positional != PositionalKind::Width) return p;
  if (std::find(info.allowed.begin(), info.allowed.end(), guess.width) != info.allowed.end()) p.width = guess.width;
  if (info.byteOrder) p.bigEndian = p.width > 1 && guess.bigEndian ? 1 : 0;
  if (info.distance && guess.distance > 0) p.distance = guess.distance;
  if (info.row && guess.rowLength > 0) {
    p.rowLength = guess.rowLength;
    if (info.predictor && guess.predictor < kPredictorCount) p.predictor = guess.predictor;
  }
  if (info.header) p.headerLength = guess.headerLength;
  return p;
}

StepDialog::StepDialog(const MethodRow& row, ByteSpan source, QWidget* parent)
    : QDialog(parent), row_(row), info_(ArgumentsOf(row.cliName).value_or(MethodArgumentsInfo{})) {
  setObjectName(QStringLiteral("StepDialog"));
  setWindowTitle(QString::fromStdString(std::string(row.methodName)) + QStringLiteral(" Encode"));
  AddFields();

  StepParams params = DefaultParams(info_.method);
  QString reason;
  if (info_.positional == PositionalKind::Width) {
    const DetectReport report = DetectLayout(source);
    if (const LayoutGuess* guess = GuessFor(info_.method, report)) {
      params = ParamsFromLayout(info_, *guess);
      reason = QString::fromStdString(guess->reason);
    } else {
      reason = QStringLiteral("No layout found in the Source: the method's defaults");
    }
  }
  reason_->setText(reason);
  reason_->setVisible(!reason.isEmpty());
  Fill(params);
  Update();
}

void StepDialog::AddFields() {
  auto* layout = new QVBoxLayout(this);
  reason_ = new QLabel(this);
  reason_->setObjectName(QStringLiteral("lblReason"));
  reason_->setWordWrap(true);
  layout->addWidget(reason_);

  auto* form = new QFormLayout;
  layout->addLayout(form);
  auto add = [&](const char* label, QWidget* field) {
    form->addRow(QString::fromUtf8(label), field);
    if (auto* combo = qobject_cast<QComboBox*>(field))
      connect(combo, &QComboBox::currentIndexChanged, this, &StepDialog::Update);
    else if (auto* spin = qobject_cast<QSpinBox*>(field))
      connect(spin, &QSpinBox::valueChanged, this, &StepDialog::Update);
    else if (auto* check = qobject_cast<QCheckBox*>(field))
      connect(check, &QCheckBox::toggled, this, &StepDialog::Update);
  };
  if (info_.positional == PositionalKind::Width) {
    width_ = new QComboBox(this);
    width_->setObjectName(QStringLiteral("cboWidth"));
    for (const int w : info_.allowed) width_->addItem(QString::number(w), w);
    add("&Width (bytes):", width_);
  }
  if (info_.positional == PositionalKind::Level) {
    level_ = SpinBox("spnLevel", info_.allowed.front(), info_.allowed.back(), this);
    add("&Level:", level_);
    if (info_.extreme) {
      extreme_ = new QCheckBox(QStringLiteral("E&xtreme"), this);
      extreme_->setObjectName(QStringLiteral("chkExtreme"));
      add("", extreme_);
    }
  }
  if (info_.order) add("&Order:", order_ = SpinBox("spnOrder", 1, kMaxOrder, this));
  if (info_.distance) add("D&istance (elements):", distance_ = SpinBox("spnDistance", 1, kLargestField, this));
  if (info_.row) add("&Row (elements):", rowLength_ = SpinBox("spnRow", 1, kLargestField, this));
  if (info_.predictor) {
    predictor_ = new QComboBox(this);
    predictor_->setObjectName(QStringLiteral("cboPredictor"));
    for (std::uint8_t p = 0; p < kPredictorCount; ++p)
      predictor_->addItem(QString::fromStdString(std::string(PredictorName(p))), p);
    add("&Predictor:", predictor_);
  }
  if (info_.byteOrder) {
    byteOrder_ = new QComboBox(this);
    byteOrder_->setObjectName(QStringLiteral("cboByteOrder"));
    byteOrder_->addItem(QStringLiteral("little-endian"), 0);
    byteOrder_->addItem(QStringLiteral("big-endian"), 1);
    add("&Byte order:", byteOrder_);
  }
  if (info_.header) add("&Header (bytes):", header_ = SpinBox("spnHeader", 0, kLargestField, this));

  recipe_ = new QLabel(this);
  recipe_->setObjectName(QStringLiteral("lblRecipe"));
  recipe_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(QStringLiteral("Recipe:"), recipe_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("dlgButtons"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons_);
}

void StepDialog::Fill(const StepParams& p) {
  if (width_ != nullptr) width_->setCurrentIndex(std::max(0, width_->findData(static_cast<int>(p.width))));
  if (level_ != nullptr) level_->setValue(p.level.value_or(info_.byDefault));
  if (extreme_ != nullptr) extreme_->setChecked(p.extreme);
  if (order_ != nullptr) order_->setValue(p.order);
  if (distance_ != nullptr) distance_->setValue(Clamped(p.distance));
  if (rowLength_ != nullptr) rowLength_->setValue(Clamped(p.rowLength));
  if (predictor_ != nullptr) predictor_->setCurrentIndex(p.predictor.value_or(info_.defaultPredictor));
  if (byteOrder_ != nullptr) byteOrder_->setCurrentIndex(p.bigEndian != 0 ? 1 : 0);
  if (header_ != nullptr) header_->setValue(Clamped(p.headerLength));
}

StepParams StepDialog::Params() const {
  StepParams p;
  if (width_ != nullptr) p.width = static_cast<std::uint8_t>(width_->currentData().toInt());
  if (level_ != nullptr) p.level = level_->value();
  if (extreme_ != nullptr) p.extreme = extreme_->isChecked();
  if (order_ != nullptr) p.order = static_cast<std::uint8_t>(order_->value());
  if (distance_ != nullptr) p.distance = static_cast<std::uint32_t>(distance_->value());
  if (rowLength_ != nullptr) p.rowLength = static_cast<std::uint32_t>(rowLength_->value());
  if (predictor_ != nullptr) p.predictor = static_cast<std::uint8_t>(predictor_->currentIndex());
  if (byteOrder_ != nullptr) p.bigEndian = byteOrder_->currentIndex() == 1 ? 1 : 0;
  if (header_ != nullptr) p.headerLength = static_cast<std::uint32_t>(header_->value());
  return p;
}

std::optional<MethodStep> StepDialog::Step() const { return BindStep(row_, Params(), nullptr); }

QString StepDialog::RecipeText() const { return recipe_->text(); }

QString StepDialog::ReasonText() const { return reason_->text(); }

void StepDialog::Update() {
  // One byte has no byte order: the field stands at little-endian, unused.
  if (byteOrder_ != nullptr && width_ != nullptr) {
    const bool single = width_->currentData().toInt() == 1;
    if (single) byteOrder_->setCurrentIndex(0);
    byteOrder_->setEnabled(!single);
  }
  std::string why;
  const auto step = BindStep(row_, Params(), &why);
  recipe_->setText(QString::fromStdString(step ? PrintMethodStep(*step) : why));
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(step.has_value());
}

}  // namespace zelvo

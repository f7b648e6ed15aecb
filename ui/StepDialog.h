// The parameters of one encode step, asked before a parameterised method runs:
// one field for each argument the method takes (ArgumentsOf), filled from the
// layout that detection finds in the Source, with the reason of that guess and
// the step's recipe as it stands. OK gives the step; Cancel gives nothing.
#pragma once

#include <QDialog>
#include <optional>

#include "core/CodecTypes.h"
#include "workbench/Detect.h"
#include "workbench/MethodStep.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace zelvo {

// True when the encode item of `row` asks for its parameters first: the method
// takes at least one argument.
bool AsksForParameters(const MethodRow& row);

// The guess of `report` for `method`: the best one whose step is that method,
// else the best one; nullptr when there is none.
const LayoutGuess* GuessFor(std::string_view method, const DetectReport& report);

// The parameters of `info`'s method that `guess` gives: the width where the
// method allows it, and each option the method takes; the rest at their
// defaults. Level methods take nothing from a layout.
StepParams ParamsFromLayout(const MethodArgumentsInfo& info, const LayoutGuess& guess);

class StepDialog : public QDialog {
  Q_OBJECT

 public:
  // `row` must ask for parameters (AsksForParameters). `source` is read once,
  // here, by detection; the dialog keeps none of it.
  StepDialog(const MethodRow& row, ByteSpan source, QWidget* parent = nullptr);

  // The step the fields give, complete; nothing while they are refused.
  std::optional<MethodStep> Step() const;
  // The step's recipe ("delta:2:order=2:dist=2") or why it is refused.
  QString RecipeText() const;
  // Where the fields' values came from (the guess's reason).
  QString ReasonText() const;

 private:
  void AddFields();
  void Fill(const StepParams& params);
  StepParams Params() const;
  void Update();

  const MethodRow& row_;
  MethodArgumentsInfo info_;
  QComboBox* width_ = nullptr;
  QSpinBox* level_ = nullptr;
  QCheckBox* extreme_ = nullptr;
  QSpinBox* order_ = nullptr;
  QSpinBox* distance_ = nullptr;
  QSpinBox* rowLength_ = nullptr;
  QComboBox* predictor_ = nullptr;
  QComboBox* byteOrder_ = nullptr;
  QSpinBox* header_ = nullptr;
  QLabel* reason_ = nullptr;
  QLabel* recipe_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace zelvo

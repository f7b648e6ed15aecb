// Command > Apply Recipe: a recipe typed, pasted or read from a recipe file,
// checked as it is typed by the one recipe parser (ParseSteps, which also refuses
// a disabled method or one without an encoder in this build). OK is enabled only
// while the text gives steps; OK gives them, Cancel nothing.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "workbench/MethodStep.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvo {

class RecipeDialog : public QDialog {
  Q_OBJECT

 public:
  // The field starts with `suggested` (the clipboard's text) when that gives
  // steps, and empty otherwise.
  explicit RecipeDialog(const QString& suggested, QWidget* parent = nullptr);

  // The steps of the field's text; nothing while it is refused.
  const std::optional<std::vector<MethodStep>>& Steps() const { return steps_; }
  QString RecipeText() const;
  // The parser's refusal of the field's text, or empty while it gives steps
  // (and while the field is empty).
  QString ErrorText() const;
  // Reads the recipe of a recipe file (ReadRecipeFile) into the field; on a
  // refusal the field is kept and the error line says why. True when read.
  bool LoadFile(const QString& path);

 private:
  void Update();
  void ChooseFile();

  std::optional<std::vector<MethodStep>> steps_;
  QLineEdit* recipe_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* fromFile_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace zelvo

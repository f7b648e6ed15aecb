#include "ui/RecipeDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "workbench/RecipeFile.h"

namespace zelvo {

namespace {

std::optional<std::vector<MethodStep>> StepsOf(const QString& text, std::string* error) {
  return ParseSteps(text.trimmed().toStdString(), error);
}

}  // namespace

RecipeDialog::RecipeDialog(const QString& suggested, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RecipeDialog"));
  setWindowTitle(QStringLiteral("Apply Recipe"));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(QStringLiteral("Recipe (steps joined with commas, innermost first):"), this);
  layout->addWidget(prompt);
  auto* row = new QHBoxLayout();
  recipe_ = new QLineEdit(this);
  recipe_->setObjectName(QStringLiteral("txtRecipe"));
  recipe_->setMinimumWidth(360);
  prompt->setBuddy(recipe_);
  row->addWidget(recipe_, 1);
  fromFile_ = new QPushButton(QStringLiteral("From &File\u2026"), this);
  fromFile_->setObjectName(QStringLiteral("cmdFromFile"));
  fromFile_->setAutoDefault(false);
  row->addWidget(fromFile_);
  layout->addLayout(row);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("lblRecipeError"));
  error_->setWordWrap(true);
  error_->setTextFormat(Qt::PlainText);
  layout->addWidget(error_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("dlgButtons"));
  layout->addWidget(buttons_);

  connect(recipe_, &QLineEdit::textChanged, this, &RecipeDialog::Update);
  connect(fromFile_, &QPushButton::clicked, this, &RecipeDialog::ChooseFile);
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
    if (steps_) accept();
  });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  std::string ignored;
  const QString clipboard = suggested.trimmed();
  if (!clipboard.isEmpty() && StepsOf(clipboard, &ignored)) recipe_->setText(clipboard);
  Update();
}

QString RecipeDialog::RecipeText() const { return recipe_->text().trimmed(); }

QString RecipeDialog::ErrorText() const { return error_->text(); }

void RecipeDialog::Update() {
  std::string error;
  const QString text = RecipeText();
  steps_ = text.isEmpty() ? std::nullopt : StepsOf(text, &error);
  error_->setText(QString::fromStdString(error));
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(steps_.has_value());
}

bool RecipeDialog::LoadFile(const QString& path) {
  std::string error;
  const std::string name = QFile::encodeName(path).toStdString();
  const auto read = ReadRecipeFile(name, name, &error);
  if (!read) {
    error_->setText(QString::fromStdString(error));
    return false;
  }
  recipe_->setText(QString::fromStdString(*read));
  Update();
  return true;
}

void RecipeDialog::ChooseFile() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Recipe File"));
  if (!path.isEmpty()) LoadFile(path);
}

}  // namespace zelvo

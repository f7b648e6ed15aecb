#include "ui/ChainPanel.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "workbench/BufferRecipe.h"
#include "workbench/DigitGrouping.h"
#include "workbench/RecipeFile.h"
#include "workbench/ReplaceHistory.h"
#include "ui/MainWindow.h"

namespace zelvo {

namespace {

const QString kLayerJoint = QStringLiteral(" \u25B8 ");

QString StepText(const RecipeStep& step) { return QString::fromStdString(PrintBufferRecipe(Recipe{step})); }

QString Budget(std::size_t bytes) {
  return QString::fromStdString(GroupDigits(bytes >> 20)) + QStringLiteral(" MiB");
}

}  // namespace

QString ChainLine(const Recipe& recipe) {
  if (recipe.empty()) return QStringLiteral("no format tag");
  QStringList steps;
  for (auto it = recipe.rbegin(); it != recipe.rend(); ++it) steps << StepText(*it);
  return steps.join(kLayerJoint);
}

ChainPanel::ChainPanel(MainWindow& window) : QDockWidget(QStringLiteral("Chain"), &window), window_(window) {
  setObjectName(QStringLiteral("chainPanel"));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);

  auto* heading = new QLabel(QStringLiteral("Source chain, outermost layer first:"), body);
  chain_ = new QLabel(body);
  chain_->setObjectName(QStringLiteral("chainLine"));
  chain_->setWordWrap(true);
  chain_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layers_ = new QListWidget(body);
  layers_->setObjectName(QStringLiteral("chainLayers"));
  reading_ = new QLabel(body);
  reading_->setObjectName(QStringLiteral("chainReading"));
  reading_->setWordWrap(true);
  history_ = new QLabel(body);
  history_->setObjectName(QStringLiteral("chainHistory"));
  history_->setWordWrap(true);

  auto button = [body](const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, body);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    return b;
  };
  undo_ = button("chainUndo", QStringLiteral("&Undo Replace"),
                 QStringLiteral("Source and Target as they were before the last Replace Source With Target (Ctrl+Z)"));
  redo_ = button("chainRedo", QStringLiteral("&Redo Replace"), QStringLiteral("The Replace undone last, again (Ctrl+Shift+Z)"));
  copy_ = button("chainCopy", QStringLiteral("&Copy Recipe"), QStringLiteral("The Source's chain as recipe text on the clipboard"));
  apply_ = button("chainApply", QStringLiteral("&Apply Recipe\u2026"), QStringLiteral("Command > Apply Recipe\u2026"));
  save_ = button("chainSave", QStringLiteral("&Save Recipe\u2026"), QStringLiteral("The Source's chain as a recipe file"));
  load_ = button("chainLoad", QStringLiteral("&Load Recipe\u2026"), QStringLiteral("A recipe file, offered in the Apply Recipe dialog"));
  another_ = button("chainAnotherFile", QStringLiteral("Run on Another &File\u2026"),
                    QStringLiteral("Opens a file into the Source, then applies the Source's chain to it"));
  explore_ = button("chainExplore", QStringLiteral("&Explore from Here"), QStringLiteral("The Explore window on the Source as it is now"));
  auto* buttons = new QGridLayout;
  const std::vector<QPushButton*> all = {undo_, redo_, copy_, apply_, save_, load_, another_, explore_};
  for (std::size_t i = 0; i < all.size(); ++i)
    buttons->addWidget(all[i], static_cast<int>(i / 2), static_cast<int>(i % 2));

  layout->addWidget(heading);
  layout->addWidget(chain_);
  layout->addWidget(layers_, 1);
  layout->addWidget(reading_);
  layout->addLayout(buttons);
  layout->addWidget(history_);
  setWidget(body);

  auto* undoKey = new QAction(this);
  undoKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  undoKey->setShortcutContext(Qt::WindowShortcut);
  auto* redoKey = new QAction(this);
  redoKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  redoKey->setShortcutContext(Qt::WindowShortcut);
  window.addAction(undoKey);
  window.addAction(redoKey);
  connect(undoKey, &QAction::triggered, this, [this] { window_.UndoReplace(); });
  connect(redoKey, &QAction::triggered, this, [this] { window_.RedoReplace(); });
  connect(undo_, &QPushButton::clicked, this, [this] { window_.UndoReplace(); });
  connect(redo_, &QPushButton::clicked, this, [this] { window_.RedoReplace(); });
  connect(copy_, &QPushButton::clicked, this, [this] { window_.CopyRecipe(Pane::Source); });
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (QAction* action = window_.Action("mnuCommandApplyRecipe")) action->trigger();
  });
  connect(save_, &QPushButton::clicked, this, &ChainPanel::SaveRecipe);
  connect(load_, &QPushButton::clicked, this, &ChainPanel::LoadRecipe);
  connect(another_, &QPushButton::clicked, this, &ChainPanel::RunOnAnotherFile);
  connect(explore_, &QPushButton::clicked, this, [this] {
    if (QAction* action = window_.Action("mnuCommandExplore")) action->trigger();
  });
  connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible) Refresh();
  });
}

void ChainPanel::Refresh() {
  const ReplaceHistory& history = window_.History();
  undo_->setEnabled(history.UndoCount() > 0 && !window_.IsBusy());
  redo_->setEnabled(history.RedoCount() > 0 && !window_.IsBusy());
  QString line = QStringLiteral("Undo: %1 \u00B7 Redo: %2 \u00B7 %3 of %4 held")
                     .arg(history.UndoCount())
                     .arg(history.RedoCount())
                     .arg(QString::fromStdString(GroupDigits(history.HeldBytes())) + QStringLiteral(" bytes"))
                     .arg(Budget(history.ByteBudget()));
  if (!window_.HistoryNotice().isEmpty()) line += QLatin1Char('\n') + window_.HistoryNotice();
  history_->setText(line);
  // The buffers belong to a running command; the panel reads them once it ends.
  if (window_.IsBusy() || isHidden()) return;

  const BufferRecipe read = RecipeOfTagged(window_.State().Source.View());
  chain_->setText(ChainLine(read.recipe));
  layers_->clear();
  int depth = 0;
  for (auto it = read.recipe.rbegin(); it != read.recipe.rend(); ++it)
    layers_->addItem(QStringLiteral("%1. %2").arg(++depth).arg(StepText(*it)));
  const QString length = QString::fromStdString(GroupDigits(static_cast<std::size_t>(window_.State().Source.Length())));
  if (read.recipe.empty())
    reading_->setText(QStringLiteral("The Source (%1 bytes) begins with no format tag.").arg(length));
  else if (read.complete)
    reading_->setText(QStringLiteral("%1 layer%2, every one read down to untagged data; the pane's tag line "
                                     "names only the outer tags it can see without decoding.")
                          .arg(read.recipe.size())
                          .arg(read.recipe.size() == 1 ? "" : "s"));
  else
    reading_->setText(QStringLiteral("Reading stopped: %1").arg(QString::fromStdString(read.why)));

  recipeText_ = read.recipe.empty() ? QString() : QString::fromStdString(PrintBufferRecipe(read.recipe));
  steps_.clear();
  if (!recipeText_.isEmpty()) {
    std::string error;
    if (auto steps = ParseSteps(recipeText_.toStdString(), &error)) steps_ = std::move(*steps);
  }
  copy_->setEnabled(!recipeText_.isEmpty());
  save_->setEnabled(!recipeText_.isEmpty());
  another_->setEnabled(!steps_.empty());
}

QString ChainPanel::ChainText() const { return chain_->text(); }

QStringList ChainPanel::Layers() const {
  QStringList rows;
  for (int i = 0; i < layers_->count(); ++i) rows << layers_->item(i)->text();
  return rows;
}

QString ChainPanel::ReadingText() const { return reading_->text(); }

QString ChainPanel::HistoryText() const { return history_->text(); }

void ChainPanel::SaveRecipe() {
  Refresh();
  if (recipeText_.isEmpty() || window_.IsBusy()) return;
  const auto path = window_.Port().AskFileName(FileDialogMode::Save);
  if (!path) return;
  const QString shown = QFileInfo(QString::fromStdString(*path)).fileName();
  std::string error;
  const std::string comment =
      "zelvo recipe of " + QFileInfo(QString::fromStdString(window_.State().OriginalFileName)).fileName().toStdString();
  if (WriteRecipeFile(*path, recipeText_.toStdString(), comment, shown.toStdString(), &error))
    window_.ShowStatusLine(QStringLiteral("Recipe saved to %1: %2").arg(shown, recipeText_));
  else
    window_.ShowStatusLine(QStringLiteral("Recipe not saved: %1").arg(QString::fromStdString(error)));
}

void ChainPanel::LoadRecipe() {
  if (window_.IsBusy()) return;
  const auto path = window_.Port().AskFileName(FileDialogMode::Open);
  if (!path) return;
  window_.ApplyRecipeFile(QString::fromStdString(*path));
}

void ChainPanel::RunOnAnotherFile() {
  Refresh();
  if (steps_.empty()) return;
  window_.OpenThenApply(steps_);
}

}  // namespace zelvo

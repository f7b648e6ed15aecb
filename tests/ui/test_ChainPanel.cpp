// The chain panel on the offscreen platform: the Source's layers outermost
// first, the undo and redo of Replace Source With Target, and the chain's recipe
// saved, loaded and run on another file with the same bytes as the encode steps.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

#include "core/FileIO.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/QtTestSupport.h"
#include "ui/ChainPanel.h"
#include "ui/MainWindow.h"
#include "ui/MenuModel.h"
#include "ui/RecipeDialog.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

using namespace zelvo;
using zelvo::testing::BoxAnswerer;

namespace {

Bytes Samples(std::uint32_t count, std::uint32_t slope) {
  Bytes bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t sample = 1000 + slope * i + i * i / 64;
    bytes.push_back(static_cast<std::uint8_t>(sample));
    bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
  }
  return bytes;
}

constexpr const char* kRecipe = "delta:2:order=2,transpose:2,zstd";

Bytes EncodedBySteps(const std::string& recipe, const Bytes& source) {
  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  if (!steps) throw std::runtime_error(error);
  Bytes bytes = source;
  for (const MethodStep& step : *steps) {
    StepResult result = EncodeStep(step, bytes);
    if (!result.Ok()) throw std::runtime_error("step refused: " + result.text);
    bytes = std::move(result.bytes);
  }
  return bytes;
}

void WaitIdle(MainWindow& form) { ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000)); }

void RunAction(MainWindow& form, const char* name) {
  form.Action(name)->trigger();
  WaitIdle(form);
}

// Clicks OK in the recipe dialog once it is up, keeping the field's text.
void AcceptRecipeDialog(QString& shown) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, &shown] {
    auto* dialog = qobject_cast<RecipeDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    shown = dialog->findChild<QLineEdit*>(QStringLiteral("txtRecipe"))->text();
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("dlgButtons"))->button(QDialogButtonBox::Ok)->click();
  });
  timer->start();
}

class ChainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    zelvo::testing::EnsureApplication();
    QSettings().clear();
  }
};

}  // namespace

TEST_F(ChainWindow, ListsEveryLayerOfAThreeStepChainOutermostFirst) {
  MainWindow form;
  form.show();
  ChainPanel* panel = form.Chain();
  ASSERT_NE(panel, nullptr);
  // Hidden until View > Chain Panel, the window at its classic size.
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(form.size(), QSize(792, 554));
  EXPECT_EQ(form.centralWidget()->width(), 792);

  const Bytes original = Samples(3000, 3);
  form.State().Source.SetContent(EncodedBySteps(kRecipe, original));
  form.ShowContentGraphic(Pane::Source);
  RunAction(form, "mnuViewChain");
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->ChainText(), QStringLiteral("zstd \u25B8 transpose:2 \u25B8 delta:2:order=2"));
  EXPECT_EQ(panel->Layers(),
            (QStringList{QStringLiteral("1. zstd"), QStringLiteral("2. transpose:2"), QStringLiteral("3. delta:2:order=2")}));
  EXPECT_TRUE(panel->ReadingText().startsWith(QStringLiteral("3 layers, every one read"))) << panel->ReadingText().toStdString();
  // A back-end keeps no level in its payload: the steps take its default.
  EXPECT_EQ(PrintSteps(panel->Steps()), "delta:2:order=2,transpose:2,zstd:19");
  // The pane's own line names the outer tag only; the panel has them all.
  EXPECT_TRUE(form.InfoText(Pane::Source).contains(QStringLiteral("\u25B8 \u2026"))) << form.InfoText(Pane::Source).toStdString();

  form.State().Source.SetContent(Bytes{1, 2, 3});
  form.ShowContentGraphic(Pane::Source);
  panel->Refresh();
  EXPECT_EQ(panel->ChainText(), QStringLiteral("no format tag"));
  EXPECT_TRUE(panel->Layers().isEmpty());
  EXPECT_TRUE(panel->Steps().empty());
}

TEST_F(ChainWindow, UndoAndRedoOfReplaceRestoreSourceAndTarget) {
  MainWindow form;
  BoxAnswerer answerer;
  Bytes original;
  for (int i = 0; i < 4000; ++i) original.push_back(static_cast<std::uint8_t>("stacked text "[i % 13]));
  form.State().Source.SetContent(Bytes(original));
  form.ShowContentGraphic(Pane::Source);
  RunAction(form, "mnuViewChain");
  ChainPanel* panel = form.Chain();
  EXPECT_FALSE(panel->UndoButton()->isEnabled());

  RunAction(form, "mnuZLibCompress");
  const Bytes packed = form.State().Target.Content();
  ASSERT_FALSE(packed.empty());
  const QString packedOrigin = form.OriginText(Pane::Target);
  RunAction(form, "mnuCommandReplace");
  ASSERT_EQ(form.State().Source.Content(), packed);
  RunAction(form, "mnuZLibDeCompress");
  ASSERT_EQ(form.State().Target.Content(), original);
  EXPECT_TRUE(panel->UndoButton()->isEnabled());
  EXPECT_FALSE(panel->RedoButton()->isEnabled());
  EXPECT_EQ(panel->ChainText(), QStringLiteral("zlib"));

  panel->UndoButton()->click();
  EXPECT_EQ(form.State().Source.Content(), original);
  EXPECT_EQ(form.State().Target.Content(), packed);
  EXPECT_EQ(form.OriginText(Pane::Target), packedOrigin);
  EXPECT_EQ(form.Statistics().highest > 0, true);
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Undo Replace"))) << form.StatusText().toStdString();
  EXPECT_EQ(panel->ChainText(), QStringLiteral("no format tag"));
  EXPECT_FALSE(panel->UndoButton()->isEnabled());
  EXPECT_TRUE(panel->RedoButton()->isEnabled());
  EXPECT_FALSE(form.UndoReplace());
  EXPECT_EQ(form.State().Source.Content(), original);

  panel->RedoButton()->click();
  EXPECT_EQ(form.State().Source.Content(), packed);
  EXPECT_EQ(form.State().Target.Content(), original);
  EXPECT_TRUE(panel->HistoryText().startsWith(QStringLiteral("Undo: 1 \u00B7 Redo: 0"))) << panel->HistoryText().toStdString();

  // A Replace refused (Target empty) keeps nothing; Open begins a new history.
  form.State().Target.SetContent(Bytes{});
  answerer.answers = {QMessageBox::Ok};
  RunAction(form, "mnuCommandReplace");
  EXPECT_EQ(form.History().UndoCount(), 1u);
  zelvo::testing::TempFolder folder("zelvo-chain");
  const std::string path = (folder.Path() / "next.bin").string();
  ASSERT_TRUE(WriteFile(path, Bytes{7, 7, 7}));
  ASSERT_TRUE(form.OpenFile(QString::fromStdString(path)));
  WaitIdle(form);
  EXPECT_EQ(form.History().UndoCount(), 0u);
  EXPECT_FALSE(form.UndoReplace());
  EXPECT_EQ(form.State().Source.Content(), (Bytes{7, 7, 7}));
}

TEST_F(ChainWindow, TheChainsRecipeIsSavedLoadedAndRunOnAnotherFile) {
  MainWindow form;
  BoxAnswerer answerer;
  zelvo::testing::TempFolder folder("zelvo-chain");
  const std::string recipeFile = (folder.Path() / "chain.recipe").string();
  const std::string other = (folder.Path() / "other.bin").string();
  const Bytes otherBytes = Samples(2500, 7);
  ASSERT_TRUE(WriteFile(other, otherBytes));
  std::deque<std::string> names;
  form.Port().SetFileNameChooser([&](FileDialogMode) -> std::optional<std::string> {
    if (names.empty()) return std::nullopt;
    std::string next = names.front();
    names.pop_front();
    return next;
  });
  form.State().Source.SetContent(EncodedBySteps(kRecipe, Samples(3000, 3)));
  RunAction(form, "mnuViewChain");
  ChainPanel* panel = form.Chain();

  names = {recipeFile};
  panel->findChild<QPushButton*>(QStringLiteral("chainSave"))->click();
  Bytes saved;
  ASSERT_TRUE(ReadFile(recipeFile, saved, 1000));
  EXPECT_TRUE(std::string(saved.begin(), saved.end()).ends_with(std::string("\n") + kRecipe + "\n"));
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Recipe saved to chain.recipe"))) << form.StatusText().toStdString();

  // Load offers the file's recipe in the Apply Recipe dialog; OK applies it to the Source.
  const Bytes source = form.State().Source.Content();
  QString shown;
  names = {recipeFile};
  AcceptRecipeDialog(shown);
  panel->findChild<QPushButton*>(QStringLiteral("chainLoad"))->click();
  WaitIdle(form);
  EXPECT_EQ(shown.toStdString(), kRecipe);
  EXPECT_EQ(form.State().Target.Content(), EncodedBySteps(kRecipe, source));

  // Run on another file: Open, then the chain over it.
  names = {other};
  panel->findChild<QPushButton*>(QStringLiteral("chainAnotherFile"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy() && form.State().Target.Length() > 0; }, 60000));
  WaitIdle(form);
  EXPECT_EQ(form.State().Source.Content(), otherBytes);
  EXPECT_EQ(form.State().Target.Content(), EncodedBySteps(kRecipe, otherBytes));
  EXPECT_EQ(form.OriginText(Pane::Target).toStdString(), "recipe delta:2:order=2,transpose:2,zstd:19 of Source");
  EXPECT_TRUE(answerer.seen.empty());
}

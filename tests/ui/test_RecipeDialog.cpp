// Recipes in the window on the offscreen platform: Copy Target Recipe of a
// buffer gives the recipe that made it, Apply Recipe of that text over the
// original Source gives the same bytes as the encode steps, and a recipe that
// is refused (by the parser or by one of its steps) leaves both buffers.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/ui/QtTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/MenuModel.h"
#include "ui/RecipeDialog.h"
#include "workbench/MethodStep.h"
#include "workbench/Pipelines.h"
#include "workbench/Steps.h"

using namespace zelvo;
using zelvo::testing::BoxAnswerer;

namespace {

// 16-bit little-endian samples that rise smoothly: a second difference
// (delta:2:order=2) turns them into runs that ZLib packs well.
Bytes Samples() {
  Bytes bytes;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const std::uint32_t sample = 1000 + 3 * i + i * i / 64;
    bytes.push_back(static_cast<std::uint8_t>(sample));
    bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
  }
  return bytes;
}

constexpr const char* kRecipe = "delta:2:order=2,zlib";

// The bytes of the encode steps of `recipe` one over the other.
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

template <typename T>
T* Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return child;
}

// Runs `answer` on the recipe dialog once it is up.
void WhenDialogShows(std::function<void(RecipeDialog&)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto* dialog = qobject_cast<RecipeDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    answer(*dialog);
  });
  timer->start();
}

QPushButton* Button(RecipeDialog& dialog, QDialogButtonBox::StandardButton which) {
  return Child<QDialogButtonBox>(dialog, "dlgButtons")->button(which);
}

void WaitIdle(MainWindow& form) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000));
}

class RecipeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    zelvo::testing::EnsureApplication();
    QSettings().clear();
    QApplication::clipboard()->clear();
  }
};

}  // namespace

TEST_F(RecipeWindow, CopiedRecipeAppliedToTheOriginalGivesTheSameTarget) {
  MainWindow form;
  const Bytes source = Samples();
  const Bytes expected = EncodedBySteps(kRecipe, source);
  form.State().Source.SetContent(Bytes(source));
  form.State().Target.SetContent(Bytes(expected));

  form.Action("mnuCommandCopyTargetRecipe")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), kRecipe);
  EXPECT_TRUE(form.StatusText().contains(QLatin1String(kRecipe))) << form.StatusText().toStdString();

  // The dialog starts with the clipboard's recipe; OK runs it over the Source.
  form.State().Target.SetContent(Bytes{9, 9, 9});
  QString shown;
  WhenDialogShows([&](RecipeDialog& dialog) {
    shown = Child<QLineEdit>(dialog, "txtRecipe")->text();
    Button(dialog, QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(form.RunCommand(*FindMenuNode("mnuCommandApplyRecipe")));
  WaitIdle(form);
  EXPECT_EQ(shown.toStdString(), kRecipe);
  EXPECT_EQ(form.State().Target.Content(), expected);
  EXPECT_EQ(form.State().Source.Content(), source);
  EXPECT_EQ(form.OriginText(Pane::Target).toStdString(), std::string("recipe ") + kRecipe + " of Source");
}

TEST_F(RecipeWindow, CopyRecipeOfAnUntaggedBufferCopiesNothingAndSaysSo) {
  MainWindow form;
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  form.State().Source.SetContent(Samples());
  form.Action("mnuCommandCopySourceRecipe")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
  EXPECT_EQ(form.StatusText(), QStringLiteral("Source has no format tag: no recipe copied"));
}

TEST_F(RecipeWindow, ARecipeTheParserRefusesShowsItsMessageAndRunsNothing) {
  for (const char* bad : {"delta:3,zlib", "zlib,nosuch", "delta:2:order=9", "zlib,,rle"}) {
    MainWindow form;
    const Bytes source = Samples();
    const Bytes target{5, 6, 7};
    form.State().Source.SetContent(Bytes(source));
    form.State().Target.SetContent(Bytes(target));
    std::string parserError;
    ASSERT_FALSE(ParseSteps(bad, &parserError)) << bad;
    QString error;
    bool okEnabled = true;
    bool stillUp = false;
    WhenDialogShows([&](RecipeDialog& dialog) {
      Child<QLineEdit>(dialog, "txtRecipe")->setText(QString::fromLatin1(bad));
      error = dialog.ErrorText();
      okEnabled = Button(dialog, QDialogButtonBox::Ok)->isEnabled();
      dialog.findChild<QDialogButtonBox*>()->accepted();  // Enter on the field: OK's signal without the button
      stillUp = dialog.isVisible();
      Button(dialog, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_TRUE(form.RunCommand(*FindMenuNode("mnuCommandApplyRecipe"))) << bad;
    EXPECT_FALSE(form.IsBusy()) << bad;
    EXPECT_EQ(error.toStdString(), parserError) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
    EXPECT_FALSE(okEnabled) << bad;
    EXPECT_TRUE(stillUp) << bad;
    EXPECT_EQ(form.State().Source.Content(), source) << bad;
    EXPECT_EQ(form.State().Target.Content(), target) << bad;
  }
}

TEST_F(RecipeWindow, ARefusedStepShowsItsOwnMessageAndLeavesBothBuffers) {
  // ZLib's output does not shrink under RLE, whose size rule then refuses the
  // last step after two have run.
  MainWindow form;
  const Bytes source = Samples();
  const Bytes target{5, 6, 7};
  form.State().Source.SetContent(Bytes(source));
  form.State().Target.SetContent(Bytes(target));
  std::string error;
  auto steps = ParseSteps(std::string(kRecipe) + ",rle", &error);
  ASSERT_TRUE(steps) << error;
  const MethodStep rleStep = steps->back();
  const StepResult rle = EncodeStep(rleStep, EncodedBySteps(kRecipe, source));
  ASSERT_EQ(rle.outcome, Outcome::PayloadRefused);
  const auto message = EncodeMessage(*rleStep.row, rle);
  ASSERT_TRUE(message);

  BoxAnswerer boxes;
  ASSERT_TRUE(form.ApplyRecipe(std::move(*steps)));
  WaitIdle(form);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].title.toStdString(), message->title);
  EXPECT_EQ(boxes.seen[0].text.toStdString(), message->text);
  EXPECT_EQ(form.State().Source.Content(), source);
  EXPECT_EQ(form.State().Target.Content(), target);
  EXPECT_TRUE(form.OriginText(Pane::Target).startsWith(QLatin1String("refused: Target unchanged")))
      << form.OriginText(Pane::Target).toStdString();
}

TEST_F(RecipeWindow, FromFileReadsARecipeFileAsZelvoEncodeDoes) {
  zelvo::testing::TempFolder folder("zelvo-recipe-dialog");
  const std::string good = (folder.Path() / "good.recipe").string();
  const std::string twice = (folder.Path() / "twice.recipe").string();
  std::ofstream(good) << "# the samples\n\n  " << kRecipe << " \r\n";
  std::ofstream(twice) << "zlib\n# another\nrle\n";

  RecipeDialog dialog(QString{});
  EXPECT_TRUE(Child<QLineEdit>(dialog, "txtRecipe")->text().isEmpty());
  EXPECT_FALSE(Button(dialog, QDialogButtonBox::Ok)->isEnabled());
  ASSERT_TRUE(dialog.LoadFile(QString::fromStdString(good)));
  EXPECT_EQ(dialog.RecipeText().toStdString(), kRecipe);
  ASSERT_TRUE(dialog.Steps());
  EXPECT_EQ(PrintSteps(*dialog.Steps()), kRecipe);
  EXPECT_TRUE(Button(dialog, QDialogButtonBox::Ok)->isEnabled());

  // A refused file keeps the field and says why, in zelvo's words.
  EXPECT_FALSE(dialog.LoadFile(QString::fromStdString(twice)));
  EXPECT_EQ(dialog.RecipeText().toStdString(), kRecipe);
  EXPECT_EQ(dialog.ErrorText().toStdString(),
            twice + " line 3: a second recipe; a recipe file holds one (join the steps with commas)");
}

TEST_F(RecipeWindow, TheClipboardFillsTheFieldOnlyWhenItIsARecipe) {
  EXPECT_EQ(RecipeDialog(QStringLiteral(" zlib,rle\n")).RecipeText(), QStringLiteral("zlib,rle"));
  EXPECT_TRUE(RecipeDialog(QStringLiteral("some words from elsewhere")).RecipeText().isEmpty());
}

// The parameter dialog of a parameterised method on the offscreen platform:
// its fields as detection fills them, and the window's Encode… and Decode items
// that run through it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <string>

#include "tests/ui/QtTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/MenuModel.h"
#include "ui/StepDialog.h"
#include "workbench/Detect.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

using namespace zelvo;

namespace {

constexpr std::uint32_t kColumns = 37;
constexpr std::uint32_t kRows = 12;

// A 16-bit PGM image: its header, then rows of big-endian samples that change
// smoothly along and across the rows.
Bytes Pgm() {
  const std::string header = "P5\n" + std::to_string(kColumns) + " " + std::to_string(kRows) + "\n65535\n";
  Bytes bytes(header.begin(), header.end());
  for (std::uint32_t y = 0; y < kRows; ++y)
    for (std::uint32_t x = 0; x < kColumns; ++x) {
      const std::uint32_t sample = 9000 + 300 * x + 170 * y + (x * y) % 7;
      bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
      bytes.push_back(static_cast<std::uint8_t>(sample));
    }
  return bytes;
}

std::size_t PgmHeaderLength() { return Pgm().size() - 2 * kColumns * kRows; }

template <typename T>
T* Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return child;
}

const MethodRow& Row(const char* name) {
  const MethodRow* row = FindMethodByName(name);
  if (row == nullptr) throw std::runtime_error(std::string("no method ") + name);
  return *row;
}

// Runs `answer` on the dialog once it is up (a modal dialog's exec() returns
// only when it is answered).
void WhenDialogShows(std::function<void(StepDialog&)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto* dialog = qobject_cast<StepDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    answer(*dialog);
  });
  timer->start();
}

void Press(StepDialog& dialog, QDialogButtonBox::StandardButton which) {
  Child<QDialogButtonBox>(dialog, "dlgButtons")->button(which)->click();
}

class StepDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelvo::testing::EnsureApplication();
    QSettings().clear();
  }
};

}  // namespace

TEST_F(StepDialogTest, GridFieldsComeFromThePgmHeader) {
  const Bytes pgm = Pgm();
  StepDialog dialog(Row("grid"), pgm);
  EXPECT_EQ(Child<QComboBox>(dialog, "cboWidth")->currentText(), "2");
  EXPECT_EQ(Child<QComboBox>(dialog, "cboByteOrder")->currentIndex(), 1);  // big-endian
  EXPECT_EQ(Child<QSpinBox>(dialog, "spnRow")->value(), static_cast<int>(kColumns));
  EXPECT_EQ(Child<QSpinBox>(dialog, "spnHeader")->value(), static_cast<int>(PgmHeaderLength()));
  EXPECT_TRUE(dialog.ReasonText().contains(QStringLiteral("(from the PGM header)")))
      << dialog.ReasonText().toStdString();
  const std::string recipe = "grid:2:row=37:pred=gradient:be:head=" + std::to_string(PgmHeaderLength());
  EXPECT_EQ(dialog.RecipeText().toStdString(), recipe);

  // The recipe follows the fields as they change.
  Child<QComboBox>(dialog, "cboPredictor")->setCurrentIndex(1);
  Child<QSpinBox>(dialog, "spnHeader")->setValue(0);
  EXPECT_EQ(dialog.RecipeText().toStdString(), "grid:2:row=37:pred=up:be");
  Child<QComboBox>(dialog, "cboWidth")->setCurrentText("1");
  EXPECT_FALSE(Child<QComboBox>(dialog, "cboByteOrder")->isEnabled());
  EXPECT_EQ(dialog.RecipeText().toStdString(), "grid:1:row=37:pred=up");
}

TEST_F(StepDialogTest, EachMethodShowsTheFieldsItTakes) {
  const Bytes pgm = Pgm();
  const struct {
    const char* method;
    std::vector<const char*> fields;
    std::vector<const char*> absent;
  } cases[] = {
      {"delta", {"cboWidth", "spnOrder", "spnDistance", "cboByteOrder", "spnHeader"}, {"spnRow", "spnLevel"}},
      {"transpose", {"cboWidth", "spnHeader"}, {"spnOrder", "cboByteOrder", "spnDistance"}},
      {"xor", {"cboWidth", "spnDistance", "spnHeader"}, {"spnOrder", "cboByteOrder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    StepDialog dialog(Row(c.method), pgm);
    for (const char* name : c.fields) EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
    for (const char* name : c.absent) EXPECT_EQ(dialog.findChild<QWidget*>(name), nullptr) << name;
    // Whatever detection filled in is a step the method takes, and its recipe is the field's text.
    const auto step = dialog.Step();
    ASSERT_TRUE(step);
    EXPECT_EQ(dialog.RecipeText().toStdString(), PrintMethodStep(*step));
  }
}

TEST_F(StepDialogTest, ALayoutFillsOnlyWhatTheMethodTakes) {
  LayoutGuess bytes;  // single bytes, each from the third before it, after a header
  bytes.width = 1;
  bytes.distance = 3;
  bytes.headerLength = 10;
  LayoutGuess rows;
  rows.width = 4;
  rows.bigEndian = true;
  rows.rowLength = 640;
  rows.predictor = 3;
  const auto params = [](const char* method, const LayoutGuess& guess) {
    StepParams p = ParamsFromLayout(*ArgumentsOf(method), guess);
    return PrintStep({method, p});
  };
  // Transpose has no width 1: it keeps its default and takes the header.
  EXPECT_EQ(params("transpose", bytes), "transpose:2:head=10");
  EXPECT_EQ(params("delta", bytes), "delta:1:dist=3:head=10");
  EXPECT_EQ(params("xor", bytes), "xor:1:dist=3:head=10");
  EXPECT_EQ(params("bit-planes", bytes), "bit-planes:1:head=10");
  EXPECT_EQ(params("grid", rows), "grid:4:row=640:pred=paeth:be");
  EXPECT_EQ(params("delta", rows), "delta:4:be");
  EXPECT_EQ(params("zstd", rows), "zstd:19");

  DetectReport report;
  report.guesses = {bytes, rows};
  EXPECT_EQ(GuessFor("grid", report), &report.guesses[1]);
  EXPECT_EQ(GuessFor("delta", report), &report.guesses[0]);
  EXPECT_EQ(GuessFor("xor", report), &report.guesses[0]);  // no xor guess: the best one
  EXPECT_EQ(GuessFor("grid", DetectReport{}), nullptr);
}

TEST_F(StepDialogTest, ALevelMethodAsksForItsLevel) {
  // The back-ends' levels come from the same table, whether or not the method
  // table has their rows.
  const auto xz = ArgumentsOf("xz");
  ASSERT_TRUE(xz);
  EXPECT_EQ(xz->positional, PositionalKind::Level);
  EXPECT_EQ(xz->allowed.front(), 0);
  EXPECT_EQ(xz->allowed.back(), 9);
  EXPECT_TRUE(xz->extreme);
  // The dialog needs of a row only its names: one stands in for the xz row.
  MethodRow row{};
  row.cliName = "xz";
  row.methodName = "XZ";
  StepDialog dialog(row, Pgm());
  EXPECT_FALSE(Child<QLabel>(dialog, "lblReason")->isVisibleTo(&dialog));
  Child<QSpinBox>(dialog, "spnLevel")->setValue(9);
  Child<QWidget>(dialog, "chkExtreme")->setProperty("checked", true);
  EXPECT_EQ(dialog.RecipeText().toStdString(), "xz:9e");
  EXPECT_EQ(PrintMethodStep(*dialog.Step()), "xz:9e");
}

TEST_F(StepDialogTest, OkEncodesAsTheStepDoesAndDecodeUndoesIt) {
  MainWindow form;
  const Bytes pgm = Pgm();
  form.State().Source.SetContent(Bytes(pgm));
  std::string recipe;
  WhenDialogShows([&](StepDialog& dialog) {
    Child<QSpinBox>(dialog, "spnRow")->setValue(kColumns + 1);  // a change of the user's is what runs
    recipe = dialog.RecipeText().toStdString();
    Press(dialog, QDialogButtonBox::Ok);
  });
  ASSERT_TRUE(form.RunCommand(*FindMenuNode("mnuTransformGridEncode")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000));
  ASSERT_EQ(recipe, "grid:2:row=38:pred=gradient:be:head=" + std::to_string(PgmHeaderLength()));

  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  ASSERT_TRUE(steps) << error;
  StepResult expected = EncodeStep(steps->front(), pgm);
  ASSERT_TRUE(expected.Ok());
  EXPECT_EQ(form.State().Target.Content(), expected.bytes);
  EXPECT_EQ(form.State().Source.Content(), pgm);

  // Decode needs no dialog: the header of the payload holds the parameters.
  form.State().Source.SetContent(Bytes(expected.bytes));
  ASSERT_TRUE(form.RunCommand(*FindMenuNode("mnuTransformGridDecode")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(form.State().Target.Content(), pgm);
}

TEST_F(StepDialogTest, CancelLeavesBothBuffers) {
  MainWindow form;
  const Bytes pgm = Pgm();
  const Bytes target{5, 6, 7};
  form.State().Source.SetContent(Bytes(pgm));
  form.State().Target.SetContent(Bytes(target));
  bool shown = false;
  WhenDialogShows([&](StepDialog& dialog) {
    shown = true;
    Press(dialog, QDialogButtonBox::Cancel);
  });
  EXPECT_TRUE(form.RunCommand(*FindMenuNode("mnuTransformDeltaEncode")));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form.IsBusy());
  EXPECT_EQ(form.State().Source.Content(), pgm);
  EXPECT_EQ(form.State().Target.Content(), target);
}

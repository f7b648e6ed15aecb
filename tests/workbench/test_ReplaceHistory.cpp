// The undo history of Replace Source With Target and the recipe file writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/CodecTypes.h"
#include "core/FileIO.h"
#include "tests/support/TempFolder.h"
#include "workbench/RecipeFile.h"
#include "workbench/ReplaceHistory.h"

namespace zelvo {
namespace {

BufferPair Pair(std::size_t sourceBytes, std::uint8_t sourceFill, std::size_t targetBytes, std::uint8_t targetFill,
                std::string origin = {}) {
  BufferPair pair;
  pair.source.SetContent(Bytes(sourceBytes, sourceFill));
  pair.target.SetContent(Bytes(targetBytes, targetFill));
  pair.sourceOrigin = std::move(origin);
  return pair;
}

std::uint8_t SourceFill(const BufferPair& pair) { return pair.source.Length() == 0 ? 0 : pair.source.View()[0]; }

TEST(ReplaceHistory, UndoAndRedoWalkTheReplacesBothWays) {
  ReplaceHistory history;
  // Source A, Target B; Replace makes B, B; a new Target C; Replace makes C, C.
  EXPECT_EQ(history.Record(Pair(3, 'A', 2, 'B', "opened")).dropped, 0u);
  EXPECT_EQ(history.Record(Pair(2, 'B', 4, 'C')).dropped, 0u);
  BufferPair now = Pair(4, 'C', 4, 'C');

  ASSERT_TRUE(history.Undo(now));
  EXPECT_EQ(now.source.Content(), Bytes(2, 'B'));
  EXPECT_EQ(now.target.Content(), Bytes(4, 'C'));
  ASSERT_TRUE(history.Undo(now));
  EXPECT_EQ(now.source.Content(), Bytes(3, 'A'));
  EXPECT_EQ(now.target.Content(), Bytes(2, 'B'));
  EXPECT_EQ(now.sourceOrigin, "opened");
  EXPECT_FALSE(history.Undo(now));
  EXPECT_EQ(now.source.Content(), Bytes(3, 'A'));
  EXPECT_EQ(history.RedoCount(), 2u);

  ASSERT_TRUE(history.Redo(now));
  EXPECT_EQ(now.source.Content(), Bytes(2, 'B'));
  ASSERT_TRUE(history.Redo(now));
  EXPECT_EQ(now.source.Content(), Bytes(4, 'C'));
  EXPECT_EQ(now.target.Content(), Bytes(4, 'C'));
  EXPECT_FALSE(history.Redo(now));
  EXPECT_EQ(history.UndoCount(), 2u);
  EXPECT_EQ(history.HeldBytes(), 5u + 6u);

  // A new Replace after an undo ends the redo.
  ASSERT_TRUE(history.Undo(now));
  history.Record(Pair(1, 'D', 1, 'E'));
  EXPECT_EQ(history.RedoCount(), 0u);
  EXPECT_FALSE(history.Redo(now));
  EXPECT_EQ(history.HeldBytes(), 5u + 2u);
}

TEST(ReplaceHistory, BoundsDropTheOldestAndSaySo) {
  struct Case {
    const char* what;
    std::size_t budget;
    std::size_t depth;
    std::size_t states;        // recorded, each 10 + 10 bytes, source filled 1, 2, ...
    std::size_t kept;
    std::size_t lastDropped;   // by the last Record
  };
  const Case cases[] = {
      {"within both bounds", 100, 16, 5, 5, 0},
      {"bytes: 60 hold three states", 60, 16, 5, 3, 1},
      {"states: depth of two", 1000, 2, 5, 2, 1},
      {"no state fits", 10, 16, 3, 0, 0},
  };
  for (const Case& c : cases) {
    ReplaceHistory history(c.budget, c.depth);
    HistoryTrim last;
    for (std::size_t i = 1; i <= c.states; ++i) last = history.Record(Pair(10, static_cast<std::uint8_t>(i), 10, 0));
    EXPECT_EQ(history.UndoCount(), c.kept) << c.what;
    EXPECT_EQ(last.dropped, c.lastDropped) << c.what;
    EXPECT_LE(history.HeldBytes(), c.budget) << c.what;
    EXPECT_EQ(last.notKept, c.kept == 0) << c.what;
    // What is kept is the newest states, in order.
    BufferPair now;
    for (std::size_t i = c.states; i > c.states - c.kept; --i) {
      ASSERT_TRUE(history.Undo(now)) << c.what;
      EXPECT_EQ(SourceFill(now), i) << c.what;
    }
    EXPECT_FALSE(history.Undo(now)) << c.what;
  }
  EXPECT_EQ(TrimNotice({}, 512u << 20), "");
  EXPECT_EQ(TrimNotice({1, false}, 512u << 20),
            "Undo history full: the oldest state was dropped to stay within 512 MiB");
  EXPECT_EQ(TrimNotice({2, false}, 1500),
            "Undo history full: the 2 oldest states were dropped to stay within 1,500 bytes");
  EXPECT_EQ(TrimNotice({0, true}, 512u << 20),
            "Undo history: the buffers are larger than 512 MiB and cannot be undone");
}

TEST(ReplaceHistory, AnUndoWhoseBuffersDoNotFitHasNoRedo) {
  ReplaceHistory history(30, 16);
  history.Record(Pair(5, 'A', 5, 'B'));
  BufferPair now = Pair(20, 'C', 20, 'C');
  HistoryTrim trim;
  ASSERT_TRUE(history.Undo(now, &trim));
  EXPECT_TRUE(trim.notKept);
  EXPECT_EQ(now.source.Content(), Bytes(5, 'A'));
  EXPECT_EQ(history.RedoCount(), 0u);
  EXPECT_EQ(history.HeldBytes(), 0u);
}

TEST(RecipeFile, WrittenRecipeReadsBackAndBadOnesAreRefused) {
  testing::TempFolder folder("zelvo-recipe");
  const std::string path = (folder.Path() / "chain.recipe").string();
  std::string error;
  ASSERT_TRUE(WriteRecipeFile(path, "delta:2,transpose:2,xz", "made from\ndata.bin", "chain.recipe", &error)) << error;
  Bytes written;
  ASSERT_TRUE(ReadFile(path, written, 1000));
  EXPECT_EQ(std::string(written.begin(), written.end()), "# made from data.bin\ndelta:2,transpose:2,xz\n");
  const auto read = ReadRecipeFile(path, "chain.recipe", &error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(*read, "delta:2,transpose:2,xz");
  // Replaces a file of the name.
  ASSERT_TRUE(WriteRecipeFile(path, "zstd", "", "chain.recipe", &error)) << error;
  EXPECT_EQ(ReadRecipeFile(path, "chain.recipe", &error).value_or(""), "zstd");

  for (const char* bad : {"", "  ", "#zstd", "zstd\nxz"}) {
    error.clear();
    EXPECT_FALSE(WriteRecipeFile(path, bad, "", "chain.recipe", &error)) << bad;
    EXPECT_EQ(error, "chain.recipe: a recipe file holds one recipe of one line") << bad;
  }
  EXPECT_EQ(ReadRecipeFile(path, "chain.recipe", &error).value_or(""), "zstd");
  error.clear();
  EXPECT_FALSE(WriteRecipeFile((folder.Path() / "missing" / "x.recipe").string(), "zstd", "", "x.recipe", &error));
  EXPECT_EQ(error.rfind("x.recipe: ", 0), 0u) << error;
}

}  // namespace
}  // namespace zelvo

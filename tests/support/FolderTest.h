// A test with a folder of its own (removed after it, whatever it holds) and
// the two file helpers most command tests need.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/TempFolder.h"

namespace zelvo::testing {

class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(std::string_view prefix) : folder_(prefix), dir(folder_.Path()) {}

  // Writes `bytes` to the file `name` in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

 private:
  TempFolder folder_;

 protected:
  const std::filesystem::path dir;
};

}  // namespace zelvo::testing

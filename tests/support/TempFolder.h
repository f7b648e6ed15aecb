// A folder of one test's own under the system's temporary folder, removed with
// everything in it when the object goes, whatever permissions the test left on
// it or inside it. mkdtemp gives each one a new name, so tests that run side by
// side (ctest -j, one process per test) never meet in the same folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::testing {

class TempFolder {
 public:
  // The folder is named PREFIX-XXXXXX ("zelvo-cli-k3Jd9a").
  explicit TempFolder(std::string_view prefix) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = name.data();
    // Open to other accounts as a folder of create_directories is (0755), so
    // that a stretch of a test run as the unprivileged account reaches it.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
      if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zelvo::testing

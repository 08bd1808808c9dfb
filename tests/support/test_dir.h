// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace klmr {

class TestDir {
 public:
  TestDir() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("klmr-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  ~TestDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  std::string path() const { return dir_.string(); }

  // Sorted names in a subfolder ("" for the folder itself).
  std::vector<std::string> entries(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? dir_ : dir_ / sub)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace klmr

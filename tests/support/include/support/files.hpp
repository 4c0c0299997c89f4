#pragma once
// Files in the test world: its temporary directory, whole-file reads and
// writes, and a throwaway folder.
#include <filesystem>
#include <string>

namespace support {

// The test world's TMPDIR (/tmp when unset or empty).
std::filesystem::path tmp_dir();

// The whole file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Replaces the file's content with `bytes`.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A fresh folder under the test world's TMPDIR, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace support

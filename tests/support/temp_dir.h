// A fresh directory under TMPDIR (or under parent) for one test, removed
// with everything in it.
#pragma once

#include <string>

namespace vorl::test {

class TempDir {
public:
    TempDir();
    // Under parent, e.g. /dev/shm: a directory below /dev a test may write.
    explicit TempDir(const std::string &parent);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vorl::test

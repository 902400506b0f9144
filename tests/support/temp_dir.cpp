/*
 * Creates a uniquely named directory and deletes it when the object goes away.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vorl::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string &parent) {
    path_ = (std::filesystem::path(parent) / "vorl-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so path_ then holds the real name.
    if (::mkdtemp(path_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

}  // namespace vorl::test

// The directories of a file the program keeps for its user (the config in
// $XDG_CONFIG_HOME, the history in $XDG_STATE_HOME), made when missing.
#pragma once

#include <string>

#include "hostlib/core/error.h"

namespace vorl::host {

// Makes every directory that path names before its file name, each missing
// one readable by its owner only (0700). False with *error (kind input,
// "cannot make the directory DIR: why") when one cannot be made, or when
// something that is not a directory stands in its place.
bool makeParentDirectories(const std::string &path, Error *error);

}  // namespace vorl::host

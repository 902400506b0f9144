// How --open gives the browser the address without putting its token on a
// command line (where every user of the machine can read it): a page that
// sends the browser on to the address, in a new directory only this user
// can enter, readable by this user alone; the browser is given the file's
// name. Both are removed when this object goes.
#pragma once

#include <optional>
#include <string>

#include "hostlib/core/error.h"

namespace vorl::serve {

class BrowserHandoff {
public:
    // The page for url in a new private directory under $XDG_RUNTIME_DIR
    // (else $TMPDIR, else /tmp); nullopt with *error when it cannot be made.
    static std::optional<BrowserHandoff> create(const std::string &url, host::Error *error);

    BrowserHandoff(BrowserHandoff &&other) noexcept;
    BrowserHandoff &operator=(BrowserHandoff &&other) noexcept;
    BrowserHandoff(const BrowserHandoff &) = delete;
    BrowserHandoff &operator=(const BrowserHandoff &) = delete;
    ~BrowserHandoff();

    // "file:///run/user/1000/vorl-serve-Ab12Cd/open.html"
    std::string fileUrl() const { return "file://" + file_; }

private:
    BrowserHandoff(std::string directory, std::string file)
        : directory_(std::move(directory)), file_(std::move(file)) {}
    void remove();

    std::string directory_;
    std::string file_;
};

}  // namespace vorl::serve

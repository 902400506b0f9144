// The browsers that exchanged the token: each one's session cookie and form
// token. At most kMax at once; a new one makes room by ending the session
// seen longest ago, never one the caller keeps (the browser that runs a
// wizard). An ended session is remembered for a while, so that its browser
// is told it was ended instead of being refused without a word.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::serve {

class Sessions {
public:
    static constexpr size_t kMax = 64;
    static constexpr size_t kEndedKept = 256;

    struct Issued {
        std::string cookie;
        std::string formToken;
    };
    using Keep = std::function<bool(const std::string &cookie)>;

    // A new session (nullopt when the random source fails). When kMax are
    // open, the one seen longest ago that keep() does not want ends; when
    // keep() wants them all, none does and there is one more.
    std::optional<Issued> open(const Keep &keep);
    // The form token of the open session cookie names, which counts as seen;
    // "" for any other cookie. Compared in constant time: a cookie is a secret.
    std::string formTokenOf(std::string_view cookie);
    // Whether cookie names a session that was ended to make room.
    bool wasEnded(std::string_view cookie) const;
    size_t size() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Session {
        std::string formToken;
        Clock::time_point seen;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Session> open_;
    std::deque<std::string> ended_;  // oldest first
};

}  // namespace vorl::serve

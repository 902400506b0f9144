/*
 * Keeps the table of open browser sessions and a bounded list of ended cookies, both guarded by
 * one mutex, so that a lookup can tell a live session from an evicted one.
 */
#include "apps/serve/sessions.h"

#include "apps/serve/tokens.h"

namespace vorl::serve {

std::optional<Sessions::Issued> Sessions::open(const Keep &keep) {
    std::optional<std::string> cookie = randomToken(nullptr);
    std::optional<std::string> form = randomToken(nullptr);
    // Both secrets are drawn before anything is ended, so a failing random source costs no browser
    // its session.
    if (!cookie || !form) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (open_.size() >= kMax) {
        auto oldest = open_.end();
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (oldest != open_.end() && it->second.seen >= oldest->second.seen) continue;
            // keep() runs with mutex_ held and must not call back into this object. If it keeps
            // all 64, oldest stays end() and the table grows to 65.
            if (!keep(it->first)) oldest = it;
        }
        if (oldest != open_.end()) {
            // Copied before the erase, which destroys the key.
            ended_.push_back(oldest->first);
            if (ended_.size() > kEndedKept) ended_.pop_front();
            open_.erase(oldest);
        }
    }
    open_[*cookie] = {*form, Clock::now()};
    return Issued{std::move(*cookie), std::move(*form)};
}

std::string Sessions::formTokenOf(std::string_view cookie) {
    if (cookie.empty()) return {};
    std::lock_guard lock(mutex_);
    std::string found;
    // No early exit on a match, so the time does not tell which entry matched.
    for (auto &[id, session] : open_) {
        if (sameSecret(id, cookie)) {
            session.seen = Clock::now();
            found = session.formToken;
        }
    }
    return found;
}

bool Sessions::wasEnded(std::string_view cookie) const {
    if (cookie.empty()) return false;
    std::lock_guard lock(mutex_);
    bool found = false;
    for (const std::string &id : ended_) found |= sameSecret(id, cookie);
    return found;
}

size_t Sessions::size() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

}  // namespace vorl::serve

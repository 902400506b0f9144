// Who keeps a connection slot: the deadlines close requests not yet in and
// answers not taken, a newcomer past a limit closes someone to make room
// (a client that has gone first, never a request with a session being
// answered), and only what is left is refused.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/serve/connection_guard.h"

namespace vorl::serve {
namespace {

using Clock = ConnectionGuard::Clock;
using std::chrono::seconds;

struct Guarded {
    explicit Guarded(GuardLimits limits)
        : guard(
              limits, [this](int fd) { closed.push_back(fd); }, [this](int fd) { return gone.count(fd) == 0; }) {}
    std::vector<int> closed;
    std::set<int> gone;  // sockets whose client has closed its end
    ConnectionGuard guard;
    int ids[40]{};
    const Clock::time_point t0 = Clock::now();
    // Connection n from address, accepted at t0 + at seconds, with socket 100 + n.
    bool open(int n, int at, const std::string &address = "a") {
        if (!guard.admit(address)) return false;
        guard.opened(&ids[n], 100 + n, t0 + seconds(at));
        return true;
    }
    bool in(int n, bool session, int at) { return guard.requestIn(&ids[n], session, t0 + seconds(at)); }
};

TEST(ConnectionGuard, SlowRequestsMakeRoomAndEndAtTheDeadlineAnswersBeingComputedNever) {
    Guarded g(GuardLimits{4, 4, 2, seconds(5)});
    ASSERT_TRUE(g.open(0, 0));
    ASSERT_TRUE(g.open(1, 1));
    g.in(0, true, 1);  // being answered: out of the waiting part
    ASSERT_TRUE(g.open(2, 2));
    EXPECT_TRUE(g.closed.empty());
    // Two wait (1 and 2): the third newcomer closes 1, the one waiting longest.
    ASSERT_TRUE(g.open(3, 3));
    EXPECT_EQ(g.closed, std::vector<int>{101});
    g.guard.closed(&g.ids[1]);
    g.in(2, true, 3);
    g.in(3, true, 3);
    // 0, 2 and 3 are answered for a session, 4 waits: the fifth closes 4;
    // with 4 answered too, the sixth is refused.
    ASSERT_TRUE(g.open(4, 4));
    ASSERT_TRUE(g.open(5, 4));
    EXPECT_EQ(g.closed.back(), 104);
    g.guard.closed(&g.ids[4]);
    g.in(5, true, 4);
    EXPECT_FALSE(g.guard.admit("a"));
    EXPECT_EQ(g.guard.counts().refused, 1u);
    // An answer being computed, however long, is not cut; one that waits
    // for its request is, after 5 s.
    g.guard.answered(&g.ids[5], g.t0 + seconds(5));
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(9)), 0u);
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(10)), 1u);
    EXPECT_EQ(g.closed.back(), 105);
    // A connection already shut down is not shut down again nor counted.
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(60)), 0u);
    EXPECT_EQ(g.guard.counts().open, 3u);  // 0, 2 and 3, being answered
}

TEST(ConnectionGuard, AnAnswerMustBeTakenWithinTheDeadlinePlusItsSizeAtTheMinimumRate) {
    Guarded g(GuardLimits{4, 4, 4, seconds(5), 1000});
    ASSERT_TRUE(g.open(0, 0));
    g.in(0, true, 0);
    g.guard.sending(&g.ids[0], 3000, g.t0 + seconds(1));  // due at 1 + 5 + 3 s
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(8)), 0u);
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(9)), 1u);
    // Taken in time: the next request's deadline counts from then.
    ASSERT_TRUE(g.open(1, 10));
    g.in(1, false, 10);
    g.guard.sending(&g.ids[1], 0, g.t0 + seconds(10));
    g.guard.answered(&g.ids[1], g.t0 + seconds(14));
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(18)), 0u);
    EXPECT_EQ(g.guard.expire(g.t0 + seconds(19)), 1u);
    EXPECT_EQ(g.closed, (std::vector<int>{100, 101}));
}

TEST(ConnectionGuard, AConnectionWithoutASessionGetsAFewAnswersOnly) {
    Guarded g(GuardLimits{4, 4, 4, seconds(5), 1000, 3});
    ASSERT_TRUE(g.open(0, 0));
    ASSERT_TRUE(g.open(1, 0));
    std::vector<bool> last0, last1;
    for (int i = 0; i < 4; ++i) {
        last0.push_back(g.in(0, false, i));
        g.guard.answered(&g.ids[0], g.t0 + seconds(i));
        last1.push_back(g.in(1, true, i));
        g.guard.answered(&g.ids[1], g.t0 + seconds(i));
    }
    EXPECT_EQ(last0, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(last1, (std::vector<bool>{false, false, false, false}));
}

TEST(ConnectionGuard, ANewcomerClosesTheBusiestConnectionWithoutASessionNeverASessionsRequest) {
    // Four slots, three per address. Slow readers from a and b fill them,
    // with answers being sent; the session's browser has one request in.
    Guarded g(GuardLimits{4, 3, 4, seconds(5)});
    ASSERT_TRUE(g.open(0, 0, "a"));
    ASSERT_TRUE(g.open(1, 0, "a"));
    ASSERT_TRUE(g.open(2, 0, "b"));
    ASSERT_TRUE(g.open(3, 0, "a"));
    g.in(3, true, 0);                                                // the session's request, being answered
    for (const auto &[n, at] : {std::pair{1, 1}, {0, 2}, {2, 3}}) {  // 1 has been sending longest, then 0
        g.in(n, false, at);
        g.guard.sending(&g.ids[n], 5000, g.t0 + seconds(at));
    }
    // From a, where three are open: one of a's, not the session's.
    ASSERT_TRUE(g.open(4, 2, "a"));
    EXPECT_EQ(g.closed, std::vector<int>{101});
    g.guard.closed(&g.ids[1]);
    // From c: all four slots taken; the busiest without a session goes.
    ASSERT_TRUE(g.open(5, 2, "c"));
    EXPECT_EQ(g.closed, (std::vector<int>{101, 100}));
    g.guard.closed(&g.ids[0]);
    // A client that has gone counts no more: it is the first to make room,
    // ahead of newcomers still waiting for their request.
    g.gone.insert(104);
    ASSERT_TRUE(g.open(6, 3, "d"));
    EXPECT_EQ(g.closed.back(), 104);
    EXPECT_EQ(g.guard.counts().gone, 1u);
    // With only session requests being answered, a newcomer is refused.
    g.guard.closed(&g.ids[4]);
    for (const int n : {2, 5, 6}) g.in(n, true, 3);
    EXPECT_FALSE(g.guard.admit("e"));
    EXPECT_EQ(g.guard.counts().refused, 1u);
}

}  // namespace
}  // namespace vorl::serve

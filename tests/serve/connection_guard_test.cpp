// Who keeps a connection slot: the deadline closes only requests not yet
// in, a newcomer past the waiting part closes the one that waited longest
// (never one being answered), and the cap refuses what is left.
#include <gtest/gtest.h>

#include <vector>

#include "apps/serve/connection_guard.h"

namespace vorl::serve {
namespace {

using Clock = ConnectionGuard::Clock;
using std::chrono::seconds;

struct Guarded {
    std::vector<int> closed;
    ConnectionGuard guard{GuardLimits{4, 2, seconds(5)}, [this](int fd) { closed.push_back(fd); }};
    int ids[16]{};
    // Connection n, accepted at t0 + at seconds, with socket 100 + n.
    bool open(int n, Clock::time_point t0, int at) {
        if (!guard.admit()) return false;
        guard.opened(&ids[n], 100 + n, t0 + seconds(at));
        return true;
    }
};

TEST(ConnectionGuard, SlowRequestsMakeRoomAndEndAtTheDeadlineButAnswersNever) {
    Guarded g;
    const Clock::time_point t0 = Clock::now();
    ASSERT_TRUE(g.open(0, t0, 0));
    ASSERT_TRUE(g.open(1, t0, 1));
    g.guard.requestIn(&g.ids[0]);  // being answered: out of the waiting part
    ASSERT_TRUE(g.open(2, t0, 2));
    EXPECT_TRUE(g.closed.empty());
    // Two wait (1 and 2): the third newcomer closes 1, the one waiting longest.
    ASSERT_TRUE(g.open(3, t0, 3));
    EXPECT_EQ(g.closed, std::vector<int>{101});
    g.guard.closed(&g.ids[1]);
    g.guard.requestIn(&g.ids[2]);
    g.guard.requestIn(&g.ids[3]);
    // 0, 2 and 3 are answered, 4 waits: four open, the fifth is refused.
    ASSERT_TRUE(g.open(4, t0, 4));
    EXPECT_FALSE(g.guard.admit());
    EXPECT_EQ(g.guard.counts().refused, 1u);
    // The deadline: 4 has waited 5 s; an answer, however long, is not cut.
    EXPECT_EQ(g.guard.expire(t0 + seconds(8)), 0u);
    EXPECT_EQ(g.guard.expire(t0 + seconds(9)), 1u);
    EXPECT_EQ(g.closed, (std::vector<int>{101, 104}));
    // Once answered, a connection's next request has its own 5 s.
    g.guard.answered(&g.ids[0], t0 + seconds(9));
    EXPECT_EQ(g.guard.expire(t0 + seconds(13)), 0u);
    EXPECT_EQ(g.guard.expire(t0 + seconds(14)), 1u);
    EXPECT_EQ(g.closed.back(), 100);
    // A connection already shut down is not shut down again nor counted.
    EXPECT_EQ(g.guard.expire(t0 + seconds(60)), 0u);
    EXPECT_EQ(g.guard.counts().open, 2u);  // 2 and 3, being answered
}

}  // namespace
}  // namespace vorl::serve

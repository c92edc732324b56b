/*
 * Counts live Probe objects in a static, which shows exactly when the autorelease pool or a
 * release destroys one.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"

namespace {

struct Probe : qe::Ref {
    static int alive;
    bool initOk = true;
    Probe() { ++alive; }
    ~Probe() override { --alive; }
    bool init(bool ok) { return ok; }
};
int Probe::alive = 0;

TEST(AutoreleasePool, DrainReleasesOnceAndKeepsRetained)
{
    auto& pool = qe::AutoreleasePool::instance();
    // Empties the shared pool first, so the later drain handles just these two probes.
    pool.drain();
    Probe* kept = qe::makeAutoreleased<Probe>(true);
    Probe* dropped = qe::makeAutoreleased<Probe>(true);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    kept->retain();
    EXPECT_EQ(Probe::alive, 2);
    pool.drain();
    EXPECT_EQ(Probe::alive, 1);
    // The drain took the pool's reference; the one from retain() remains.
    EXPECT_EQ(kept->referenceCount(), 1);
    kept->release();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(AutoreleasePool, FailedInitDestroysAndReturnsNull)
{
    EXPECT_EQ(qe::makeAutoreleased<Probe>(false), nullptr);
    EXPECT_EQ(Probe::alive, 0);
}

} // namespace

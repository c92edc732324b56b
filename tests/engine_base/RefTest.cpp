/*
 * Checks how qe::AutoreleasePool and reference counts decide when an object dies. Probe counts its
 * living instances, so the tests read destruction from Probe::alive. The pool is one shared
 * instance, so tests that fill it drain it first and release what they retained before ending.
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
    pool.drain();
    Probe* kept = qe::makeAutoreleased<Probe>(true);
    Probe* dropped = qe::makeAutoreleased<Probe>(true);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    // Two references now: the pool's, given up by the drain, and this one, which leaves a count of
    // 1.
    kept->retain();
    EXPECT_EQ(Probe::alive, 2);
    pool.drain();
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(kept->referenceCount(), 1);
    kept->release();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(AutoreleasePool, DrainSinceAMarkReleasesOnlyWhatCameAfterIt)
{
    auto& pool = qe::AutoreleasePool::instance();
    pool.drain();
    Probe* before = qe::makeAutoreleased<Probe>(true);
    // The mark is the pool's size at this point, so `before` lies below it and survives
    // drainSince.
    const std::size_t mark = pool.size();
    Probe* after = qe::makeAutoreleased<Probe>(true);
    Probe* kept = qe::makeAutoreleased<Probe>(true);
    kept->retain();
    ASSERT_EQ(Probe::alive, 3);
    pool.drainSince(mark);
    EXPECT_EQ(Probe::alive, 2) << "the one made after the mark and not retained is gone";
    EXPECT_TRUE(pool.contains(before));
    EXPECT_FALSE(pool.contains(kept));
    EXPECT_EQ(kept->referenceCount(), 1);
    (void)after;
    kept->release();
    pool.drain();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(AutoreleasePool, FailedInitDestroysAndReturnsNull)
{
    EXPECT_EQ(qe::makeAutoreleased<Probe>(false), nullptr);
    EXPECT_EQ(Probe::alive, 0);
}

} // namespace

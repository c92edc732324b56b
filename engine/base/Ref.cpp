#include "engine/base/Ref.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace qe {

namespace {
// Textures are made on the loader's thread too.
std::atomic<long> liveRefs{0};
} // namespace

Ref::Ref() { liveRefs.fetch_add(1, std::memory_order_relaxed); }

Ref::~Ref() { liveRefs.fetch_sub(1, std::memory_order_relaxed); }

long Ref::liveCount() { return liveRefs.load(std::memory_order_relaxed); }

void Ref::retain()
{
    assert(refCount_ > 0);
    ++refCount_;
}

void Ref::release()
{
    assert(refCount_ > 0);
    // The object may be gone after this, so callers must not touch it without another reference.
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease()
{
    AutoreleasePool::instance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::instance()
{
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::add(Ref* object)
{
    if (objects_.capacity() == 0) objects_.reserve(256);
    objects_.push_back(object);
}

void AutoreleasePool::drain()
{
    // Releasing may autorelease more objects; those wait for the next drain.
    draining_.swap(objects_);
    // The loop walks draining_, so additions to objects_ cannot invalidate its iterators.
    for (Ref* object : draining_) object->release();
    draining_.clear();
}

void AutoreleasePool::drainSince(std::size_t mark)
{
    while (objects_.size() > mark) {
        // Releasing may autorelease more objects: they come after the mark too.
        Ref* object = objects_.back();
        objects_.pop_back();
        object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

} // namespace qe

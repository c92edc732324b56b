#pragma once

#include <cstddef>
#include <vector>

namespace qe {

// Intrusive reference count. A new object holds one reference owned by its creator;
// autorelease() hands that reference to the pool, which drops it at the end of the frame.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    int referenceCount() const { return refCount_; }
    // Objects made and not yet deleted, process-wide: what a soak watches for growth.
    static long liveCount();

protected:
    Ref();

private:
    int refCount_ = 1;
};

// Callback shapes used by the scheduler, actions and widgets: member functions of a Ref.
using ScheduleFn = void (Ref::*)(float dt);
using CallFn = void (Ref::*)();
using SenderFn = void (Ref::*)(Ref* sender);

template <class T>
ScheduleFn scheduleFn(void (T::*fn)(float))
{
    return static_cast<ScheduleFn>(fn);
}
template <class T>
CallFn callFn(void (T::*fn)())
{
    return static_cast<CallFn>(fn);
}
template <class T>
SenderFn senderFn(void (T::*fn)(Ref*))
{
    return static_cast<SenderFn>(fn);
}

class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* object);
    // Releases every object added since the last drain; called once per frame.
    void drain();
    // Releases only what was added after size() was `mark`: work done outside the frame
    // loop (a start-up check) frees what it made without touching what others wait on.
    void drainSince(std::size_t mark);
    bool contains(const Ref* object) const;
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
    std::vector<Ref*> draining_;
};

// Construct-then-init: returns an autoreleased object, or nullptr when init() fails.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args)
{
    T* object = new T();
    if (object->init(static_cast<Args&&>(args)...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

// Holds one reference for as long as it lives.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p)
    {
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : p_(o.p_)
    {
        if (p_) p_->retain();
    }
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~RefPtr()
    {
        if (p_) p_->release();
    }
    RefPtr& operator=(const RefPtr& o)
    {
        reset(o.p_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept
    {
        if (this != &o) {
            if (p_) p_->release();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    void reset(T* p = nullptr)
    {
        if (p) p->retain();
        if (p_) p_->release();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace qe

// Declares `static T* create()` as construct-then-init for a class with `bool init()`.
#define QE_CREATE_FUNC(T)                                                                                              \
    static T* create() { return ::qe::makeAutoreleased<T>(); }

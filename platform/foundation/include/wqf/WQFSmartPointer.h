// Intrusive smart pointer and a reference-counted base for its pointees.
#ifndef WQF_WQFSMARTPOINTER_H
#define WQF_WQFSMARTPOINTER_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <type_traits>

// Holds one reference to a pointee that counts its own references.
// T provides addReference() and removeReference(); removeReference() frees
// the object when its count reaches 0. Taking a pointer (construction, copy,
// assignment) calls addReference(); letting one go (destruction,
// re-assignment, reset) calls removeReference(). A null pointer is allowed
// and never touched. There is deliberately no move: every hand-over is a
// visible add/remove pair, which the pointees' counts rely on.
template <class T>
class WQFSmartPointer {
public:
    WQFSmartPointer() noexcept : m_p(nullptr) {}

    // Implicit, so `AddParam(new CThing(...))` takes the first reference.
    WQFSmartPointer(T* p) : m_p(p) {
        if (m_p != nullptr) m_p->addReference();
    }

    WQFSmartPointer(const WQFSmartPointer& other) : m_p(other.m_p) {
        if (m_p != nullptr) m_p->addReference();
    }

    // From a pointer to a derived class.
    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    WQFSmartPointer(const WQFSmartPointer<U>& other) : m_p(other.get()) {
        if (m_p != nullptr) m_p->addReference();
    }

    ~WQFSmartPointer() {
        if (m_p != nullptr) m_p->removeReference();
    }

    WQFSmartPointer& operator=(const WQFSmartPointer& other) { return assign(other.m_p); }
    WQFSmartPointer& operator=(T* p) { return assign(p); }
    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    WQFSmartPointer& operator=(const WQFSmartPointer<U>& other) {
        return assign(other.get());
    }

    // Drops the reference held, leaving the pointer empty.
    void reset() { assign(nullptr); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

    friend bool operator==(const WQFSmartPointer& a, const WQFSmartPointer& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator!=(const WQFSmartPointer& a, const WQFSmartPointer& b) noexcept { return a.m_p != b.m_p; }
    friend bool operator<(const WQFSmartPointer& a, const WQFSmartPointer& b) noexcept {
        return std::less<const T*>()(a.m_p, b.m_p);
    }
    friend bool operator==(const WQFSmartPointer& a, const T* b) noexcept { return a.m_p == b; }
    friend bool operator!=(const WQFSmartPointer& a, const T* b) noexcept { return a.m_p != b; }
    friend bool operator==(const T* a, const WQFSmartPointer& b) noexcept { return a == b.m_p; }
    friend bool operator!=(const T* a, const WQFSmartPointer& b) noexcept { return a != b.m_p; }

private:
    // Add first, then remove: self-assignment and assigning a pointer that
    // only the old pointee keeps alive both stay safe.
    WQFSmartPointer& assign(T* p) {
        if (p != nullptr) p->addReference();
        T* old = m_p;
        m_p = p;
        if (old != nullptr) old->removeReference();
        return *this;
    }

    T* m_p;
};

// A ready-made pointee base with an atomic count, for classes that have no
// reason to keep their own. The object deletes itself when the last
// reference goes; a count of 0 after construction means "not yet shared".
class WQFReferenceCounted {
public:
    WQFReferenceCounted() noexcept : m_nReferences(0) {}
    WQFReferenceCounted(const WQFReferenceCounted&) noexcept : m_nReferences(0) {}
    WQFReferenceCounted& operator=(const WQFReferenceCounted&) noexcept { return *this; }
    virtual ~WQFReferenceCounted() = default;

    void addReference() const noexcept { m_nReferences.fetch_add(1, std::memory_order_relaxed); }
    void removeReference() const noexcept {
        if (m_nReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    unsigned long getReferenceCount() const noexcept { return m_nReferences.load(std::memory_order_acquire); }

private:
    mutable std::atomic<unsigned long> m_nReferences;
};

#endif  // WQF_WQFSMARTPOINTER_H

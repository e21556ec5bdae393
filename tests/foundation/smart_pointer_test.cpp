/*
 * Tests WQFSmartPointer against two kinds of pointee: a class that merely offers addReference and
 * removeReference, and one derived from WQFReferenceCounted. Each pointee adds to an int owned by
 * the test when it is destroyed, so the test can tell a free from a leak after the object is gone.
 */
#include <wqf/WQFSmartPointer.h>

#include <gtest/gtest.h>

namespace {

// Counts like the library's objects do and reports its own destruction.
class Counted {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    void addReference() { ++m_nRefs; }
    // Out of line, as in the library's classes: inlined, g++ cannot see that
    // the count keeps the object alive and warns of a use after free.
    __attribute__((noinline)) void removeReference() {
        if (--m_nRefs == 0) {
            // Has to come before the delete, because the member no longer exists afterwards.
            ++*m_destroyed;
            delete this;
        }
    }
    int refs() const { return m_nRefs; }

private:
    // Private, so that stack objects and a direct delete do not compile and the last
    // removeReference is the only way to end the object.
    ~Counted() = default;
    // Starts at zero: the first smart pointer brings it to one, and a new object has no owner
    // until then.
    int m_nRefs = 0;
    int* m_destroyed;
};

class DerivedCounted : public WQFReferenceCounted {
public:
    explicit DerivedCounted(int* destroyed) : m_destroyed(destroyed) {}
    ~DerivedCounted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(SmartPointer, CountsEveryTakeAndReleaseAndFreesAtZero) {
    int destroyed = 0;
    Counted* raw = new Counted(&destroyed);
    {
        WQFSmartPointer<Counted> a(raw);
        EXPECT_EQ(raw->refs(), 1);
        {
            WQFSmartPointer<Counted> b(a);
            WQFSmartPointer<Counted> c;
            // Now a, b and c hold the object, which makes three.
            c = b;
            EXPECT_EQ(raw->refs(), 3);
            c = c;  // self-assignment keeps the count
            EXPECT_EQ(raw->refs(), 3);
        }
        EXPECT_EQ(raw->refs(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SmartPointer, ReassignmentReleasesTheOldPointee) {
    int destroyed = 0;
    WQFSmartPointer<Counted> p(new Counted(&destroyed));
    Counted* second = new Counted(&destroyed);
    // Both objects report to the same counter. The first has no other holder, so this assignment
    // destroys it and the counter reads 1; the reset then brings it to 2.
    p = second;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(p.get(), second);
    p.reset();
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(p);
}

TEST(SmartPointer, NullIsAllowedAndComparesAsNull) {
    WQFSmartPointer<Counted> empty;
    WQFSmartPointer<Counted> alsoEmpty(nullptr);
    EXPECT_TRUE(!empty);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_TRUE(empty == alsoEmpty);
    EXPECT_TRUE(empty == nullptr);
    empty = alsoEmpty;  // never touches a pointee
    EXPECT_FALSE(empty);

    int destroyed = 0;
    WQFSmartPointer<Counted> full(new Counted(&destroyed));
    EXPECT_TRUE(full != empty);
    EXPECT_TRUE(full == full.get());
    EXPECT_EQ(&*full, full.get());
    EXPECT_EQ(full->refs(), 1);
}

TEST(SmartPointer, ConvertsToBaseAndCountsOnTheSameObject) {
    int destroyed = 0;
    WQFSmartPointer<DerivedCounted> derived(new DerivedCounted(&destroyed));
    {
        // The base pointer takes a reference on the same object, so the count is two, and falls
        // back to one when the block ends.
        WQFSmartPointer<WQFReferenceCounted> base(derived);
        EXPECT_EQ(base->getReferenceCount(), 2u);
    }
    EXPECT_EQ(derived->getReferenceCount(), 1u);
    derived = nullptr;
    EXPECT_EQ(destroyed, 1);
}

}  // namespace

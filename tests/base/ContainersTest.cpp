// ObjectList, the owning stores and SortedObjectList: growth, cursor rules,
// removal, deletion counts and the binary search.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/Estring.h"
#include "base/ObjectList.h"
#include "base/ObjectStore.h"
#include "base/SortedObjectList.h"

using kvx::Estring;
using kvx::EstringStore;
using kvx::ObjectList;
using kvx::SortedObjectList;
using kvx::TObjectStore;

namespace {

// Capacity starts at 0. The first add allocates 10, and each growth takes 13/10 of the old
// capacity, dropping any fraction: 10, 13, 16 (from 16.9), 20 (from 20.8), 26, 33, 42, 54, 70, 91,
// 118, 153.
TEST(ObjectList, GrowsBy13TenthsAndKeepsOrder) {
    ObjectList list;
    EXPECT_EQ(list.capacity(), 0);
    std::vector<int> values(130);
    std::vector<int> capacities;
    for (int i = 0; i < 130; ++i) {
        EXPECT_EQ(list.add(&values[i]), i + 1);
        // Records each distinct capacity once, in the order it appears.
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
        if (i == 9) {
            EXPECT_EQ(list.capacity(), 10);
        } else if (i == 10) {
            EXPECT_EQ(list.capacity(), 13);  // the 11th add
        } else if (i == 13) {
            EXPECT_EQ(list.capacity(), 16);  // the 14th add
        }
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 13, 16, 20, 26, 33, 42, 54, 70, 91, 118, 153}));
    // Growing keeps every element at its index.
    for (int i = 0; i < 130; ++i) EXPECT_EQ(list.at(i), &values[i]) << i;
}

// After an add the cursor is on the new element. With one element, next() finds nothing after it.
// With two, the cursor is at 1 and prev() gives the first.
TEST(ObjectList, AddLeavesCursorOnNewElement) {
    ObjectList list;
    int a = 0, b = 0;
    list.add(&a);
    EXPECT_EQ(list.next(), nullptr);
    list.add(&b);
    EXPECT_EQ(list.cursor(), 1);
    EXPECT_EQ(list.prev(), &a);
}

TEST(ObjectList, IterationAndOutOfRangeCursor) {
    ObjectList list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    int a = 0, b = 0, c = 0;
    list.add(&a);
    list.add(&b);
    list.add(&c);
    std::vector<void*> seen;
    for (void* p = list.first(); p; p = list.next()) seen.push_back(p);
    EXPECT_EQ(seen, (std::vector<void*>{&a, &b, &c}));
    seen.clear();
    for (void* p = list.last(); p; p = list.prev()) seen.push_back(p);
    EXPECT_EQ(seen, (std::vector<void*>{&c, &b, &a}));

    // at() moves the cursor even when it returns null. next() from -1 goes to index 0, and prev()
    // from 3 goes to index 2.
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.next(), &a);  // at(-1) then next() gives the first element
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.prev(), &c);
    // The cursor stays at 7 outside the list, and removeCurrent there returns null without
    // removing anything.
    EXPECT_EQ(list.at(7), nullptr);
    EXPECT_EQ(list.cursor(), 7);
    EXPECT_EQ(list.removeCurrent(), nullptr);
    EXPECT_EQ(list.count(), 3);
}

TEST(ObjectList, RemoveCurrentLeavesCursorOnFollower) {
    int a = 0, b = 0, c = 0;
    {
        ObjectList list;
        list.add(&a);
        list.add(&b);
        list.add(&c);
        list.at(1);
        // Removing index 1 shifts c into index 1, and the cursor stays there. next() then moves to
        // 2, past the end, and returns null.
        EXPECT_EQ(list.removeCurrent(), &b);
        EXPECT_EQ(list.count(), 2);
        EXPECT_EQ(list.cursor(), 1);
        EXPECT_EQ(list.peek(1), &c);
        EXPECT_EQ(list.next(), nullptr);
        EXPECT_EQ(list.cursor(), 2);
    }
    {
        ObjectList list;
        list.add(&a);
        list.add(&b);
        list.add(&c);
        list.at(1);
        // From the same position, prev() reaches the element before the removed one.
        list.removeCurrent();
        EXPECT_EQ(list.prev(), &a);
    }
}

TEST(ObjectList, CursorAtTheIntegerLimitsStepsWithoutOverflow) {
    ObjectList list;
    int a = 0;
    list.add(&a);
    // Stepping past INT_MAX or INT_MIN returns null instead of wrapping around to the other end.
    EXPECT_EQ(list.at(INT_MAX), nullptr);
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.at(INT_MIN), nullptr);
    EXPECT_EQ(list.prev(), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    // From -1, prev() still moves the cursor, to -2, while returning null.
    EXPECT_EQ(list.prev(), nullptr);
    EXPECT_EQ(list.cursor(), -2);
}

// Eleven adds grow the array to 13. detachAll empties the list but keeps that array.
TEST(ObjectList, DetachAllKeepsArray) {
    ObjectList list;
    int a = 0;
    for (int i = 0; i < 11; ++i) list.add(&a);
    list.detachAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 13);
    EXPECT_EQ(list.first(), nullptr);
}

// Counts constructions and destructions so deletion can be checked exactly.
struct Tracked {
    // Static counters shared by every test, so the test using them resets them first.
    static int alive;
    static int destroyed;
    Tracked() { ++alive; }
    ~Tracked() {
        --alive;
        ++destroyed;
    }
};
int Tracked::alive = 0;
int Tracked::destroyed = 0;

// Deletions: deleteCurrent at index 1 makes 1. The caller deletes the removed element, making 2.
// deleteAll destroys the remaining 3, making 5. The store's destructor releases the element added
// last, making 6.
TEST(ObjectStore, DeleteCurrentAndDeleteAllReleaseEachElementOnce) {
    Tracked::alive = Tracked::destroyed = 0;
    {
        TObjectStore<Tracked> store;
        for (int i = 0; i < 5; ++i) store.add(new Tracked);
        Tracked* second = store.peek(1);
        Tracked* third = store.peek(2);
        store.at(1);
        store.deleteCurrent();
        EXPECT_EQ(Tracked::destroyed, 1);
        EXPECT_EQ(store.count(), 4);
        // After the deletion the third element has moved up to the cursor's index.
        EXPECT_EQ(store.peek(store.cursor()), third);
        EXPECT_NE(store.peek(1), second);

        store.at(9);
        store.deleteCurrent();  // out of range: nothing
        EXPECT_EQ(Tracked::destroyed, 1);

        Tracked* taken = store.at(0);
        EXPECT_EQ(store.removeCurrent(), taken);  // handed back, not deleted
        EXPECT_EQ(Tracked::destroyed, 1);
        delete taken;

        store.deleteAll();
        EXPECT_EQ(store.count(), 0);
        EXPECT_EQ(Tracked::alive, 0);
        store.add(new Tracked);
    }
    EXPECT_EQ(Tracked::alive, 0);  // the destructor released the last one
    EXPECT_EQ(Tracked::destroyed, 6);
}

// After deleteCurrent the cursor already sits on the follower, so the loop reads it with
// peek(cursor). Calling next() there would skip the second of two adjacent "drop"s.
TEST(ObjectStore, DeletingLoopWithoutNext) {
    EstringStore store;
    const char* texts[] = {"keep", "drop", "drop", "keep", "drop"};
    for (const char* t : texts) store.add(new Estring(t));
    Estring* s = store.first();
    while (s) {
        if (*s == "drop") {
            store.deleteCurrent();
            s = store.peek(store.cursor());
        } else {
            s = store.next();
        }
    }
    ASSERT_EQ(store.count(), 2);
    EXPECT_STREQ(store.peek(0)->c_str(), "keep");
    EXPECT_STREQ(store.peek(1)->c_str(), "keep");
}

// A store whose destroy override must run for elements left at destruction.
class CountingStore : public TObjectStore<Estring> {
  public:
    explicit CountingStore(int& released) : released_(released) {}
    // The store calls deleteAll in its own destructor. Once the base destructor runs, a virtual
    // call no longer reaches this class's destroy override.
    ~CountingStore() override { deleteAll(); }

  protected:
    // Called for each element, including the null one, which is why the count reaches 3.
    void destroy(Estring* item) override {
        ++released_;
        delete item;
    }

  private:
    int& released_;
};

TEST(ObjectStore, DestructorReleasesThroughMostDerivedDestroy) {
    int released = 0;
    {
        CountingStore store(released);
        store.add(new Estring("a"));
        store.add(nullptr);
        store.add(new Estring("a long text that lives in a heap block"));
    }
    EXPECT_EQ(released, 3);
}

// Texts sorted case-insensitively, as the field-name index keys its fields.
class NameIndex : public SortedObjectList {
  protected:
    // The element itself is the key, so find and insertSorted compare Estrings directly.
    const void* keyOf(void* item) const override { return item; }
    int compare(const void* a, const void* b) const override {
        return Estring::compare(static_cast<const Estring*>(a)->c_str(),
                                static_cast<const Estring*>(b)->c_str());
    }
};

TEST(SortedObjectList, InsertKeepsOrderAndRefusesEqualKeys) {
    NameIndex index;
    Estring probe("x");
    // find on an empty index returns null.
    EXPECT_EQ(index.find(&probe), nullptr);

    EstringStore owner;
    const char* names[] = {"Name", "amount", "Zip", "city", "Balance", "id"};
    for (const char* n : names) {
        Estring* e = new Estring(n);
        owner.add(e);
        // Each insert leaves the cursor on the inserted element.
        ASSERT_TRUE(index.insertSorted(e)) << n;
        EXPECT_EQ(index.peek(index.cursor()), e) << n;
    }
    std::vector<Estring> order;
    for (void* p = index.first(); p; p = index.next()) order.push_back(*static_cast<Estring*>(p));
    const char* want[] = {"amount", "Balance", "city", "id", "Name", "Zip"};
    ASSERT_EQ(order.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(order[i].c_str(), want[i]);

    Estring duplicate("CITY");
    index.at(0);
    // "CITY" equals "city" under the case-insensitive compare, so it is refused. The count and the
    // cursor stay as they were.
    EXPECT_FALSE(index.insertSorted(&duplicate));
    EXPECT_EQ(index.count(), 6);
    EXPECT_EQ(index.cursor(), 0);

    for (const char* n : want) {
        Estring key(n);
        void* hit = index.find(&key);
        ASSERT_NE(hit, nullptr) << n;
        EXPECT_EQ(*static_cast<Estring*>(hit), key);
        // A successful find moves the cursor to the hit.
        EXPECT_EQ(index.peek(index.cursor()), hit);
    }
    Estring missing("bzz");
    index.at(4);
    // A failed find leaves the cursor at 4. search instead reports the insertion point: "bzz"
    // sorts after "Balance" at 1, so position 2.
    EXPECT_EQ(index.find(&missing), nullptr);
    EXPECT_EQ(index.cursor(), 4);
    int position = -1;
    EXPECT_FALSE(index.search(&missing, position));
    EXPECT_EQ(position, 2);
}

TEST(SortedObjectList, FirstInsertGoesToZero) {
    NameIndex index;
    Estring a("a");
    // The first insert into an empty index lands at 0.
    EXPECT_TRUE(index.insertSorted(&a));
    EXPECT_EQ(index.cursor(), 0);
    EXPECT_EQ(index.count(), 1);
}

}  // namespace

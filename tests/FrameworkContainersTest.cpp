// The framework's containers: growth, insertion and removal at the ends and in the middle, bad indexes.
#include "fw/CArray.h"
#include "fw/CMap.h"
#include "fw/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Copies the elements out in order, so that one comparison with an expected vector checks both the
// size and the contents.
template <class T> std::vector<T> Items(const CArray<T, T>& a)
{
    std::vector<T> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}
} // namespace

TEST(CArrayOfInts, GrowsAndKeepsItsElements)
{
    CArray<int, int> a;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(i, a.Add(i));
    ASSERT_EQ(1000, a.GetSize());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i, a[i]);
}

// Room made beforehand keeps the elements and the size, and the Adds it was made for never move the
// storage.
TEST(CArrayOfInts, RoomMadeBeforehandTakesTheAddsWithoutMoving)
{
    CArray<int, int> a;
    a.Add(7);
    // The capacity is a total, not an addition: 1001 covers the 7 already stored plus the 1000
    // Adds below.
    a.EnsureCapacity(1001);
    ASSERT_EQ(1, a.GetSize());
    EXPECT_EQ(7, a[0]);
    // Taken only after the room is made, because making it may itself move the storage.
    const int* pData = a.GetData();
    for (int i = 1; i < 1001; ++i)
        a.Add(i);
    EXPECT_EQ(pData, a.GetData());
    EXPECT_EQ(7, a[0]);
    EXPECT_EQ(1000, a[1000]);
    a.EnsureCapacity(10); // less than there is: nothing moves
    EXPECT_EQ(pData, a.GetData());
}

TEST(CArrayOfInts, InsertAndRemoveAtTheEndsAndInTheMiddle)
{
    CArray<int, int> a;
    for (int i = 0; i < 5; ++i)
        a.Add(i);         // 0 1 2 3 4
    a.InsertAt(0, 10);    // front
    // The array is 10 0 1 2 3 4 by now, so index 3 holds the 2 and both copies land before it.
    a.InsertAt(3, 20, 2); // middle, two copies
    a.InsertAt(a.GetSize(), 30);
    EXPECT_EQ((std::vector<int>{10, 0, 1, 20, 20, 2, 3, 4, 30}), Items(a));
    a.RemoveAt(0);
    // With the front 10 gone the array starts 0 1 20 20, so two elements from index 2 are exactly
    // the copies inserted above.
    a.RemoveAt(2, 2);
    a.RemoveAt(a.GetUpperBound());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Items(a));
    // Index 8 on a size of 5 leaves 5 to 7 as the gap, and the size becomes 9.
    a.InsertAt(8, 7); // past the end: the gap is value-initialised
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 0, 0, 0, 7}), Items(a));
    a.SetSize(2);
    EXPECT_EQ((std::vector<int>{0, 1}), Items(a));
}

TEST(CArrayOfInts, BadIndexesRaiseAndChangeNothing)
{
    CArray<int, int> a;
    a.Add(1);
    a.Add(2);
    EXPECT_THROW(a.GetAt(2), CInvalidArgException);
    EXPECT_THROW(a.GetAt(-1), CInvalidArgException);
    // SetAt does not grow the array, whereas InsertAt past the end does.
    EXPECT_THROW(a.SetAt(5, 9), CInvalidArgException);
    // Index 1 exists, but two elements from there reach past the end. The final comparison shows
    // that the valid part of the range was not removed either.
    EXPECT_THROW(a.RemoveAt(1, 2), CInvalidArgException);
    EXPECT_THROW(a.RemoveAt(-1), CInvalidArgException);
    EXPECT_THROW(a.InsertAt(-1, 3), CInvalidArgException);
    EXPECT_THROW(a.SetSize(-1), CInvalidArgException);
    EXPECT_EQ((std::vector<int>{1, 2}), Items(a));
}

TEST(CStringArray, TextsSurviveGrowthInsertionAndRemoval)
{
    CStringArray a;
    for (int i = 0; i < 100; ++i)
    {
        CString s;
        s.Format("item %d", i);
        a.Add(s);
    }
    a.InsertAt(50, CString("middle"));
    // The 101 elements become 91 and the rest move down by ten: "middle" from 50 to 40, "item 50"
    // from 51 to 41 and "item 99" from 100 to 90.
    a.RemoveAt(0, 10);
    ASSERT_EQ(91, a.GetSize());
    EXPECT_EQ(CString("item 10"), a[0]);
    EXPECT_EQ(CString("middle"), a[40]);
    EXPECT_EQ(CString("item 50"), a[41]);
    EXPECT_EQ(CString("item 99"), a[90]);
    a.Add(a[0]); // an element of the array itself, while the storage moves
    EXPECT_EQ(CString("item 10"), a[91]);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(CMapIntToPointer, StoresReplacesAndRemoves)
{
    CMap<int, int, void*, void*> map;
    EXPECT_EQ(17u, map.GetHashTableSize());
    void* p = nullptr;
    EXPECT_FALSE(map.Lookup(0, p));
    // The 60 keys outnumber the 17 buckets, so some must share one. The values 2i + 1 are odd and
    // thus never null: key -20 holds -39.
    for (int i = -20; i < 40; ++i)
        map[i] = reinterpret_cast<void*>(static_cast<std::intptr_t>(i * 2 + 1));
    EXPECT_EQ(60, map.GetCount());
    // A key stored with a null value is still present: the result of Lookup tells whether the key
    // was found, and p only what it holds.
    map.SetAt(3, nullptr);
    ASSERT_TRUE(map.Lookup(3, p));
    EXPECT_EQ(nullptr, p);
    ASSERT_TRUE(map.Lookup(-20, p));
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<std::intptr_t>(-39)), p);
    EXPECT_TRUE(map.RemoveKey(-20));
    EXPECT_FALSE(map.RemoveKey(-20));
    EXPECT_FALSE(map.Lookup(-20, p));
    EXPECT_EQ(59, map.GetCount());
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    map[1] = &map; // usable again after RemoveAll
    EXPECT_EQ(1, map.GetCount());
}

/*
 * Checks the framework's CString from its shared buffers through searching, cutting and comparing
 * to formatting and joining, along with the character copy FwCopyChars and the formatted piece
 * CFwFormatted. Several tests hand a text its own buffer as the source, since an append or format
 * that moves or overwrites the storage too early would spoil its own input. Where the cost
 * matters, a CAllocationCount is made just before the measured statement and Take is read straight
 * after it. Anything else that allocates has to stay outside that stretch, or the expected counts
 * no longer hold.
 */
#include "AllocationCount.h"
#include "fw/CString.h"
#include "fw/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(CString, IsOnePointerWideAndStartsEmpty)
{
    // Checked at compile time, so a data member that widens CString stops the build instead of
    // failing a test run.
    static_assert(sizeof(CString) == sizeof(void*));
    CString s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(0, s.GetLength());
    EXPECT_STREQ("", s.GetString());
}

TEST(CString, CopiesShareUntilOneIsWritten)
{
    CString a("abc");
    CString b(a);
    EXPECT_TRUE(a.SharesBufferWith(b));
    // Writing to one of two sharing texts must first give it a buffer of its own, otherwise a
    // would read "abcd" too.
    b += "d";
    EXPECT_FALSE(a.SharesBufferWith(b));
    EXPECT_EQ(CString("abc"), a);
    EXPECT_EQ(CString("abcd"), b);
    CString c(a);
    // The same rule for a write in place, which needs no extra room and so would not get a new
    // buffer through growth.
    c.SetAt(0, 'X');
    EXPECT_EQ(CString("abc"), a);
    EXPECT_EQ(CString("Xbc"), c);
}

TEST(CString, AppendingItselfAndGrowingKeepsTheText)
{
    CString s("ab");
    // Each pass doubles the text, from 2 characters to 2 * 2^10 = 2048, which is 2 << 10. Source
    // and target are the same text, so the old characters must still be readable while the storage
    // grows.
    for (int i = 0; i < 10; ++i)
        s += s;
    EXPECT_EQ(2 << 10, s.GetLength());
    EXPECT_EQ('a', s[2046]);
    EXPECT_EQ('b', s[2047]);
    CString t("xyz");
    // The source is "yz" inside t's own buffer. Were that buffer released before the copy, the
    // append would read freed memory.
    t.Append(t.GetString() + 1, 2);
    EXPECT_EQ(CString("xyzyz"), t);
}

TEST(CString, EmbeddedZerosCountAndAreSearched)
{
    const char bytes[] = {'a', '\0', 'b', ',', 'c'};
    // The length is given because a bare pointer could not tell where a text with zeros inside
    // ends. The searches must go by that length as well: "b," is found at 2, behind the zero.
    CString s(bytes, 5);
    EXPECT_EQ(5, s.GetLength());
    EXPECT_EQ(3, s.Find(','));
    EXPECT_EQ(2, s.Find("b,"));
    EXPECT_EQ(1, s.Find('\0'));
}

struct CutCase
{
    const char* pszText;
    int nFirst;
    int nCount;
    const char* pszExpected;
};

class CStringMid : public ::testing::TestWithParam<CutCase>
{
};

// Mid fits its range to the text instead of raising. A start of -5 counts as 0 and keeps the count
// of 2, giving "ab"; a count of 100 from index 4 is cut to the two characters left, "ef"; a
// negative count, or a start at or past the end, gives an empty text.
TEST_P(CStringMid, CuttingNeverFails)
{
    const CutCase& c = GetParam();
    EXPECT_STREQ(c.pszExpected, CString(c.pszText).Mid(c.nFirst, c.nCount).GetString());
}

INSTANTIATE_TEST_SUITE_P(Cases, CStringMid,
                         ::testing::Values(CutCase{"abcdef", 2, 3, "cde"}, CutCase{"abcdef", -5, 2, "ab"},
                                           CutCase{"abcdef", 4, 100, "ef"}, CutCase{"abcdef", 2, -1, ""},
                                           CutCase{"abcdef", 6, 1, ""}, CutCase{"abcdef", 99, 1, ""},
                                           CutCase{"", 0, 0, ""}, CutCase{"abc", 0, 3, "abc"}));

TEST(CString, FindFromAStart)
{
    CString s("_#F00=1.00_#F01=x_#F02=y");
    EXPECT_EQ(0, s.Find("_#F00="));
    EXPECT_EQ(10, s.Find("_#F01="));
    EXPECT_EQ(-1, s.Find("_#F03="));
    // The marker at 10 begins before the start of 11 and is passed over. The next one is at 17,
    // counted from the beginning of the text and not from the start.
    EXPECT_EQ(17, s.Find("_#F0", 11));
    // A start past the end finds nothing, while a negative one, as in the next check, searches
    // from the beginning.
    EXPECT_EQ(-1, s.Find("y", 100));
    EXPECT_EQ(0, s.Find("_", -4));
}

TEST(CString, TrimCompareAndFormat)
{
    CString s("  \t 2330 \r\n");
    s.Trim();
    EXPECT_EQ(CString("2330"), s);
    EXPECT_EQ(0, CString("Ab-CD").CompareNoCase("aB-cd"));
    EXPECT_NE(0, CString("Ab-CD").CompareNoCase("aB-ce"));
    // Bytes of code page 950 are not letters: no case folding on them.
    EXPECT_NE(0, CString("\xa4\x41").CompareNoCase("\xa4\x61"));
    CString f;
    f.Format("%s_#F%02d=%d,%.4f,", "base", 3, -7, 101.5);
    EXPECT_EQ(CString("base_#F03=-7,101.5000,"), f);
    // A precision on an integer is a minimum number of digits, filled up with zeros: 123 becomes
    // 0123.
    f.Format("CurrPrice: [%.4d]", 123);
    EXPECT_EQ(CString("CurrPrice: [0123]"), f);
}

// Short texts are formatted on the stack, longer ones a second time into their own storage: every length
// around the border comes out whole, also when the text formats itself.
TEST(CString, FormatGivesEveryLengthWhole)
{
    for (int nLength : {1, 254, 255, 256, 257, 5000})
    {
        // One character short of nLength, as the 'y' from %c makes up the rest. A result cut by
        // one character would lose just that 'y'.
        const std::string strText(static_cast<size_t>(nLength) - 1, 'x');
        CString f("old");
        f.Format("%s%c", strText.c_str(), 'y');
        EXPECT_EQ(strText + "y", std::string(f.GetString(), static_cast<size_t>(f.GetLength())));
        // Both arguments point into f itself, so the old text has to stay intact until the new one
        // is complete. For a length of 254 the result has 254 + 1 + 254 = 509 characters.
        f.Format("%s|%s", f.GetString(), f.GetString());
        EXPECT_EQ(strText + "y|" + strText + "y",
                  std::string(f.GetString(), static_cast<size_t>(f.GetLength())));
        f.AppendFormat("%d", nLength);
        EXPECT_EQ(strText + "y|" + strText + "y" + std::to_string(nLength), std::string(f.GetString()));
    }
}

TEST(CString, BadIndexRaisesInvalidArgument)
{
    CString s("abc");
    EXPECT_THROW(s.GetAt(3), CInvalidArgException);
    EXPECT_THROW(s.GetAt(-1), CInvalidArgException);
    // Written out instead of EXPECT_THROW because the result code inside the exception is checked
    // too. FAIL is reached only if SetAt raises nothing.
    try
    {
        s.SetAt(7, 'x');
        FAIL();
    }
    catch (const CFwException& e)
    {
        EXPECT_EQ(E_INVALIDARG, e.GetResult());
    }
    EXPECT_EQ(CString("abc"), s);
}

// The inline copy of short texts writes exactly the bytes asked for, whatever the length, and reads none
// past its source (each source is a block of its exact length, which the sanitizer build watches).
TEST(FwCopyChars, CopiesExactlyTheBytesOfEveryLength)
{
    for (int nLength = 0; nLength <= 300; ++nLength)
    {
        std::unique_ptr<char[]> pSource(new char[static_cast<size_t>(nLength) + (nLength == 0 ? 1 : 0)]);
        // Neighbouring letters differ by 5 places and the first one shifts with the length, so a
        // copy that is displaced or repeats a byte does not match.
        for (int i = 0; i < nLength; ++i)
            pSource[i] = static_cast<char>('a' + (i * 5 + nLength) % 26);
        // The 16 '#' after the copied part are a guard: a write past nLength changes one of them.
        // They also give the target an element 0 when the length is 0.
        std::string strTarget(static_cast<size_t>(nLength) + 16, '#');
        FwCopyChars(&strTarget[0], pSource.get(), nLength);
        ASSERT_EQ(std::string(pSource.get(), static_cast<size_t>(nLength)), strTarget.substr(0, nLength))
            << nLength;
        ASSERT_EQ(std::string(16, '#'), strTarget.substr(static_cast<size_t>(nLength))) << nLength;
    }
}

// A sum or a join is made in one buffer of its final length: one allocation, whatever the pieces.
TEST(CString, SumsAndJoinsTakeOneAllocation)
{
    const CString strA("abc");
    const CString strB("0123456789");
    const CString strEmpty;
    struct SumCase
    {
        const char* pszWhat;
        // A plain function pointer, so the lambdas below cannot capture anything and get the three
        // texts as arguments.
        CString (*pfnMake)(const CString& a, const CString& b, const CString& e);
        const char* pszExpected;
        int nAllocations;
    };
    // The chain costs two allocations, as a + "." makes a text of its own before b is added, while
    // Join measures its pieces first and allocates once. Null and empty pieces add nothing, and
    // CPiece("xyz", 2) contributes only "xy". Where nothing is added, the result is the shared
    // empty text or shares the buffer of a, at no cost.
    const SumCase cases[] = {
        {"text + text", [](const CString& a, const CString& b, const CString&) { return a + b; },
         "abc0123456789", 1},
        {"text + chars", [](const CString& a, const CString&, const CString&) { return a + "de"; }, "abcde",
         1},
        {"chars + text", [](const CString& a, const CString&, const CString&) { return "de" + a; }, "deabc",
         1},
        {"text + char", [](const CString& a, const CString&, const CString&) { return a + 'z'; }, "abcz", 1},
        {"chain", [](const CString& a, const CString& b, const CString&) { return a + "." + b; },
         "abc.0123456789", 2},
        {"join",
         [](const CString& a, const CString& b, const CString&) {
             return CString::Join({a, ".", b, "!"});
         },
         "abc.0123456789!", 1},
        {"join with empty and null pieces",
         [](const CString& a, const CString&, const CString& e) {
             return CString::Join({e, nullptr, a, "", CString::CPiece("xyz", 2)});
         },
         "abcxy", 1},
        {"join of nothing",
         [](const CString&, const CString&, const CString& e) {
             return CString::Join({e, ""});
         },
         "", 0},
        {"text + nothing shares it", [](const CString& a, const CString&, const CString& e) { return a + e; },
         "abc", 0},
    };
    for (const SumCase& c : cases)
    {
        // Begins after the operands exist and is read before the text comparisons, so only the
        // making of the result is counted.
        CAllocationCount count;
        const CString strResult = c.pfnMake(strA, strB, strEmpty);
        EXPECT_EQ(c.nAllocations, count.Take()) << c.pszWhat;
        EXPECT_STREQ(c.pszExpected, strResult.GetString()) << c.pszWhat;
        EXPECT_EQ(static_cast<int>(std::strlen(c.pszExpected)), strResult.GetLength()) << c.pszWhat;
    }
    // Embedded zeros count as characters.
    const CString strZeros = CString::Join({CString::CPiece("a\0b", 3), strA});
    EXPECT_EQ(6, strZeros.GetLength());
    // Seven bytes are compared for six characters: the last is the terminating zero. A string
    // comparison would stop at the zero after the first 'a'.
    EXPECT_EQ(0, std::memcmp("a\0babc", strZeros.GetString(), 7));
}

TEST(CString, AppendFormatAppendsShortAndLongPieces)
{
    CString s("x=");
    {
        CAllocationCount count;
        // The one allocation is the new storage for "x=42;"; formatting "42;" adds none.
        s.AppendFormat("%d;", 42);
        EXPECT_EQ(1, count.Take()) << "a short piece is appended from the stack";
    }
    EXPECT_STREQ("x=42;", s.GetString());
    const std::string strLong(300, 'q');
    // The argument is the text as it stood before the call, "x=42;", even though the append needs
    // new storage.
    s.AppendFormat("%s|%s", strLong.c_str(), s.GetString()); // an argument inside the text itself
    EXPECT_EQ("x=42;" + strLong + "|x=42;", std::string(s.GetString()));
    s.AppendFormat(nullptr);
    s.AppendFormat("%s", "");
    // The null format and the empty piece added nothing: 5 characters before, 300 of 'q', then 6
    // for "|x=42;".
    EXPECT_EQ(static_cast<int>(5 + 300 + 6), s.GetLength());
}

// A formatted piece is what Format writes, short or long, costs no allocation when short, and joins or
// formats on as a C string.
TEST(CFwFormatted, IsWhatFormatWritesAndShortOnesCostNothing)
{
    // The last case keeps only a pointer to these characters, so the string has to outlive the
    // table.
    const std::string strLong(400, 'w');
    struct FormattedCase
    {
        const char* pszFormat;
        const char* pszArgument;
        int nAllocations;
    };
    const FormattedCase cases[] = {{"[%s] %d", "short", 0},
                                   {"%s", "", 0},
                                   {"", "unused", 0},
                                   {nullptr, "x", 0},
                                   {"%s|%d", strLong.c_str(), 1}};
    for (const FormattedCase& c : cases)
    {
        // The expected text is made before the counting starts. For a null format it simply stays
        // empty, which is what the formatted piece must give as well.
        CString strFormat;
        if (c.pszFormat != nullptr)
            strFormat.Format(c.pszFormat, c.pszArgument, 7);
        CAllocationCount count;
        const CFwFormatted formatted(c.pszFormat, c.pszArgument, 7);
        EXPECT_EQ(c.nAllocations, count.Take()) << c.pszFormat;
        EXPECT_EQ(strFormat.GetLength(), formatted.GetLength());
        EXPECT_STREQ(strFormat.GetString(), formatted.GetString());
        EXPECT_EQ(strFormat + "!", CString::Join({formatted, "!"}));
    }
}

// The frozen layouts of every record shared with the host, as literals: the first number is the 32-bit
// Windows build (4-byte pointers, the host's alignment), the second the same layout derived with 8-byte
// pointers. A change here is a change of the host interface.
#pragma once

#include "host/MarketData.h"
#include "host/QuoteRecord.h"
#include "host/TradeRecords.h"

#include <cstddef>

// Both arguments are constants, so the choice is made while compiling and one table serves both
// pointer sizes.
#define LAYOUT_PICK(n32, n64) (sizeof(void*) == 4 ? (n32) : (n64))
// The stringized type name in the message shows which record moved. The macro has no closing
// semicolon; each use supplies it.
#define LAYOUT_SIZE(T, n32, n64) static_assert(sizeof(T) == LAYOUT_PICK(n32, n64), "size of " #T)
// Offsets are checked field by field because swapping two fields of equal width would leave the
// size unchanged.
#define LAYOUT_AT(T, F, n32, n64)                                                                            \
    static_assert(offsetof(T, F) == LAYOUT_PICK(n32, n64), "offset of " #T "::" #F)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // records with a virtual table are laid out all the same
#endif

// The framework's text and array as the host lays them out: a text is one pointer to its characters with
// this header before them; an array begins with its table pointer.
LAYOUT_SIZE(CString, 4, 8);
LAYOUT_AT(CFwStringData, pStringMgr, 0, 0);
LAYOUT_AT(CFwStringData, nDataLength, 4, 8);
LAYOUT_AT(CFwStringData, nAllocLength, 8, 12);
LAYOUT_AT(CFwStringData, nRefs, 12, 16);
// Three 4-byte counts after an 8-byte pointer end at 20, and alignment rounds that to 24.
LAYOUT_SIZE(CFwStringData, 16, 24);

// Holds no data and needs no object. The asserts are member declarations, so they are checked with
// this struct's access rights, which a class can grant by friendship; namespace scope cannot be
// given any.
struct CFwLayoutCheck
{
    LAYOUT_AT(CZiridiOrderArray, m_pData, 4, 8);
    // The step from 16 to 24 for the next field shows that the counts widen to 8 bytes with the
    // pointers.
    LAYOUT_AT(CZiridiOrderArray, m_nSize, 8, 16);
    LAYOUT_AT(CZiridiOrderArray, m_nMaxSize, 12, 24);
    LAYOUT_AT(CZiridiOrderArray, m_nGrowBy, 16, 32);
    LAYOUT_SIZE(CZiridiOrderArray, 20, 40);
    LAYOUT_SIZE(CStringArray, 20, 40);
    LAYOUT_SIZE(CUIntArray, 20, 40);
};

// Offset 4 or 8 leaves room for exactly one table pointer, so a second base with virtual functions
// would fail here.
LAYOUT_AT(CHostOrderRecord, m_nHostWord, 4, 8);
LAYOUT_AT(CHostOrderRecord, m_eType, 8, 12);
LAYOUT_AT(CHostOrderRecord, m_eTT, 12, 16);
LAYOUT_AT(CHostOrderRecord, m_eBS, 16, 20);
LAYOUT_AT(CHostOrderRecord, m_eBS1, 20, 24);
LAYOUT_AT(CHostOrderRecord, m_eBS2, 24, 28);
LAYOUT_AT(CHostOrderRecord, m_eOT, 28, 32);
LAYOUT_AT(CHostOrderRecord, m_ePT, 32, 36);
LAYOUT_AT(CHostOrderRecord, m_eWPT, 36, 40);
LAYOUT_AT(CHostOrderRecord, m_eOffset, 40, 44);
LAYOUT_AT(CHostOrderRecord, m_eCond, 44, 48);
// With 8-byte pointers the ten settings end at 52, and 4 bytes of padding bring the first text to
// 56.
LAYOUT_AT(CHostOrderRecord, m_strAccSSID, 48, 56);
LAYOUT_AT(CHostOrderRecord, m_strTradeID, 52, 64);
LAYOUT_AT(CHostOrderRecord, m_strAccUI, 56, 72);
LAYOUT_AT(CHostOrderRecord, m_strTradeKEY, 60, 80);
LAYOUT_AT(CHostOrderRecord, m_strProdID, 64, 88);
LAYOUT_AT(CHostOrderRecord, m_strProdName, 68, 96);
LAYOUT_AT(CHostOrderRecord, m_strProdID2, 72, 104);
LAYOUT_AT(CHostOrderRecord, m_strProdName2, 76, 112);
LAYOUT_AT(CHostOrderRecord, m_nVol, 80, 120);
LAYOUT_AT(CHostOrderRecord, m_nVolDivide, 84, 124);
LAYOUT_AT(CHostOrderRecord, m_nInterval, 88, 128);
// The alignas(8) on the price moves it from 92 to 96, or from 132 to 136, even where the compiler
// would align a double to 4.
LAYOUT_AT(CHostOrderRecord, m_fPrice, 96, 136);
LAYOUT_AT(CHostOrderRecord, m_nSpread, 104, 144);
// The last field ends at 108 or 148; the 8-byte alignment adds 4 bytes of tail, which count when
// the host steps over or allocates records.
LAYOUT_SIZE(CHostOrderRecord, 112, 152);

LAYOUT_AT(TaskState, m_strRuleID, 0, 0);
LAYOUT_AT(TaskState, m_strTaskID, 4, 8);
LAYOUT_AT(TaskState, m_strParam, 8, 16);
LAYOUT_AT(TaskState, m_strRecordText, 12, 24);
LAYOUT_AT(TaskState, m_strExtra1, 16, 32);
LAYOUT_AT(TaskState, m_strExtra2, 20, 40);
LAYOUT_AT(TaskState, m_strRuleName, 24, 48);
LAYOUT_AT(TaskState, m_strOrderKind, 28, 56);
LAYOUT_AT(TaskState, m_strProductText, 32, 64);
LAYOUT_AT(TaskState, m_strOrderText, 36, 72);
LAYOUT_AT(TaskState, m_strSpreadText, 40, 80);
LAYOUT_AT(TaskState, m_strProgressText, 44, 88);
LAYOUT_AT(TaskState, m_nStatus, 48, 96);
LAYOUT_AT(TaskState, m_nPrevStatus, 52, 100);
LAYOUT_AT(TaskState, m_nSentCount, 56, 104);
LAYOUT_AT(TaskState, m_nSentVol, 60, 108);
LAYOUT_AT(TaskState, m_tCreateTime, 64, 112);
LAYOUT_AT(TaskState, m_bTextsReady, 72, 120);
LAYOUT_AT(TaskState, m_strReserved, 76, 128);
LAYOUT_AT(TaskState, m_strAccount, 80, 136);
// 84 is not a multiple of 8, so in the 32-bit layout this record is packed to 4 despite its 64-bit
// time; with 8-byte alignment it would be 88.
LAYOUT_SIZE(TaskState, 84, 144);

LAYOUT_AT(CZiridiOrder, m_nHostWord, 4, 8);
LAYOUT_AT(CZiridiOrder, m_eType, 8, 12);
LAYOUT_AT(CZiridiOrder, m_eTT, 12, 16);
LAYOUT_AT(CZiridiOrder, m_eBS, 16, 20);
LAYOUT_AT(CZiridiOrder, m_eBS1, 20, 24);
LAYOUT_AT(CZiridiOrder, m_eBS2, 24, 28);
LAYOUT_AT(CZiridiOrder, m_eOT, 28, 32);
LAYOUT_AT(CZiridiOrder, m_ePT, 32, 36);
// There is no m_eWPT in a slice, so from here on the offsets differ from CHostOrderRecord's, and
// settings must be copied by field, not as a block.
LAYOUT_AT(CZiridiOrder, m_eOffset, 36, 40);
LAYOUT_AT(CZiridiOrder, m_eCond, 40, 44);
LAYOUT_AT(CZiridiOrder, m_strAccSSID, 44, 48);
LAYOUT_AT(CZiridiOrder, m_strTradeID, 48, 56);
LAYOUT_AT(CZiridiOrder, m_strAccUI, 52, 64);
LAYOUT_AT(CZiridiOrder, m_strTradeKEY, 56, 72);
LAYOUT_AT(CZiridiOrder, m_strProdID, 60, 80);
LAYOUT_AT(CZiridiOrder, m_strProdName, 64, 88);
LAYOUT_AT(CZiridiOrder, m_strProdID2, 68, 96);
LAYOUT_AT(CZiridiOrder, m_strProdName2, 72, 104);
LAYOUT_AT(CZiridiOrder, m_nOrderVol, 76, 112);
// The volume ends at 80 or 116, so only the 64-bit layout pads here, to 120.
LAYOUT_AT(CZiridiOrder, m_tSendTime, 80, 120);
LAYOUT_AT(CZiridiOrder, m_fOrderPrice, 88, 128);
LAYOUT_AT(CZiridiOrder, m_strBatchID, 96, 136);
LAYOUT_SIZE(CZiridiOrder, 104, 144);

LAYOUT_AT(TaskDisplayInfo, m_strRuleID, 0, 0);
LAYOUT_AT(TaskDisplayInfo, m_strTaskID, 4, 8);
LAYOUT_AT(TaskDisplayInfo, m_nStatus, 8, 16);
LAYOUT_AT(TaskDisplayInfo, m_strStatusText, 12, 24);
LAYOUT_AT(TaskDisplayInfo, m_strAccUI, 16, 32);
LAYOUT_AT(TaskDisplayInfo, m_strTradeID, 20, 40);
LAYOUT_AT(TaskDisplayInfo, m_tCreateTime, 24, 48);
LAYOUT_AT(TaskDisplayInfo, m_strExtra1, 32, 56);
// The name sits between the two extra texts here, while TaskState has it after both; a block copy
// from there would mix them up.
LAYOUT_AT(TaskDisplayInfo, m_strRuleName, 36, 64);
LAYOUT_AT(TaskDisplayInfo, m_strExtra2, 40, 72);
LAYOUT_AT(TaskDisplayInfo, m_strOrderKind, 44, 80);
LAYOUT_AT(TaskDisplayInfo, m_strProductText, 48, 88);
LAYOUT_AT(TaskDisplayInfo, m_strOrderText, 52, 96);
LAYOUT_AT(TaskDisplayInfo, m_strSpreadText, 56, 104);
LAYOUT_AT(TaskDisplayInfo, m_strProgressText, 60, 112);
LAYOUT_AT(TaskDisplayInfo, m_nSentVol, 64, 120);
LAYOUT_AT(TaskDisplayInfo, m_strProdID, 68, 128);
LAYOUT_AT(TaskDisplayInfo, m_strProdID2, 72, 136);
LAYOUT_AT(TaskDisplayInfo, m_strRecordText, 76, 144);
LAYOUT_AT(TaskDisplayInfo, m_strParam, 80, 152);
LAYOUT_AT(TaskDisplayInfo, m_eType, 84, 160);
LAYOUT_SIZE(TaskDisplayInfo, 88, 168);

LAYOUT_AT(QuoteRecord, m_nExchange, 2, 2);
LAYOUT_AT(QuoteRecord, m_szSymbol, 4, 4);
// 4 + 45 = 49, an odd offset that holds only under byte packing; natural alignment would put the
// price at 52.
LAYOUT_AT(QuoteRecord, m_nPrice, 49, 49);

LAYOUT_AT(SpreadInfo, m_nDecimals, 2, 2);
LAYOUT_AT(SpreadInfo, m_nFixedTick, 4, 4);
LAYOUT_AT(SpreadInfo, m_aBands, 8, 8);
LAYOUT_AT(SpreadBand, m_nLower, 0, 0);
LAYOUT_AT(SpreadBand, m_nUpper, 4, 4);
LAYOUT_AT(SpreadBand, m_nTick, 8, 8);
LAYOUT_SIZE(SpreadBand, 12, 12);
// The 192 bytes after offset 8 are room for sixteen bands of 12 bytes. The Windows
// MarketGetSpreadInfo copies sizeof(SpreadInfo) bytes straight from the library's table, so a
// larger size here would read past that table and a smaller one would drop bands.
LAYOUT_SIZE(SpreadInfo, 200, 200);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#undef LAYOUT_AT
#undef LAYOUT_SIZE
#undef LAYOUT_PICK

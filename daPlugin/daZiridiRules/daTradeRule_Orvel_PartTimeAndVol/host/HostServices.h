// The host's services as the plug-in calls them: objects with tables of virtual operations, in a fixed
// slot order. Slots the plug-in never calls keep their place as placeholders. The host owns every one of
// these objects; the plug-in calls them only while the host is calling it, on the host's window thread,
// never releases them, and tests each pointer for null before use. Text results and texts by value are
// declared in the host's call forms (CallForms.h); the plain C++ forms follow each interface's slots.
#pragma once

#include "host/CallForms.h"
#include "host/TradeRecords.h"

class ISymbolInfo;
class ITradeLogger;
class ITradeServices;
class IOrderSender;

class ITradeLogger
{
public:
    // Slot 0. The plug-in writes every log line with level 1; the text object is the plug-in's, valid for
    // the call.
    virtual void WriteLog(int nLevel, const CString* pText) = 0;
};

class ISymbolInfo
{
public:
    virtual void PlaceHolderSlot0() {}
    virtual void PlaceHolderSlot1() {}
    virtual void PlaceHolderSlot2() {}
    virtual void PlaceHolderSlot3() {}
    // Slot 4. Units in one lot of the product; the plug-in expects more than 0 and copes with less.
    virtual int GetTradeUnit(int eType, int eTT, CStringArg strProdID) = 0;
    virtual void PlaceHolderSlot5() {}
    virtual void PlaceHolderSlot6() {}
    // Slot 7. The word shown after a volume in lots (the last argument is always 0).
    virtual CString* GetUnitName(CString* pResult, int eType, int eTT, CStringArg strProdID,
                                 int nReserved) = 0;

    int GetTradeUnit(int eType, int eTT, const CString& strProdID)
    {
        return GetTradeUnit(eType, eTT, FwPassString(strProdID));
    }
    CString GetUnitName(int eType, int eTT, const CString& strProdID, int nReserved)
    {
        return FwCallForString([&](CString* pResult)
                               { GetUnitName(pResult, eType, eTT, FwPassString(strProdID), nReserved); });
    }
};

class ITradeServices
{
public:
    // Slot 0. The symbol information service, or null.
    virtual ISymbolInfo* GetSymbolInfo() = 0;
    // Slot 1. The logger, or null; asked anew for every log line.
    virtual ITradeLogger* GetLogger() = 0;
    virtual void PlaceHolderSlot2() {}
    virtual void PlaceHolderSlot3() {}
    virtual void PlaceHolderSlot4() {}
    // Slot 5. For an order of kind 6: fills pTrigger with the symbol to watch; true when it did. Called by
    // task creation with the two product ids of the host's order record.
    virtual bool GetTriggerSymbol(CString* pProdID, CString* pProdID2, CString* pTrigger) = 0;
    virtual void PlaceHolderSlot6() {}
    // Slot 7. The price one tick above (nUp 1) or below (nUp 0) fPrice.
    virtual double GetTickPrice(CStringArg strProdID, CStringArg strProdID2, int nUp, double fPrice) = 0;
    virtual void PlaceHolderSlot8() {}
    virtual void PlaceHolderSlot9() {}
    virtual void PlaceHolderSlot10() {}
    virtual void PlaceHolderSlot11() {}
    // Slot 12. The display text of a price.
    virtual CString* FormatPrice(CString* pResult, double fPrice) = 0;
    virtual void PlaceHolderSlot13() {}
    virtual void PlaceHolderSlot14() {}
    virtual void PlaceHolderSlot15() {}
    virtual void PlaceHolderSlot16() {}
    virtual void PlaceHolderSlot17() {}
    virtual void PlaceHolderSlot18() {}
    virtual void PlaceHolderSlot19() {}
    virtual void PlaceHolderSlot20() {}
    virtual void PlaceHolderSlot21() {}
    virtual void PlaceHolderSlot22() {}
    virtual void PlaceHolderSlot23() {}
    virtual void PlaceHolderSlot24() {}
    virtual void PlaceHolderSlot25() {}
    virtual void PlaceHolderSlot26() {}
    virtual void PlaceHolderSlot27() {}
    virtual void PlaceHolderSlot28() {}
    // Slot 29. Nonzero when the two prices are the same price.
    virtual int IsSamePrice(double fPrevious, double fStepped) = 0;

    double GetTickPrice(const CString& strProdID, const CString& strProdID2, int nUp, double fPrice)
    {
        CStringArg argProdID = FwPassString(strProdID);
        return GetTickPrice(argProdID, FwPassString(strProdID2), nUp, fPrice);
    }
    CString FormatPrice(double fPrice)
    {
        return FwCallForString([&](CString* pResult) { FormatPrice(pResult, fPrice); });
    }
};

class IOrderSender
{
public:
    virtual void PlaceHolderSlot0() {}
    virtual void PlaceHolderSlot1() {}
    virtual void PlaceHolderSlot2() {}
    virtual void PlaceHolderSlot3() {}
    // Slot 4. A colour of the host's table (the panel asks for number 4, its background).
    virtual COLORREF GetColor(int nColor) = 0;
    virtual void PlaceHolderSlot5() {}
    virtual void PlaceHolderSlot6() {}
    virtual void PlaceHolderSlot7() {}
    virtual void PlaceHolderSlot8() {}
    virtual void PlaceHolderSlot9() {}
    virtual void PlaceHolderSlot10() {}
    virtual void PlaceHolderSlot11() {}
    virtual void PlaceHolderSlot12() {}
    virtual void PlaceHolderSlot13() {}
    virtual void PlaceHolderSlot14() {}
    virtual void PlaceHolderSlot15() {}
    virtual void PlaceHolderSlot16() {}
    virtual void PlaceHolderSlot17() {}
    virtual void PlaceHolderSlot18() {}
    virtual void PlaceHolderSlot19() {}
    virtual void PlaceHolderSlot20() {}
    virtual void PlaceHolderSlot21() {}
    virtual void PlaceHolderSlot22() {}
    // Slot 23. Sends a batch of due slices, in list order. The slices belong to the task and are deleted
    // when this returns: the host takes what it needs during the call. The result is not used.
    virtual int SendOrders(CZiridiOrderArray* pBatch) = 0;
};

class IRuleHost
{
public:
    virtual void PlaceHolderSlot0() {}
    virtual void PlaceHolderSlot1() {}
    virtual void PlaceHolderSlot2() {}
    virtual void PlaceHolderSlot3() {}
    virtual void PlaceHolderSlot4() {}
    virtual void PlaceHolderSlot5() {}
    // Slot 6. The trade services; asked once, by Initialize, after slot 7.
    virtual ITradeServices* GetServices() = 0;
    // Slot 7. The order sender; asked once, first, by Initialize.
    virtual IOrderSender* GetOrderSender() = 0;
};

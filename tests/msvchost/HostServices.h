// The host services the plug-in calls, as the terminal lays them out: plain classes whose virtual
// slots stand where the plug-in expects them, with place holders for the slots it never calls. Each
// records what the plug-in asked and notes every call that did not arrive in the terminal's form
// (an object pointer that is not the object, a text that is no text).
#pragma once

#include "PluginAbi.h"

// Calls that did not arrive as the terminal makes them; the stages check that none happened.
int BoundaryFaults();
const char* FirstBoundaryFault();
void BoundaryFault(const char* pszFormat, ...);

// While the host replays a script (HostReplay.cpp), each service, once its object and arguments passed
// the checks, is compared with the script's next call and answers as the script's host did.
bool Replaying();
void ReplayWriteLog(int nLevel, const CString* pText);
int ReplayTradeUnit(int eType, int eTT, const CString& strProdID);
CString ReplayUnitName(int eType, int eTT, const CString& strProdID, int nZero);
void ReplayCall(const char* pszName); // a call the script names without arguments
bool ReplayTriggerSymbol(const CString* pProdID, const CString* pProdID2, CString* pSymbol);
double ReplayTickPrice(const CString& strProdID, const CString& strProdID2, int nUp, double fPrice);
CString ReplayFormatPrice(double fPrice);
COLORREF ReplayColor(int nColor);
CString ReplayRecordText();
void ReplaySendOrders(const HostArrayView* pBatch);

#define HOST_PLACEHOLDER(Iface, n)                                                                           \
    virtual void Slot##n()                                                                                   \
    {                                                                                                        \
        BoundaryFault("%s slot %d is a place holder and was called", #Iface, n);                             \
    }

class CTradeLogger
{
public:
    virtual void WriteLog(int nLevel, const CString* pText); // 0

    static constexpr int kMaxLines = 256;
    int m_nMagic = 0x4C6F6720;
    int m_nLines = 0;
    CString m_lines[kMaxLines];
    bool Has(const char* pszLine) const;         // a line equal to this one
    bool HasPrefix(const char* pszPrefix) const; // a line that begins so
};

class CSymbolInfo
{
public:
    HOST_PLACEHOLDER(ISymbolInfo, 0)
    HOST_PLACEHOLDER(ISymbolInfo, 1)
    HOST_PLACEHOLDER(ISymbolInfo, 2)
    HOST_PLACEHOLDER(ISymbolInfo, 3)
    virtual int GetTradeUnit(int eType, int eTT, CString strProdID); // 4
    HOST_PLACEHOLDER(ISymbolInfo, 5)
    HOST_PLACEHOLDER(ISymbolInfo, 6)
    virtual CString GetUnitName(int eType, int eTT, CString strProdID, int nZero); // 7

    int m_nMagic = 0x53796D20;
    int m_nTradeUnitCalls = 0;
    CString m_strLastProdID; // the last product id GetTradeUnit received
};

class CTradeServices
{
public:
    virtual CSymbolInfo* GetSymbolInfo(); // 0
    virtual CTradeLogger* GetLogger();    // 1
    HOST_PLACEHOLDER(ITradeServices, 2)
    HOST_PLACEHOLDER(ITradeServices, 3)
    HOST_PLACEHOLDER(ITradeServices, 4)
    virtual bool GetTriggerSymbol(const CString* pProdID, const CString* pProdID2, CString* pSymbol); // 5
    HOST_PLACEHOLDER(ITradeServices, 6)
    virtual double GetTickPrice(CString strProdID, CString strProdID2, int nUp, double fPrice); // 7
    HOST_PLACEHOLDER(ITradeServices, 8)
    HOST_PLACEHOLDER(ITradeServices, 9)
    HOST_PLACEHOLDER(ITradeServices, 10)
    HOST_PLACEHOLDER(ITradeServices, 11)
    virtual CString FormatPrice(double fPrice); // 12
    HOST_PLACEHOLDER(ITradeServices, 13)
    HOST_PLACEHOLDER(ITradeServices, 14)
    HOST_PLACEHOLDER(ITradeServices, 15)
    HOST_PLACEHOLDER(ITradeServices, 16)
    HOST_PLACEHOLDER(ITradeServices, 17)
    HOST_PLACEHOLDER(ITradeServices, 18)
    HOST_PLACEHOLDER(ITradeServices, 19)
    HOST_PLACEHOLDER(ITradeServices, 20)
    HOST_PLACEHOLDER(ITradeServices, 21)
    HOST_PLACEHOLDER(ITradeServices, 22)
    HOST_PLACEHOLDER(ITradeServices, 23)
    HOST_PLACEHOLDER(ITradeServices, 24)
    HOST_PLACEHOLDER(ITradeServices, 25)
    HOST_PLACEHOLDER(ITradeServices, 26)
    HOST_PLACEHOLDER(ITradeServices, 27)
    HOST_PLACEHOLDER(ITradeServices, 28)
    virtual int IsSamePrice(double fPrevious, double fStepped); // 29

    int m_nMagic = 0x53727620;
    CSymbolInfo m_symbolInfo;
    CTradeLogger m_logger;
    static constexpr int kMaxTicks = 16;
    int m_nTickCalls = 0;
    double m_fTickPrices[kMaxTicks] = {}; // the price each GetTickPrice call received
    int m_nTickUp[kMaxTicks] = {};
    CString m_strTickProdID, m_strTickProdID2; // the product ids of the last GetTickPrice call
    // Set by a stage: the task that the next GetTickPrice calls back before it answers, once, with
    // m_nTickCallBack (kTickRelease: its Release; kTickStop: SetStatusStartStop(0)).
    static constexpr int kTickRelease = 1, kTickStop = 2;
    ITradeTask* m_pTickCallBack = nullptr;
    int m_nTickCallBack = 0;
    int m_nTickCallsAtCallBack = -1; // m_nTickCalls when it called back
    int m_nTriggerCalls = 0;
    CString m_strTriggerProdID, m_strTriggerProdID2; // what GetTriggerSymbol received
    const IAtlStringMgr* m_pTriggerMgr = nullptr;    // the manager of the text it filled, after filling
};

// One slice as the host took it from a batch during SendOrders.
struct SentSlice
{
    int m_eType;
    int m_eBS;
    int m_nOrderVol;
    int64 m_tSendTime;
    double m_fOrderPrice;
    CString m_strAccUI, m_strProdID, m_strBatchID;
};

class COrderSender
{
public:
    HOST_PLACEHOLDER(IOrderSender, 0)
    HOST_PLACEHOLDER(IOrderSender, 1)
    HOST_PLACEHOLDER(IOrderSender, 2)
    HOST_PLACEHOLDER(IOrderSender, 3)
    virtual COLORREF GetColor(int nColor); // 4
    HOST_PLACEHOLDER(IOrderSender, 5)
    HOST_PLACEHOLDER(IOrderSender, 6)
    HOST_PLACEHOLDER(IOrderSender, 7)
    HOST_PLACEHOLDER(IOrderSender, 8)
    HOST_PLACEHOLDER(IOrderSender, 9)
    HOST_PLACEHOLDER(IOrderSender, 10)
    HOST_PLACEHOLDER(IOrderSender, 11)
    HOST_PLACEHOLDER(IOrderSender, 12)
    HOST_PLACEHOLDER(IOrderSender, 13)
    HOST_PLACEHOLDER(IOrderSender, 14)
    HOST_PLACEHOLDER(IOrderSender, 15)
    HOST_PLACEHOLDER(IOrderSender, 16)
    HOST_PLACEHOLDER(IOrderSender, 17)
    HOST_PLACEHOLDER(IOrderSender, 18)
    HOST_PLACEHOLDER(IOrderSender, 19)
    HOST_PLACEHOLDER(IOrderSender, 20)
    HOST_PLACEHOLDER(IOrderSender, 21)
    HOST_PLACEHOLDER(IOrderSender, 22)
    virtual void SendOrders(const HostArrayView* pBatch); // 23

    int m_nMagic = 0x53656E64;
    static constexpr int kMaxBatches = 8;
    static constexpr int kMaxSlices = 16;
    int m_nBatches = 0;
    int m_nBatchSizes[kMaxBatches] = {}; // GetSize() of each batch, as read at byte 8
    int m_nSlices = 0;
    SentSlice m_slices[kMaxSlices];
    int m_nColorCalls = 0;
};

class CRuleHost
{
public:
    HOST_PLACEHOLDER(IRuleHost, 0)
    HOST_PLACEHOLDER(IRuleHost, 1)
    HOST_PLACEHOLDER(IRuleHost, 2)
    HOST_PLACEHOLDER(IRuleHost, 3)
    HOST_PLACEHOLDER(IRuleHost, 4)
    HOST_PLACEHOLDER(IRuleHost, 5)
    virtual CTradeServices* GetServices();  // 6
    virtual COrderSender* GetOrderSender(); // 7

    int m_nMagic = 0x486F7374;
    CTradeServices m_services;
    COrderSender m_sender;
    char m_szAsked[8] = {}; // 'S' and 'O' in the order the plug-in asked for them
    int m_nAsked = 0;
};

// The host's order record: a table pointer (GetRecordText at slot 2), then the fields from byte 8.
// Bytes 4 to 7 are what the terminal's compiler leaves after the table pointer of a class whose
// members include a double: the pointer takes a slot of the class's alignment.
class CHostOrderRecord
{
public:
    HOST_PLACEHOLDER(HostOrderRecord, 0)
    HOST_PLACEHOLDER(HostOrderRecord, 1)
    virtual CString GetRecordText(); // 2

    HostOrderFields m_fields;
    int m_nMagic = 0x52656364;
    int m_nRecordTextCalls = 0;
};

// The record text that GetRecordText gives.
inline constexpr const char* kRecordText = "host order 2330.TW B 10000";

#undef HOST_PLACEHOLDER

// What every stage of the host shares: the loaded plug-in, a rule made through GetTradeRule on host
// windows of its own, the host services behind it, and the ways of calling the rule and its tasks so
// that a call which breaks the terminal's calling rules is reported instead of followed.
#pragma once

#include "HostChecks.h"
#include "HostServices.h"

inline constexpr const char* kRuleID = "E5206F73-F8E2-4249-A528-A8C55C3B54BF";
inline constexpr const char* kRuleName = "\xa4\xc0\xae\xc9\xa4\xc0\xb6q"; // 分時分量
// A stored task: sent two slices, 3 and 1 lots pending at 101.5.
inline constexpr const char* kStoredBase =
    "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
inline constexpr const char* kStoredWithProgress =
    "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-"
    "b8a4-2c71d90e3f58_#F03=2,2024/03/05_09:31:00,3,101.5000,1,"
    "101.5000,";
inline constexpr const char* kStoredTaskID = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";

// Loads the DLL once (the path given to the host) and finds GetTradeRule; false when either fails.
bool LoadPlugin(const char* pszPath);
// The plug-in's error boxes answered with OK from now on, each counted and none a fault (Boxes()).
bool AnswerBoxes();
// Gives back the one load of the DLL, as a host done with it does (FreeLibrary); true when the system
// still has the DLL loaded afterwards.
bool FreePluginLibrary();

// A text result kept in raw storage that is zero before the call, so that a callee which writes
// nothing at the host's result pointer is seen.
class CTextResult
{
public:
    CTextResult() { memset(m_raw, 0, sizeof(m_raw)); }
    ~CTextResult()
    {
        if (m_bBuilt)
            Text().~CString();
    }
    CTextResult(const CTextResult&) = delete;
    CTextResult& operator=(const CTextResult&) = delete;

    // Calls fnCall, whose text result is built right here; checks that a sound text arrived.
    template <class F> bool Receive(const char* pszCall, F&& fnCall)
    {
        EnterCall(pszCall);
        ::new (static_cast<void*>(m_raw)) CString(fnCall());
        m_bBuilt = true;
        return Accept(pszCall);
    }
    // Ends the text now, through its own manager.
    void Destroy()
    {
        if (m_bBuilt)
            Text().~CString();
        m_bBuilt = false;
    }
    CString& Text() { return *reinterpret_cast<CString*>(m_raw); }
    const char* Chars() { return Text().IsAbandoned() ? nullptr : Text().GetString(); }

private:
    bool Accept(const char* pszCall);
    alignas(4) unsigned char m_raw[sizeof(CString)];
    bool m_bBuilt = false;
};

// An object of the plug-in whose table pointer must survive every call the host makes on it.
class CPluginObject
{
public:
    void Bind(const void* pObject);
    // After a call: false (and a failed check) when the call wrote over the object's table pointer.
    bool Intact(const char* pszCall);
    bool IsSound() const { return m_bSound; }

private:
    const void* m_pObject = nullptr;
    const void* m_pTable = nullptr;
    bool m_bSound = false;
};

// The error boxes the plug-in showed, as the host's hook saw each on activation before answering it.
struct BoxSeen
{
    int nBoxes;
    HWND hOwner;
    char szText[256];
    char szCaption[128];
};

struct CSession
{
    CRuleHost m_host;
    HWND m_hOwner = nullptr;
    HWND m_hParent = nullptr;
    ITradeRule* m_pRule = nullptr;
    CPluginObject m_rule;

    CSession() = default;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;
    ~CSession() { Close(); }
    bool Open();  // host windows, GetTradeRule; false when no rule came
    void Close(); // Release of the rule when it is still sound, then the host windows
    CTradeLogger& Log() { return m_host.m_services.m_logger; }
    bool NoFaultsSince(int nFaultsBefore, const char* pszWhat);
    void ExpectBoxes(); // error boxes are what this stage is about; elsewhere each one is a fault
    const BoxSeen& Boxes() const;
};

// A host order record for the typical order: buy 10000 units of 2330.TW in slices of 3000 every 30 s
// at the limit price 600.
void FillTypicalOrder(CHostOrderRecord* pRecord);

// Local date (yyyymmdd) and time of day (hhmmss) of a moment.
void LocalDateTime(int64 tTime, int* pDate, int* pTime);
// The local moment as "%Y/%m/%d_%H:%M:%S".
void FormatStamp(int64 tTime, char* pszStamp, int nSize);
// Waits until a run of nSeconds from now stays within one local day: the due test of CheckSendOrder
// compares date and time of day separately, so a schedule across midnight is not due as a whole.
void KeepWithinOneDay(int nSeconds);
// A host text is sound and belongs to the host's manager (a field the plug-in assigned keeps it).
bool IsHostText(const CString& str);
// A task identity or batch id as the plug-in makes it: 36 lower-case hexadecimal digits and hyphens.
bool IsGuidText(const char* psz);

// What the host keeps of a text before handing it to the plug-in, to see afterwards that it is intact.
struct TextSnapshot
{
    const char* pChars;
    int nLength;
    long nRefs;
};
TextSnapshot SnapshotOf(const CString& str);
// The text has its old characters, length and reference count.
bool CheckUnchanged(const char* pszName, const CString& str, const TextSnapshot& before, const char* pszText);

// The stages, each on a rule of its own.
void StageSelf();
void StageLoad();
void StageTexts();
void StageBaseParam();
void StageRoad();
void StageSlices(); // the road without reading the task's row and state
void StageChase();
void StageRestore();
void StageTrigger();     // an order whose watched symbol the host names
void StageTickRelease(); // the price service releases the task while it slices
void StageTickStop();    // the price service stops the task while it slices
void StageErrorBox();
void StageUnload(); // texts kept past FreeLibrary of the DLL
void StageFinal();

// daMsvcHost --replay: the model's host-call scripts replayed through the DLL (HostReplay.cpp). Ends the
// process.
[[noreturn]] void ReplayScripts(const char* pszScripts, const char* pszExe, const char* pszDll);
[[noreturn]] void ReplayScriptPart(const char* pszScripts, int nFirst, int nCount, const char* pszDll);

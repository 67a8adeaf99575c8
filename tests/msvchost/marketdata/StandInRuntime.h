// What the clang-built market-data stand-ins need without any C or C++ library for their target (i686
// MSVC): memory from the process heap, the few kernel32 functions behind it (stdcall, through an import
// library made from kernel32.def), and a record of calls appended to marketcalls.txt in the current
// folder, which the test reads.
#pragma once

using size_t = decltype(sizeof(0));

extern "C"
{
    __declspec(dllimport) void* __stdcall GetProcessHeap();
    __declspec(dllimport) void* __stdcall HeapAlloc(void* hHeap, unsigned long nFlags, size_t nBytes);
    __declspec(dllimport) int __stdcall HeapFree(void* hHeap, unsigned long nFlags, void* pMemory);
    __declspec(dllimport) void* __stdcall CreateFileA(const char* pszName, unsigned long nAccess,
                                                      unsigned long nShare, void* pSecurity,
                                                      unsigned long nCreation, unsigned long nFlags,
                                                      void* hTemplate);
    __declspec(dllimport) int __stdcall WriteFile(void* hFile, const void* pData, unsigned long nBytes,
                                                  unsigned long* pWritten, void* pOverlapped);
    __declspec(dllimport) int __stdcall CloseHandle(void* hObject);

    // The compiler may call these for copies and fills.
    void* memcpy(void* pTo, const void* pFrom, size_t nBytes);
    void* memset(void* pTo, int nByte, size_t nBytes);
}

void* operator new(size_t nBytes);
void operator delete(void* p) noexcept;
void operator delete(void* p, size_t nBytes) noexcept;
inline void* operator new(size_t, void* p) noexcept
{
    return p;
}

namespace standin
{
size_t Length(const char* psz);
bool Equal(const char* pFirst, size_t nFirst, const char* psz);

// One line of the call record, made of the given parts (null parts end the list).
void Record(const char* psz1, const char* psz2 = nullptr, const char* psz3 = nullptr,
            const char* psz4 = nullptr);
// A record line with a number: psz1, the number, psz2.
void RecordNumber(const char* psz1, long nValue, const char* psz2);
} // namespace standin

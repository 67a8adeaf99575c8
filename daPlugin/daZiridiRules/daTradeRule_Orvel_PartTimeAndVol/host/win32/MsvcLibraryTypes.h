// std::string and std::shared_ptr as the terminal's libraries have them: Microsoft's standard library in a
// 32-bit release build (_ITERATOR_DEBUG_LEVEL 0). Used only where the plug-in and the Windows stand-ins
// meet those libraries; everything else uses the compiler's own standard library.
#pragma once

#include <cstddef>
#include <cstdint>

#define MSVC_THISCALL __attribute__((thiscall))

// The characters sit in m_szBuffer while m_nCapacity is 15 (the short form), else at m_pszData.
struct CMsvcString
{
    static constexpr std::size_t kShortCapacity = 15;
    union
    {
        char m_szBuffer[kShortCapacity + 1];
        char* m_pszData;
    };
    std::size_t m_nSize;
    std::size_t m_nCapacity;

    // The characters, or null when the fields do not describe a string.
    const char* GetData() const
    {
        if (m_nSize > m_nCapacity)
            return nullptr;
        return m_nCapacity > kShortCapacity ? m_pszData : m_szBuffer;
    }
};
static_assert(sizeof(CMsvcString) == 24);

// The shared owner's control block: a table of two thiscall slots, then the counts. The owner of the
// object (the module that made the block) frees it through the table, never anyone else.
struct CMsvcRefCount;
struct CMsvcRefCountTable
{
    void(MSVC_THISCALL* m_pfnDestroy)(CMsvcRefCount* pThis);    // slot 0: ends the object
    void(MSVC_THISCALL* m_pfnDeleteThis)(CMsvcRefCount* pThis); // slot 1: frees the block
};
struct CMsvcRefCount
{
    const CMsvcRefCountTable* m_pTable;
    long m_nUses;  // owners
    long m_nWeaks; // weak owners, plus one while m_nUses > 0
};
static_assert(sizeof(CMsvcRefCount) == 12);

template <class T> struct CMsvcSharedPtr
{
    T* m_pObject;
    CMsvcRefCount* m_pRefCount;
};
static_assert(sizeof(CMsvcSharedPtr<int>) == 8);

inline void MsvcAddRef(CMsvcRefCount* pRefCount)
{
    if (pRefCount != nullptr)
        __atomic_add_fetch(&pRefCount->m_nUses, 1, __ATOMIC_SEQ_CST);
}

// Gives up one owner: at the last one the object ends (slot 0), and at the last weak one the block goes
// (slot 1). Interlocked, as the library's own copies count on the same block.
inline void MsvcRelease(CMsvcRefCount* pRefCount)
{
    if (pRefCount == nullptr)
        return;
    if (__atomic_sub_fetch(&pRefCount->m_nUses, 1, __ATOMIC_SEQ_CST) == 0)
    {
        pRefCount->m_pTable->m_pfnDestroy(pRefCount);
        if (__atomic_sub_fetch(&pRefCount->m_nWeaks, 1, __ATOMIC_SEQ_CST) == 0)
            pRefCount->m_pTable->m_pfnDeleteThis(pRefCount);
    }
}

template <class T> void MsvcReset(CMsvcSharedPtr<T>* pShared)
{
    CMsvcRefCount* pRefCount = pShared->m_pRefCount;
    pShared->m_pObject = nullptr;
    pShared->m_pRefCount = nullptr;
    MsvcRelease(pRefCount);
}

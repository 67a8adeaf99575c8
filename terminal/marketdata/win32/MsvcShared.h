// The Windows stand-ins' side of Microsoft's std::shared_ptr: an object of the stand-in handed out under a
// control block of the stand-in's own, whose table (thiscall) ends and frees what the stand-in made.
#pragma once

#include "host/win32/MsvcLibraryTypes.h"

#include <memory>
#include <new>

template <class T> class CMsvcOwner
{
public:
    // A shared pointer to what pObject points at, kept alive by the new block until its last owner goes.
    static CMsvcSharedPtr<T> Share(std::shared_ptr<T> pObject)
    {
        if (pObject == nullptr)
            return {nullptr, nullptr};
        CMsvcOwner* pOwner = new CMsvcOwner;
        pOwner->m_block = {&kTable, 1, 1};
        T* pRaw = pObject.get();
        new (&pOwner->m_keep) std::shared_ptr<T>(std::move(pObject));
        return {pRaw, &pOwner->m_block};
    }

private:
    static void MSVC_THISCALL Destroy(CMsvcRefCount* pBlock)
    {
        reinterpret_cast<CMsvcOwner*>(pBlock)->m_keep.~shared_ptr();
    }
    static void MSVC_THISCALL DeleteThis(CMsvcRefCount* pBlock)
    {
        delete reinterpret_cast<CMsvcOwner*>(pBlock);
    }
    static constexpr CMsvcRefCountTable kTable = {&Destroy, &DeleteThis};

    CMsvcRefCount m_block; // first: the block's address is the owner's
    union
    {
        std::shared_ptr<T> m_keep; // ended by slot 0, before slot 1 frees the owner
    };
    CMsvcOwner() {}
    ~CMsvcOwner() {}
};

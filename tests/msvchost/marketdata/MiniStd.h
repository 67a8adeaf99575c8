// std::string and std::shared_ptr as Microsoft's standard library lays them out in a 32-bit release build,
// declared only for these stand-ins, so that clang decorates their names and makes their calls as
// Microsoft's compiler does: a string of 24 bytes whose characters sit in the object up to 15 of them, and
// a shared pointer of two words whose control block has two virtual slots (end the object, free the
// block) before its two counts.
#pragma once

#include "StandInRuntime.h"

namespace standin
{
class CRefCountBase
{
public:
    virtual void Destroy() {}    // slot 0
    virtual void DeleteThis() {} // slot 1
    void AddRef() { __atomic_add_fetch(&m_nUses, 1, __ATOMIC_SEQ_CST); }
    void Release()
    {
        if (__atomic_sub_fetch(&m_nUses, 1, __ATOMIC_SEQ_CST) == 0)
        {
            Destroy();
            if (__atomic_sub_fetch(&m_nWeaks, 1, __ATOMIC_SEQ_CST) == 0)
                DeleteThis();
        }
    }
    long Uses() const { return m_nUses; }

protected:
    long m_nUses = 1;
    long m_nWeaks = 1;
};

// The block of a made-shared object: the object follows the counts.
template <class T> class CRefCountObject final : public CRefCountBase
{
public:
    T* Get() { return reinterpret_cast<T*>(m_aStorage); }
    void Destroy() override { Get()->~T(); }
    void DeleteThis() override { delete this; }

private:
    alignas(8) unsigned char m_aStorage[sizeof(T)];
};
} // namespace standin

namespace std
{
template <class T> struct char_traits
{
};
template <class T> class allocator
{
};

template <class T, class TTraits = char_traits<T>, class TAlloc = allocator<T>> class basic_string
{
public:
    static constexpr size_t kShort = 15;
    basic_string(const basic_string&) = delete;
    basic_string& operator=(const basic_string&) = delete;
    ~basic_string()
    {
        if (m_nCapacity > kShort)
            operator delete(m_bx.m_pData);
    }
    const T* data() const { return m_nCapacity > kShort ? m_bx.m_pData : m_bx.m_aBuffer; }
    size_t size() const { return m_nSize; }
    size_t capacity() const { return m_nCapacity; }
    void assign(const T* p, size_t n)
    {
        if (n > m_nCapacity)
        {
            T* pNew = static_cast<T*>(operator new(n + 1));
            if (m_nCapacity > kShort)
                operator delete(m_bx.m_pData);
            m_bx.m_pData = pNew;
            m_nCapacity = n;
        }
        T* pData = m_nCapacity > kShort ? m_bx.m_pData : m_bx.m_aBuffer;
        memcpy(pData, p, n);
        pData[n] = 0;
        m_nSize = n;
    }

private:
    union
    {
        T m_aBuffer[kShort + 1];
        T* m_pData;
    } m_bx;
    size_t m_nSize;
    size_t m_nCapacity;
};
typedef basic_string<char> string;
static_assert(sizeof(string) == 24);

template <class T> class shared_ptr
{
public:
    shared_ptr() = default;
    shared_ptr(const shared_ptr& other) : m_pObject(other.m_pObject), m_pRep(other.m_pRep)
    {
        if (m_pRep != nullptr)
            m_pRep->AddRef();
    }
    ~shared_ptr()
    {
        if (m_pRep != nullptr)
            m_pRep->Release();
    }
    shared_ptr& operator=(const shared_ptr& other)
    {
        shared_ptr copy(other);
        standin::CRefCountBase* pOld = m_pRep;
        m_pObject = copy.m_pObject;
        m_pRep = copy.m_pRep;
        copy.m_pRep = pOld;
        return *this;
    }
    T* get() const { return m_pObject; }
    standin::CRefCountBase* rep() const { return m_pRep; }

    template <class U> static shared_ptr Make(const U& value)
    {
        auto* pRep = new standin::CRefCountObject<U>;
        new (pRep->Get()) U(value);
        shared_ptr result;
        result.m_pObject = pRep->Get();
        result.m_pRep = pRep;
        return result;
    }

private:
    T* m_pObject = nullptr;
    standin::CRefCountBase* m_pRep = nullptr;
};
static_assert(sizeof(shared_ptr<int>) == 8);
} // namespace std

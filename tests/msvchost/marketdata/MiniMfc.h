// MFC's narrow CString as far as the stock key stand-in uses it: a typedef of ATL::CStringT (which gives
// the decorated names), one pointer to the characters.
#pragma once

namespace ATL
{
template <class T> class ChTraitsCRT
{
};
template <class T, class TTraits> class CStringT
{
public:
    const T* GetString() const { return m_pszData; }

private:
    T* m_pszData;
};
} // namespace ATL
template <class T, class TTraits = ATL::ChTraitsCRT<T>> class StrTraitMFC_DLL
{
};
typedef ATL::CStringT<char, StrTraitMFC_DLL<char>> CString;

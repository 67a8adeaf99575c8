// See ../cstddef: the text class of the terminal's own headers, MFC's narrow CString, which is a typedef
// of this template (its decorated name is the template's).
#pragma once
namespace ATL
{
template <class T> class ChTraitsCRT
{
};
template <class T, class TTraits> class CStringT
{
    char* m_pszData;
};
} // namespace ATL
template <class T, class TTraits = ATL::ChTraitsCRT<T>> class StrTraitMFC_DLL
{
};
typedef ATL::CStringT<char, StrTraitMFC_DLL<char>> CString;

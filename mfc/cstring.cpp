// CString: a growable string of WCHAR, formatted and cased by the platform's own functions.
#include <afxwin.h>
#include <strsafe.h>

#include <algorithm>

namespace {

size_t length_of(LPCTSTR psz) {
    return psz ? static_cast<size_t>(::lstrlenW(psz)) : 0;
}

bool is_space(TCHAR ch) {
    return ch == TEXT(' ') || ch == TEXT('\t') || ch == TEXT('\n') || ch == TEXT('\r') ||
           ch == TEXT('\v') || ch == TEXT('\f');
}

// The formatted text; the buffer grows until the whole output fits.
std::basic_string<WCHAR> format_text(LPCTSTR pszFormat, va_list args) {
    std::basic_string<WCHAR> out(256, 0);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        HRESULT hr = ::StringCchVPrintfW(out.data(), out.size(), pszFormat, copy);
        va_end(copy);
        if (hr != STRSAFE_E_INSUFFICIENT_BUFFER || out.size() >= STRSAFE_MAX_CCH / 2) {
            out.resize(static_cast<size_t>(::lstrlenW(out.c_str())));
            return out;
        }
        out.assign(out.size() * 2, 0);
    }
}

std::basic_string<WCHAR> upper_case(std::basic_string<WCHAR> text) {
    if (!text.empty())
        ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// A start index clamped into [0, size].
size_t clamp_index(int index, size_t size) {
    if (index < 0)
        return 0;
    return std::min(static_cast<size_t>(index), size);
}

}  // namespace

CString::CString(LPCTSTR psz) : text_(psz ? psz : TEXT("")) {}

CString::CString(LPCTSTR pch, int nLength)
    : text_(pch ? pch : TEXT(""), pch ? std::max(nLength, 0) : 0) {}

CString::CString(TCHAR ch, int nRepeat) : text_(static_cast<size_t>(std::max(nRepeat, 0)), ch) {}

CString& CString::operator=(LPCTSTR psz) {
    text_ = psz ? psz : TEXT("");
    return *this;
}

CString& CString::operator=(TCHAR ch) {
    text_.assign(1, ch);
    return *this;
}

TCHAR CString::GetAt(int iChar) const {
    return iChar >= 0 && static_cast<size_t>(iChar) < text_.size() ? text_[iChar] : 0;
}

void CString::SetAt(int iChar, TCHAR ch) {
    if (iChar >= 0 && static_cast<size_t>(iChar) < text_.size())
        text_[iChar] = ch;
}

LPTSTR CString::GetBuffer() {
    return text_.data();
}

LPTSTR CString::GetBuffer(int nMinBufferLength) {
    if (nMinBufferLength > 0 && static_cast<size_t>(nMinBufferLength) > text_.size()) {
        text_.resize(static_cast<size_t>(nMinBufferLength), 0);
    }
    return text_.data();
}

LPTSTR CString::GetBufferSetLength(int nLength) {
    text_.resize(static_cast<size_t>(std::max(nLength, 0)), 0);
    return text_.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) {
        text_.resize(static_cast<size_t>(::lstrlenW(text_.c_str())));
    } else {
        text_.resize(std::min(static_cast<size_t>(nNewLength), text_.size()));
    }
}

CString& CString::operator+=(const CString& str) {
    text_ += str.text_;
    return *this;
}

CString& CString::operator+=(LPCTSTR psz) {
    Append(psz);
    return *this;
}

CString& CString::operator+=(TCHAR ch) {
    text_.push_back(ch);
    return *this;
}

void CString::Append(LPCTSTR psz) {
    if (psz)
        text_ += psz;
}

void CString::Append(LPCTSTR psz, int nLength) {
    if (psz && nLength > 0)
        text_.append(psz, std::min(static_cast<size_t>(nLength), length_of(psz)));
}

void CString::AppendChar(TCHAR ch) {
    text_.push_back(ch);
}

void CString::Format(LPCTSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::Format(UINT nFormatID, ...) {
    CString format;
    format.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(LPCTSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCTSTR pszFormat, va_list args) {
    text_ = pszFormat ? format_text(pszFormat, args) : std::basic_string<WCHAR>();
}

void CString::AppendFormatV(LPCTSTR pszFormat, va_list args) {
    if (pszFormat)
        text_ += format_text(pszFormat, args);
}

BOOL CString::LoadString(UINT nID) {
    // With no buffer size, the platform hands out a pointer to the counted string itself.
    const WCHAR* resource = nullptr;
    int length = ::LoadStringW(AfxGetResourceHandle(), nID, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr) {
        text_.clear();
        return FALSE;
    }
    text_.assign(resource, static_cast<size_t>(length));
    return TRUE;
}

int CString::Compare(LPCTSTR psz) const {
    int result = text_.compare(psz ? psz : TEXT(""));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR psz) const {
    std::basic_string<WCHAR> a = upper_case(text_);
    std::basic_string<WCHAR> b = upper_case(psz ? psz : TEXT(""));
    int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CString::Find(TCHAR ch, int iStart) const {
    if (iStart < 0 || static_cast<size_t>(iStart) > text_.size())
        return -1;
    size_t at = text_.find(ch, static_cast<size_t>(iStart));
    return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCTSTR pszSub, int iStart) const {
    if (!pszSub || iStart < 0 || static_cast<size_t>(iStart) > text_.size())
        return -1;
    size_t at = text_.find(pszSub, static_cast<size_t>(iStart));
    return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(TCHAR ch) const {
    size_t at = text_.rfind(ch);
    return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCTSTR pszCharSet) const {
    if (!pszCharSet)
        return -1;
    size_t at = text_.find_first_of(pszCharSet);
    return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int nCount) const {
    CString out;
    out.text_ = text_.substr(0, clamp_index(nCount, text_.size()));
    return out;
}

CString CString::Right(int nCount) const {
    size_t n = clamp_index(nCount, text_.size());
    CString out;
    out.text_ = text_.substr(text_.size() - n);
    return out;
}

CString CString::Mid(int iFirst) const {
    CString out;
    out.text_ = text_.substr(clamp_index(iFirst, text_.size()));
    return out;
}

CString CString::Mid(int iFirst, int nCount) const {
    size_t first = clamp_index(iFirst, text_.size());
    CString out;
    out.text_ = text_.substr(first, clamp_index(nCount, text_.size() - first));
    return out;
}

CString& CString::MakeUpper() {
    text_ = upper_case(text_);
    return *this;
}

CString& CString::MakeLower() {
    if (!text_.empty())
        ::CharLowerBuffW(text_.data(), static_cast<DWORD>(text_.size()));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(text_.begin(), text_.end());
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < text_.size() && is_space(text_[n]))
        ++n;
    text_.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    while (!text_.empty() && is_space(text_.back()))
        text_.pop_back();
    return *this;
}

CString& CString::Trim(TCHAR chTarget) {
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString& CString::TrimLeft(TCHAR chTarget) {
    size_t n = 0;
    while (n < text_.size() && text_[n] == chTarget)
        ++n;
    text_.erase(0, n);
    return *this;
}

CString& CString::TrimRight(TCHAR chTarget) {
    while (!text_.empty() && text_.back() == chTarget)
        text_.pop_back();
    return *this;
}

int CString::Replace(TCHAR chOld, TCHAR chNew) {
    int count = 0;
    for (auto& ch : text_) {
        if (ch == chOld) {
            ch = chNew;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew) {
    size_t old_length = length_of(pszOld);
    if (old_length == 0)
        return 0;
    std::basic_string<WCHAR> replacement = pszNew ? pszNew : TEXT("");
    int count = 0;
    for (size_t at = text_.find(pszOld); at != std::basic_string<WCHAR>::npos;
         at = text_.find(pszOld, at + replacement.size())) {
        text_.replace(at, old_length, replacement);
        ++count;
    }
    return count;
}

int CString::Remove(TCHAR chRemove) {
    auto end = std::remove(text_.begin(), text_.end(), chRemove);
    int count = static_cast<int>(text_.end() - end);
    text_.erase(end, text_.end());
    return count;
}

int CString::Insert(int iIndex, TCHAR ch) {
    text_.insert(clamp_index(iIndex, text_.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int iIndex, LPCTSTR psz) {
    if (psz)
        text_.insert(clamp_index(iIndex, text_.size()), psz);
    return GetLength();
}

int CString::Delete(int iIndex, int nCount) {
    size_t first = clamp_index(iIndex, text_.size());
    text_.erase(first, clamp_index(nCount, text_.size() - first));
    return GetLength();
}

CString operator+(const CString& a, const CString& b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(const CString& a, LPCTSTR b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(LPCTSTR a, const CString& b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(const CString& a, TCHAR b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(TCHAR a, const CString& b) {
    CString out(a);
    out += b;
    return out;
}

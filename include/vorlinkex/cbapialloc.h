// The allocation convention of the library: every heap object is created through CBAPI_NEW, so that
// running out of memory surfaces as WQFOutOfMemoryError and any other standard exception as
// WQFStdExceptionError, both marked with the place of the allocation.
//
//     CBapiTable* pTable = CBAPI_NEW(CBapiTable)(pszName, nLength);
//
// A WQFThrowable raised by the constructor goes on unchanged with a "WQF_RETHROW" entry for this place;
// a bare message text thrown by a constructor passes untouched.
#ifndef VORLINKEX_CBAPIALLOC_H
#define VORLINKEX_CBAPIALLOC_H

#include <exception>
#include <new>
#include <string>
#include <utility>

#include <wqf/WQFThrowable.h>

class CBapiAllocation {
public:
    // signature and function: the compiler's texts for the enclosing function; its qualified name is
    // only worked out when a failure is raised.
    CBapiAllocation(const char* sourceFile, int line, const char* signature, const char* function)
        : m_pszSourceFile(sourceFile), m_nLine(line), m_pszSignature(signature), m_pszFunction(function)
    {
    }

    template <class T, class... Args> T* New(Args&&... args) const
    {
        T* p = NULL;
        try {
            p = new T(std::forward<Args>(args)...);
        } catch (WQFThrowable& passing) {
            passing.addBackTrace(WQFFileLocation(m_pszSourceFile, m_nLine), Function().c_str(), "WQF_RETHROW");
            throw;
        } catch (const std::bad_alloc&) {
            p = NULL;
        } catch (const std::exception& e) {
            wqfThrow(WQFStdExceptionError(e), WQFFileLocation(m_pszSourceFile, m_nLine), Function().c_str(),
                     "WQF_THROW");
        }
        if (p == NULL)
            wqfThrow(WQFOutOfMemoryError(0, NULL), WQFFileLocation(m_pszSourceFile, m_nLine), Function().c_str(),
                     "WQF_THROW");
        return p;
    }

private:
    std::string Function() const { return wqfQualifiedFunctionName(m_pszSignature, m_pszFunction); }

    const char* m_pszSourceFile;
    int m_nLine;
    const char* m_pszSignature;
    const char* m_pszFunction;
};

#define CBAPI_NEW(T) CBapiAllocation(__FILE__, __LINE__, WQF_FUNCTION_SIGNATURE, __func__).New<T>

#endif  // VORLINKEX_CBAPIALLOC_H

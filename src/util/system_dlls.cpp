// System DLLs outside the known DLLs, loaded from the system directory on
// first use; see system_dlls.h.
#include "util/system_dlls.h"

#include <winver.h>

namespace {

// `name` from the system directory, or null. A system without the search
// flags (Windows 7 before its loader update) refuses them as an invalid
// parameter; it gets the full path in the system directory instead.
HMODULE loadFromSystem(const wchar_t* name)
{
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, ARRAYSIZE(path));
    if (length == 0 || length + 1 + lstrlenW(name) >= ARRAYSIZE(path))
        return nullptr;
    path[length] = L'\\';
    lstrcpynW(path + length + 1, name, static_cast<int>(ARRAYSIZE(path) - length - 1));
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The DLLs stay loaded until the process ends, so a function found once
// stays valid.
HMODULE wininet()
{
    static const HMODULE module = loadFromSystem(L"wininet.dll");
    return module;
}

HMODULE bcrypt()
{
    static const HMODULE module = loadFromSystem(L"bcrypt.dll");
    return module;
}

HMODULE versionLibrary()
{
    static const HMODULE module = loadFromSystem(L"version.dll");
    return module;
}

// The function `name` of `module` as the type `Function`, or null with the
// last error set.
template <typename Function>
Function find(HMODULE module, const char* name)
{
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// What a missing CNG function answers: the DLL or its entry was not found.
const NTSTATUS dllNotFound = static_cast<NTSTATUS>(0xC0000135L);

}  // namespace

// Each wrapper looks its function up once; the lookup is thread-safe, as a
// function-local static's initialisation is.
#define SYSTEM_FUNCTION(module, name) \
    static const auto call = find<decltype(&::name)>(module(), #name)

void restrictDllSearch()
{
    // Looked up rather than imported: a Windows 7 without its loader update
    // lacks it and would not start the program at all. There the search flags
    // mean nothing either, and each load above names the system directory.
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    auto setDirectories = reinterpret_cast<SetDirectories>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDirectories)
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

namespace sys {

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags)
{
    SYSTEM_FUNCTION(wininet, InternetOpenA);
    return call ? call(agent, accessType, proxy, proxyBypass, flags) : nullptr;
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context)
{
    SYSTEM_FUNCTION(wininet, InternetConnectA);
    return call ? call(session, server, port, user, password, service, flags, context) : nullptr;
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    SYSTEM_FUNCTION(wininet, InternetCloseHandle);
    return call ? call(handle) : FALSE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length)
{
    SYSTEM_FUNCTION(wininet, InternetSetOptionA);
    return call ? call(handle, option, buffer, length) : FALSE;
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context)
{
    SYSTEM_FUNCTION(wininet, HttpOpenRequestA);
    return call ? call(connection, verb, object, version, referrer, acceptTypes, flags, context) : nullptr;
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength)
{
    SYSTEM_FUNCTION(wininet, HttpSendRequestA);
    return call ? call(request, headers, headersLength, optional, optionalLength) : FALSE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD index)
{
    SYSTEM_FUNCTION(wininet, HttpQueryInfoA);
    return call ? call(request, infoLevel, buffer, length, index) : FALSE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    SYSTEM_FUNCTION(wininet, InternetReadFile);
    return call ? call(file, buffer, toRead, read) : FALSE;
}

BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD available, DWORD flags, DWORD_PTR context)
{
    SYSTEM_FUNCTION(wininet, InternetQueryDataAvailable);
    return call ? call(file, available, flags, context) : FALSE;
}

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation,
                                     ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptOpenAlgorithmProvider);
    return call ? call(algorithm, id, implementation, flags) : dllNotFound;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptCloseAlgorithmProvider);
    return call ? call(algorithm, flags) : dllNotFound;
}

NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                          ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptCreateHash);
    return call ? call(algorithm, hash, hashObject, hashObjectSize, secret, secretSize, flags) : dllNotFound;
}

NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptHashData);
    return call ? call(hash, input, inputSize, flags) : dllNotFound;
}

NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptFinishHash);
    return call ? call(hash, output, outputSize, flags) : dllNotFound;
}

NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash)
{
    SYSTEM_FUNCTION(bcrypt, BCryptDestroyHash);
    return call ? call(hash) : dllNotFound;
}

NTSTATUS BCryptImportKeyPair(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE importKey, LPCWSTR blobType,
                             BCRYPT_KEY_HANDLE* key, PUCHAR input, ULONG inputSize, ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptImportKeyPair);
    return call ? call(algorithm, importKey, blobType, key, input, inputSize, flags) : dllNotFound;
}

NTSTATUS BCryptVerifySignature(BCRYPT_KEY_HANDLE key, VOID* paddingInfo, PUCHAR hash, ULONG hashSize,
                               PUCHAR signature, ULONG signatureSize, ULONG flags)
{
    SYSTEM_FUNCTION(bcrypt, BCryptVerifySignature);
    return call ? call(key, paddingInfo, hash, hashSize, signature, signatureSize, flags) : dllNotFound;
}

NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key)
{
    SYSTEM_FUNCTION(bcrypt, BCryptDestroyKey);
    return call ? call(key) : dllNotFound;
}

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle)
{
    SYSTEM_FUNCTION(versionLibrary, GetFileVersionInfoSizeA);
    return call ? call(file, handle) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD length, LPVOID data)
{
    SYSTEM_FUNCTION(versionLibrary, GetFileVersionInfoA);
    return call ? call(file, handle, length, data) : FALSE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length)
{
    SYSTEM_FUNCTION(versionLibrary, VerQueryValueA);
    return call ? call(block, subBlock, buffer, length) : FALSE;
}

}  // namespace sys

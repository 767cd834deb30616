// Checks on a downloaded release, made on the file as one handle holds it.
#include "update/release_check.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "update/signature.h"
#include "update/version_resource.h"

namespace {

// The whole content of the file held by `file`, read from its start; false
// when it cannot be read or is longer than a release may be.
bool readHeld(HANDLE file, std::vector<char>& content)
{
    LARGE_INTEGER size;
    LARGE_INTEGER start = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > maxReleaseBytes ||
        !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    content.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(content.size() - done < (1u << 20) ? content.size() - done : (1u << 20));
        if (!ReadFile(file, content.data() + done, want, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// Whether two version resources name the same program: the same original file
// name, product name and home server, compared without regard to letter case.
// The home server too, as a build for a test or staging server is signed with
// the same key, and taking it would move every later update to its server.
int sameProgram(VersionBlock& offered, VersionBlock& running)
{
    for (const char* name : {"OriginalFilename", "ProductName", "HomeServer"}) {
        char offeredText[256];
        char runningText[256];
        if (!blockVersionString(offered, name, offeredText, sizeof offeredText) ||
            !blockVersionString(running, name, runningText, sizeof runningText) || !runningText[0] ||
            lstrcmpiA(offeredText, runningText) != 0)
            return 0;
    }
    return 1;
}

}  // namespace

HANDLE openRelease(const char* path)
{
    return path ? CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
}

int acceptRelease(const char* path, const unsigned char* signature, size_t signatureSize,
                  const char* publicKeyHex)
{
    HANDLE release = openRelease(path);
    if (release == INVALID_HANDLE_VALUE)
        return 0;
    int accepted = acceptHeldRelease(release, signature, signatureSize, publicKeyHex);
    CloseHandle(release);
    return accepted;
}

int renameHeldRelease(HANDLE release, const char* target, int replace)
{
    // The rename goes through the handle that was checked: a rename by path
    // would move whatever file carries the name by then.
    wchar_t wideTarget[MAX_PATH];
    int length = target ? MultiByteToWideChar(CP_ACP, 0, target, -1, wideTarget, ARRAYSIZE(wideTarget)) : 0;
    if (length <= 1)
        return 0;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(length) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>((length - 1) * sizeof(wchar_t));
    memcpy(rename->FileName, wideTarget, static_cast<size_t>(length) * sizeof(wchar_t));
    return SetFileInformationByHandle(release, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

int acceptHeldRelease(HANDLE release, const unsigned char* signature, size_t signatureSize,
                      const char* publicKeyHex)
{
    // Read once through the held handle: what is checked is what is renamed.
    std::vector<char> content;
    if (release == INVALID_HANDLE_VALUE || !readHeld(release, content) ||
        !verifyDataSignature(content.data(), content.size(), signature, signatureSize, publicKeyHex))
        return 0;
    // The key may sign other files too: only this program's own executable,
    // by the names in its version resource, is a release of it.
    VersionBlock offeredBlock = imageVersionBlock(content);
    VersionBlock runningBlock = ownVersionBlock();
    unsigned long long offered = 0;
    unsigned long long running = 0;
    return !offeredBlock.empty() && !runningBlock.empty() && blockFileVersion(offeredBlock, &offered) &&
           blockFileVersion(runningBlock, &running) && offered > running &&
           sameProgram(offeredBlock, runningBlock);
}

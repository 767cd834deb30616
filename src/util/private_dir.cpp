// Directories with a protected access list of their own; see private_dir.h.
#include "util/private_dir.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "util/paths.h"

namespace {

// The SID of the user the process runs as, in `buffer`; null on failure.
PSID currentUserSid(std::vector<char>& buffer)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    PSID sid = nullptr;
    if (size > 0) {
        buffer.resize(size);
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    }
    CloseHandle(token);
    return sid;
}

// A well-known SID of this machine into `sid`; 1 on success.
int wellKnownSid(WELL_KNOWN_SID_TYPE type, BYTE (&sid)[SECURITY_MAX_SID_SIZE])
{
    DWORD size = sizeof sid;
    return CreateWellKnownSid(type, nullptr, sid, &size) != 0;
}

}  // namespace

int privateDirectoryDescriptor(std::vector<char>& descriptor)
{
    std::vector<char> userBuffer;
    PSID user = currentUserSid(userBuffer);
    BYTE system[SECURITY_MAX_SID_SIZE];
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    if (!user || !wellKnownSid(WinLocalSystemSid, system) || !wellKnownSid(WinBuiltinAdministratorsSid, administrators))
        return 0;

    PSID owners[] = {user, system, administrators};
    DWORD aclSize = sizeof(ACL);
    for (PSID sid : owners)
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    std::vector<char> aclBuffer(aclSize);
    ACL* acl = reinterpret_cast<ACL*>(aclBuffer.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION))
        return 0;
    for (PSID sid : owners) {
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                   sid))
            return 0;
    }
    // Protected: the parent's inheritable entries never join the list, not
    // at creation nor when someone later re-applies the parent's list.
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return 0;
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    descriptor.resize(size);
    return size > 0 && MakeSelfRelativeSD(&absolute, descriptor.data(), &size);
}

int createPrivateDirectory(const char* path)
{
    std::vector<char> descriptor;
    if (!path || !privateDirectoryDescriptor(descriptor))
        return 0;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.data(), FALSE};
    return CreateDirectoryA(path, &attributes);
}

int isInsideProfile(const char* path)
{
    // Both in their full form, so "profile\..\elsewhere" is not taken for inside.
    char full[MAX_PATH];
    char given[MAX_PATH];
    char profile[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("USERPROFILE", given, ARRAYSIZE(given));
    if (!path || length == 0 || length >= ARRAYSIZE(given))
        return 0;
    length = GetFullPathNameA(given, ARRAYSIZE(profile), profile, nullptr);
    DWORD pathLength = GetFullPathNameA(path, ARRAYSIZE(full), full, nullptr);
    if (length == 0 || length >= ARRAYSIZE(profile) || pathLength == 0 || pathLength >= ARRAYSIZE(full))
        return 0;
    path = full;
    length = static_cast<DWORD>(lengthWithoutFinalSeparators(profile, length));
    profile[length] = '\0';
    return length > 0 && _strnicmp(path, profile, length) == 0 &&
           (path[length] == '\\' || path[length] == '/' || path[length] == '\0');
}

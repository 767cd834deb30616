// Host values: what the fetcher connects to and what addresses are written from.
#include "web/address.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the scheme prefix that `text` begins with ("http://",
// "https://", case ignored), 0 when none; `secure` tells which.
size_t schemeLength(const char* text, bool& secure)
{
    secure = _strnicmp(text, "https://", 8) == 0;
    if (secure)
        return 8;
    return _strnicmp(text, "http://", 7) == 0 ? 7 : 0;
}

}  // namespace

int parseWebHost(const char* text, WebHost& host)
{
    if (!text)
        return 0;
    bool secure = false;
    size_t scheme = schemeLength(text, secure);
    const char* name = text + scheme;
    size_t nameLength = scheme ? strcspn(name, ":/") : std::strlen(name);
    if (nameLength == 0 || nameLength >= sizeof host.name)
        return 0;
    unsigned long port = secure ? 443 : 80;
    const char* rest = name + nameLength;
    if (*rest == ':') {
        port = 0;
        const char* digit = rest + 1;
        for (; *digit >= '0' && *digit <= '9' && port <= 65535; ++digit)
            port = port * 10 + static_cast<unsigned long>(*digit - '0');
        if (digit == rest + 1 || port == 0 || port > 65535)
            return 0;
        rest = digit;
    }
    // Anything after the host and port would be a path, which a host value
    // has none of: refused rather than silently dropped. The one slash of the
    // root is no path ("https://host/" is how addresses are often copied). A
    // bare host is taken as it stands, as it always was.
    if (*rest == '/' && rest[1] == '\0')
        ++rest;
    if (*rest)
        return 0;
    std::memcpy(host.name, name, nameLength);
    host.name[nameLength] = '\0';
    host.port = static_cast<unsigned short>(port);
    host.secure = secure;
    return 1;
}

int webAddress(char* out, size_t size, const char* host, const char* path)
{
    if (!out || size == 0)
        return 0;
    if (!host)
        host = "";
    if (!path)
        path = "";
    bool secure = false;
    const char* prefix = schemeLength(host, secure) ? "" : "http://";
    // A host written with the root's slash gives no double slash before the path.
    size_t hostLength = std::strlen(host);
    if (hostLength > 0 && host[hostLength - 1] == '/' && path[0] == '/')
        --hostLength;
    int length = std::snprintf(out, size, "%s%.*s%s", prefix, static_cast<int>(hostLength), host, path);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

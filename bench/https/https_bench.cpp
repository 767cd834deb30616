// The HTTPS benchmark's program, run under Wine in the benchmark's prefix:
//   trust CERT.der    adds the benchmark's authority to this profile's
//       CurrentUser "Root" store, so the system's certificate check trusts it
//   heads HOST N      N Last-Modified requests for tools/ToolNN.zip on one
//       connection, bare WinINet; HOST is "http://..." or "https://..."
//   parts HOST OTHER N   the same over TLS in steps, each timed in this process
//       and printed as "name seconds": opening the system's root store (what
//       the certificate check opens first), the first chain built (which
//       makes the process's chain engine), TLS credentials, the first request
//       with its handshake and certificate check, the N - 1 requests after it,
//       and one request for Pellido/version on the TLS host OTHER, a new
//       connection (a handshake and a check, without the one-time set-up)
// Exit code 0 when every step succeeded.
#define SECURITY_WIN32
#include <windows.h>
#include <wininet.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/root_store.h"

namespace {

double now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}


// One session and connection as the program's fetcher opens them, and the
// request flags any program would pass for a HEAD on a kept connection.
struct Connection {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
};

bool open(Connection& c, const char* hostValue)
{
    bool secure = strncmp(hostValue, "https://", 8) == 0;
    const char* host = strstr(hostValue, "://") ? strstr(hostValue, "://") + 3 : hostValue;
    if (secure)
        c.flags |= INTERNET_FLAG_SECURE;
    c.session = InternetOpenA("Mozilla/4.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    c.connection = c.session ? InternetConnectA(c.session, host,
                                                secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT,
                                                "", "", INTERNET_SERVICE_HTTP, 0, 0)
                             : nullptr;
    return c.connection != nullptr;
}

void close(Connection& c)
{
    if (c.connection)
        InternetCloseHandle(c.connection);
    if (c.session)
        InternetCloseHandle(c.session);
}

bool head(Connection& c, const char* object)
{
    HINTERNET request = HttpOpenRequestA(c.connection, "HEAD", object, "HTTP/1.0", nullptr, nullptr, c.flags, 0);
    char text[512];
    DWORD size = sizeof text;
    bool ok = request && HttpSendRequestA(request, nullptr, 0, nullptr, 0) &&
              HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED, text, &size, nullptr);
    if (!ok)
        fprintf(stderr, "HEAD %s failed: error %lu\n", object, GetLastError());
    if (request)
        InternetCloseHandle(request);
    return ok;
}

bool head(Connection& c, int tool)
{
    char object[64];
    snprintf(object, sizeof object, "tools/Tool%02d.zip", tool + 1);
    return head(c, object);
}

int heads(const char* host, int count)
{
    Connection c;
    bool ok = open(c, host);
    for (int i = 0; ok && i < count; ++i)
        ok = head(c, i);
    close(c);
    return ok ? 0 : 1;
}

int parts(const char* host, const char* other, int count)
{
    double start = now();
    // The certificate check's first step in a process: the system's roots.
    HCERTSTORE roots = CertOpenSystemStoreA(0, "ROOT");
    int rootCount = 0;
    for (PCCERT_CONTEXT cert = nullptr; roots && (cert = CertEnumCertificatesInStore(roots, cert));)
        ++rootCount;
    double rootsDone = now();
    // The chain engine the check uses, made by its first chain in a process.
    PCCERT_CONTEXT root = roots ? CertEnumCertificatesInStore(roots, nullptr) : nullptr;
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (root && CertGetCertificateChain(nullptr, root, nullptr, nullptr, &para, 0, nullptr, &chain))
        CertFreeCertificateChain(chain);
    if (root)
        CertFreeCertificateContext(root);
    if (roots)
        CertCloseStore(roots, 0);
    double chainDone = now();

    CredHandle credentials;
    TimeStamp expiry;
    SCHANNEL_CRED wanted = {};
    wanted.dwVersion = SCHANNEL_CRED_VERSION;
    char package[] = UNISP_NAME_A;
    SECURITY_STATUS status = AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &wanted,
                                                       nullptr, nullptr, &credentials, &expiry);
    if (status == SEC_E_OK)
        FreeCredentialsHandle(&credentials);
    double credentialsDone = now();

    Connection c;
    bool ok = open(c, host) && head(c, 0);
    double firstDone = now();
    for (int i = 1; ok && i < count; ++i)
        ok = head(c, i);
    close(c);
    double restDone = now();
    Connection again;
    ok = ok && open(again, other) && head(again, "Pellido/version");
    close(again);
    double end = now();
    printf("roots %.4f\nchain %.4f\ncredentials %.4f\nfirst %.4f\nrest %.4f\nagain %.4f\nrootcount %d\n",
           rootsDone - start, chainDone - rootsDone, credentialsDone - chainDone, firstDone - credentialsDone, restDone - firstDone,
           end - restDone, rootCount);
    return ok && roots && status == SEC_E_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "trust") == 0)
        return trustRootCertificateFile(argv[2]) ? 0 : 1;
    if (argc == 4 && strcmp(argv[1], "heads") == 0)
        return heads(argv[2], atoi(argv[3]));
    if (argc == 5 && strcmp(argv[1], "parts") == 0)
        return parts(argv[2], argv[3], atoi(argv[4]));
    fprintf(stderr, "usage: https_bench trust CERT.der | heads HOST N | parts HOST OTHER N\n");
    return 2;
}

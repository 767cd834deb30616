// The TLS front: the script does the Linux side, this file trusts its
// authority in the profile.
#include "support/tls_front.h"

#include <windows.h>
#include <wincrypt.h>

#include "support/scenario.h"
#include "support/scratch.h"

namespace {

// The script's working directory inside the scenario's prefix, where the
// launcher looks for a front left running.
const char frontDir[] = "\"$WINEPREFIX\"/tls-front";

std::string frontCommand(const std::string& arguments)
{
    return std::string("sh ") + shellQuoted(PELLIDO_TLS_FRONT) + " " + arguments;
}

}  // namespace

struct TlsFront {};

bool makeTlsCertificates(const std::string& address)
{
    return runLinuxCommand(frontCommand(std::string("certificates ") + frontDir + " " + shellQuoted(address)),
                           120000) == 0;
}

bool trustTestAuthority()
{
    std::string dir = makeScratchDir("tls-authority");
    std::string copy = dir + "authority.der";
    std::string der;
    if (runLinuxCommand(std::string("cp ") + frontDir + "/authority.der " + shellQuoted(unixPath(copy))) == 0)
        der = readFile(copy);
    removeScratch(dir);
    if (der.empty())
        return false;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (!root)
        return false;
    BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                  reinterpret_cast<const BYTE*>(der.data()),
                                                  static_cast<DWORD>(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added != FALSE;
}

void stopTlsFront(TlsFront* front)
{
    if (!front)
        return;
    runLinuxCommand(frontCommand(std::string("stop ") + frontDir));
    delete front;
}

TlsFrontPtr startTlsFront(const std::string& address, const char* certificate)
{
    if (runLinuxCommand(frontCommand(std::string("start ") + frontDir + " " + shellQuoted(address) + " " +
                                     shellQuoted(certificate)),
                        120000) != 0) {
        // It may have started and not answered: the launcher would stop it, this is sooner.
        runLinuxCommand(frontCommand(std::string("stop ") + frontDir));
        return TlsFrontPtr(nullptr, &stopTlsFront);
    }
    return TlsFrontPtr(new TlsFront, &stopTlsFront);
}

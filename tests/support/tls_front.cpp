// The TLS front: the script does the Linux side, this file trusts its
// authority in the profile.
#include "support/tls_front.h"

#include <windows.h>

#include "support/root_store.h"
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
    return trustRootCertificate(der);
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

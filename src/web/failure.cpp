// Why the last request failed: WinINet's error codes read as what a user can
// act on, and the words the log gives them.
#include <windows.h>
#include <wininet.h>

#include "web/fetcher.h"
#include "web/request.h"

namespace {

WebFailure lastFailure = WebFailure::None;

}  // namespace

void noteFailure(WebFailure failure)
{
    lastFailure = failure;
}

void noteBodyFailure()
{
    if (lastFailure == WebFailure::None)
        lastFailure = WebFailure::Unreachable;
}

WebFailure sendFailure(DWORD error)
{
    switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    // The system could not vouch for the certificate's standing; Wine also
    // names a chain from an unknown authority so.
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
        return WebFailure::Untrusted;
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return WebFailure::WrongName;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return WebFailure::Expired;
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return WebFailure::Revoked;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        return WebFailure::NoSecureChannel;
    // Nothing answered at all; a host that did answer and then broke off
    // (a connection reset or aborted) is no news about the network.
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_DISCONNECTED:
        return WebFailure::Offline;
    default:
        return WebFailure::Unreachable;
    }
}

WebFailure webFailure() { return lastFailure; }

const char* webFailureText(WebFailure failure)
{
    switch (failure) {
    case WebFailure::Untrusted:
        return "the server's certificate is not trusted";
    case WebFailure::WrongName:
        return "the server's certificate is for another name";
    case WebFailure::Expired:
        return "the server's certificate has expired or is not yet valid";
    case WebFailure::Revoked:
        return "the server's certificate has been revoked";
    case WebFailure::NoSecureChannel:
        return "no secure connection could be made";
    case WebFailure::Redirect:
        return "the server sends it to another host or to plain HTTP";
    case WebFailure::TooLarge:
        return "the server sends more than was expected";
    case WebFailure::Cut:
        return "the download stopped before its end";
    default:
        return nullptr;
    }
}

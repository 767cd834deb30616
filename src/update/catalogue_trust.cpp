// Signed catalogues: checked before they are used, fetched to a temporary name
// and put in place by one rename, so that a stopped run, a cut download or a
// refused file leaves the installed catalogue as it was. What the installed
// catalogue is ("CatalogueSerial") and when the home server last changed it
// ("CatalogueModified") are recorded in the settings after the rename: a stop
// between the two only costs one more download at the next run.
#include "update/catalogue_trust.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "program/install_files.h"
#include "program/run_state.h"
#include "shell/settings.h"
#include "update/signature.h"
#include "util/files.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"
#include "web/fetcher.h"

namespace {

const char catalogueObject[] = "Pellido/Pellido.txt";
const char signatureObject[] = "Pellido/Pellido.txt.sig";
const char serialSetting[] = "CatalogueSerial";
const char modifiedSetting[] = "CatalogueModified";

// Set once this run has asked the home server, so it asks only once.
int askedHomeServer = 0;

long recordedSerial()
{
    const char* text = readSetting(serialSetting);
    return text ? strtol(text, nullptr, 10) : 0;
}

void record(long serial, const char* modified)
{
    writeSetting(serialSetting, std::to_string(serial).c_str());
    if (modified && modified[0])
        writeSetting(modifiedSetting, modified);
    else
        deleteSetting(modifiedSetting);
}

// The temporary name of a catalogue on its way in, beside the installed one.
int incomingPath(char (&path)[MAX_PATH]) { return installFilePath(path, installDir, InstallFile::incomingCatalogue); }

// Reads the beginning of a small local file, at most `capacity` bytes: 1 when
// it could be read. A longer file is not refused here: a buffer one byte longer
// than a signature lets the signature check see a wrong length and say so.
int readSmallFile(const char* path, unsigned char* buffer, unsigned long capacity, unsigned long& length)
{
    length = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD got = 0;
    int ok = ReadFile(file, buffer, capacity, &got, nullptr);
    CloseHandle(file);
    length = got;
    return ok;
}

// Checks the catalogue waiting at `incoming` and renames it over the installed
// one. 1 when it is in place; otherwise `incoming` is gone and the log says why.
int install(const char* incoming, const unsigned char* signature, unsigned long signatureSize,
            int signatureRead, const char* modified, const char* from)
{
    long serial = 0;
    CatalogueVerdict verdict = signatureRead ? checkCatalogue(incoming, signature, signatureSize, updateKey,
                                                              recordedSerial(), serial)
                                             : CatalogueVerdict::NoSignature;
    if (verdict == CatalogueVerdict::Accepted && MoveFileExA(incoming, cataloguePath, MOVEFILE_REPLACE_EXISTING)) {
        record(serial, modified);
        return 1;
    }
    DeleteFileA(incoming);
    logPrint("The catalogue from %s was not taken: ", from);
    logPrint("%s.\r\n", verdict == CatalogueVerdict::Accepted ? "it could not replace the installed one"
                                                                : catalogueVerdictText(verdict));
    return 0;
}

enum class Fetched { Taken, NotModified, Failed };

Fetched fetchCatalogue(const char* since)
{
    askedHomeServer = 1;
    char incoming[MAX_PATH];
    if (!incomingPath(incoming))
        return Fetched::Failed;
    webOpen(updaterHost);
    WebDownload download;
    download.maxBytes = maxCatalogueBytes;
    download.ifModifiedSince = since;
    if (!webDownloadTo(catalogueObject, incoming, download)) {
        WebFailure failure = webFailure();
        webClose();
        if (download.notModified)
            return Fetched::NotModified;
        logPrint("The catalogue could not be fetched from %s", updaterHost);
        if (const char* reason = webFailureText(failure))
            logPrint(": %s", reason);
        logPrint(".\r\n", nullptr);
        return Fetched::Failed;
    }
    // One byte more than a signature holds, so a longer one is told apart.
    unsigned char signature[releaseSignatureSize + 1];
    unsigned long signatureSize = 0;
    int signatureRead = webReadBytes(signatureObject, reinterpret_cast<char*>(signature), sizeof signature,
                                     &signatureSize);
    webClose();
    return install(incoming, signature, signatureSize, signatureRead, download.lastModified, updaterHost)
               ? Fetched::Taken
               : Fetched::Failed;
}

}  // namespace

CatalogueVerdict checkCatalogue(const char* path, const unsigned char* signature, size_t signatureSize,
                                const char* publicKeyHex, long lowestSerial, long& serial)
{
    serial = 0;
    if (!verifyFileSignature(path, signature, signatureSize, publicKeyHex))
        return CatalogueVerdict::BadSignature;
    if (!readsAsCatalogue(path))
        return CatalogueVerdict::NotACatalogue;
    long found = readCatalogueSerial(path);
    if (found < 1)
        return CatalogueVerdict::NoSerial;
    if (found < lowestSerial)
        return CatalogueVerdict::Replay;
    serial = found;
    return CatalogueVerdict::Accepted;
}

const char* catalogueVerdictText(CatalogueVerdict verdict)
{
    switch (verdict) {
    case CatalogueVerdict::Accepted:
        return "it is signed by the publisher";
    case CatalogueVerdict::NoSignature:
        return "it is not signed";
    case CatalogueVerdict::BadSignature:
        return "it is not signed by the publisher";
    case CatalogueVerdict::NotACatalogue:
        return "it is no catalogue";
    case CatalogueVerdict::NoSerial:
        return "it carries no serial";
    case CatalogueVerdict::Replay:
        return "it is older than the installed one";
    }
    return "";
}

int takeCatalogueBeside(const char* path)
{
    char signaturePath[MAX_PATH];
    char incoming[MAX_PATH];
    if (!copyText(signaturePath, pathPart(path, "drive,dir")) ||
        !appendText(signaturePath, installFileName(InstallFile::catalogueSignature)) || !incomingPath(incoming))
        return 0;
    unsigned char signature[releaseSignatureSize + 1];
    unsigned long signatureSize = 0;
    int signatureRead = readSmallFile(signaturePath, signature, sizeof signature, signatureSize);
    // The copy is what gets checked and renamed: the file beside the program
    // may change between a check and a copy.
    if (!copyWritable(path, incoming, 0)) {
        DeleteFileA(incoming);
        reportError("Failed to copy configuration file: %s", path, 0, 0);
        return 0;
    }
    return install(incoming, signature, signatureSize, signatureRead, nullptr, path);
}

int fetchHomeCatalogue() { return fetchCatalogue(nullptr) == Fetched::Taken; }

void refreshCatalogue()
{
    if (askedHomeServer)
        return;
    // An installed catalogue that did not come from the home server (one that
    // an earlier version copied, say) is replaced whatever its date.
    const char* modified = readSetting(modifiedSetting);
    char since[webTextSize] = "";
    if (modified && fileExists(cataloguePath))
        copyText(since, modified);
    fetchCatalogue(since);
}

int installedCatalogueIsSigned() { return recordedSerial() >= 1; }

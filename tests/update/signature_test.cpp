// Release signatures as openssl makes them, checked through CNG.
#include <gtest/gtest.h>

#include <string>

#include "program/identity.h"
#include "support/scratch.h"
#include "update/signature.h"

namespace {

// Checks what verifyFileSignature accepts by changing one input at a time: the signature, the
// file's content, then the key. The payload and its signatures are read from the signed folder,
// and one signature good for the payload anchors both tests, so each refusal can be set against a
// success that differs in that input alone. Changed contents are written to a scratch folder, so
// the signed payload itself is never modified.
std::string signedFile(const char* name) { return buildPath(std::string("signed/") + name); }

// Fixes the key to updateKey, so only the file and the signature vary. The length travels beside
// the pointer, which lets signatures holding zero bytes reach the check whole.
int verify(const std::string& file, const std::string& signature)
{
    return verifyFileSignature(file.c_str(), reinterpret_cast<const unsigned char*>(signature.data()),
                               signature.size(), updateKey);
}

}  // namespace

TEST(ReleaseSignature, OnlyTheExactSignatureByTheKeyOverTheWholeFileVerifies)
{
    const std::string payload = readFile(signedFile("payload.bin"));
    const std::string good = readFile(signedFile("payload.release.sig"));
    const std::string other = readFile(signedFile("payload.other.sig"));
    // The edits below need this size: r is the first 32 bytes and s the last 32, so index 5
    // changes r, index 40 changes s, and substr(32) starts at s.
    ASSERT_EQ(good.size(), 64u);
    ASSERT_EQ(other.size(), 64u);

    std::string flippedR = good, flippedS = good;
    flippedR[5] ^= 0x01;
    flippedS[40] ^= 0x80;
    struct Case {
        const char* what;
        std::string signature;
        int valid;
    } cases[] = {
        {"good", good, 1},
        {"by another key", other, 0},
        {"byte of r flipped", flippedR, 0},
        {"byte of s flipped", flippedS, 0},
        {"r and s swapped", good.substr(32) + good.substr(0, 32), 0},
        {"empty", "", 0},
        {"63 bytes", good.substr(0, 63), 0},
        {"65 bytes, the first 64 valid", good + '\0', 0},
        {"long, starting with a valid one", good + std::string(448, 'x'), 0},
        {"zero bytes", std::string(64, '\0'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verify(signedFile("payload.bin"), c.signature), c.valid) << c.what;

    // The file's bytes, every one of them, are what is signed.
    const std::string dir = makeScratchDir("signature");
    struct FileCase {
        const char* what;
        std::string content;
    } files[] = {
        {"first byte changed", std::string(1, static_cast<char>(payload[0] ^ 1)) + payload.substr(1)},
        {"last byte changed", payload.substr(0, payload.size() - 1) + static_cast<char>(payload.back() ^ 1)},
        {"one byte more", payload + "\n"},
        {"one byte less", payload.substr(0, payload.size() - 1)},
        {"empty", ""},
    };
    for (const FileCase& f : files) {
        writeFile(dir + "copy.bin", f.content);
        EXPECT_EQ(verify(dir + "copy.bin", good), 0) << f.what;
    }
    // The name copy.bin, refused above with each changed content, passes with the payload's own
    // bytes, so those refusals came from the content and not from the file's name or place.
    writeFile(dir + "copy.bin", payload);
    EXPECT_EQ(verify(dir + "copy.bin", good), 1) << "an identical copy";
    EXPECT_EQ(verify(dir + "missing.bin", good), 0) << "no file";
    removeScratch(dir);
}

TEST(ReleaseSignature, KeyMustBeExactly128HexDigits)
{
    const std::string good = readFile(signedFile("payload.release.sig"));
    const std::string key = updateKey;
    std::string lower = key;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string wrongPoint = key;
    // Swapping the last digit for another keeps 128 valid hex digits, so neither the length nor
    // the digits can be what refuses this key.
    wrongPoint[127] = wrongPoint[127] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string key;
        int valid;
    } cases[] = {
        {"the key", key, 1},
        {"in small letters", lower, 1},
        {"one digit short", key.substr(0, 127), 0},
        {"one digit more", key + "0", 0},
        {"a non-hex digit", key.substr(0, 127) + "g", 0},
        {"empty", "", 0},
        {"a point not on the curve", wrongPoint, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verifyFileSignature(signedFile("payload.bin").c_str(),
                                      reinterpret_cast<const unsigned char*>(good.data()), good.size(),
                                      c.key.c_str()),
                  c.valid)
            << c.what;
}

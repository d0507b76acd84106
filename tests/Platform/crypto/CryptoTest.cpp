#include "Platform/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace dravel::platform {
namespace {

Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

SymmetricKey keyFromHex(std::string_view hex) { return SymmetricKey::fromBytes(fromHex(hex)).value(); }

TEST(SHA256Test, KnownVectors) {
    EXPECT_EQ(hexString(SHA256::hash("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexString(SHA256::hash("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexString(SHA256::hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(SHA256Test, StreamingMatchesOneShotAndStartsOver) {
    SHA256 hasher;
    hasher.update("abcdbcdecdefdefgefghfghighijhijk");
    hasher.update("");
    hasher.update("ijkljklmklmnlmnomnopnopq");
    EXPECT_EQ(hexString(hasher.finalize()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    hasher.update("abc");
    EXPECT_EQ(hasher.finalize(), SHA256::hash("abc"));
}

TEST(SHA256Test, HashesAFileLargerThanOneBlock) {
    char path[] = "/tmp/dravel-sha-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string content;
    for (int i = 0; i < 200000; ++i) content.push_back(static_cast<char>('a' + i % 26));
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    auto digest = SHA256::hashFile(path);
    unlink(path);
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, SHA256::hash(content));

    auto missing = SHA256::hashFile("/tmp/dravel-no-such-file-for-sha");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), CryptoError::Code::fileUnreadable);
}

struct GCMVector {
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* aad;
    const char* ciphertext;
    const char* tag;
};

// The published AES-256-GCM test cases 13 to 16.
const GCMVector kGCMVectors[] = {
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(AESGCMTest, SealsKnownVectorsInTheCombinedLayout) {
    for (const auto& v : kGCMVectors) {
        SCOPED_TRACE(v.tag);
        auto box = AESGCM::seal(fromHex(v.plaintext), keyFromHex(v.key), fromHex(v.nonce), fromHex(v.aad));
        ASSERT_TRUE(box);
        EXPECT_EQ(hexString(*box), std::string(v.nonce) + v.ciphertext + v.tag);
        auto opened = AESGCM::open(*box, keyFromHex(v.key), fromHex(v.aad));
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, fromHex(v.plaintext));
    }
}

TEST(AESGCMTest, RefusesAlteredBoxesWrongKeysAndWrongAuthenticatedData) {
    SymmetricKey key = SymmetricKey::generate().value();
    SymmetricKey other = SymmetricKey::generate().value();
    auto box = AESGCM::seal(bytesOf("the user's text"), key, bytesOf("header")).value();
    ASSERT_EQ(box.size(), AESGCM::nonceSize + 15 + AESGCM::tagSize);

    EXPECT_EQ(AESGCM::open(box, other, bytesOf("header")).error(), CryptoError::Code::authenticationFailure);
    EXPECT_EQ(AESGCM::open(box, key, bytesOf("other")).error(), CryptoError::Code::authenticationFailure);
    for (std::size_t i : {std::size_t{0}, AESGCM::nonceSize, box.size() - 1}) {
        Bytes altered = box;
        altered[i] ^= 0x01;
        EXPECT_EQ(AESGCM::open(altered, key, bytesOf("header")).error(), CryptoError::Code::authenticationFailure);
    }
    Bytes truncated(box.begin(), box.begin() + AESGCM::nonceSize + AESGCM::tagSize - 1);
    EXPECT_EQ(AESGCM::open(truncated, key).error(), CryptoError::Code::invalidBoxLength);
    auto opened = AESGCM::open(box, key, bytesOf("header"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), "the user's text");
}

TEST(AESGCMTest, FreshNoncesMakeDifferentBoxes) {
    SymmetricKey key = SymmetricKey::generate().value();
    auto a = AESGCM::seal(bytesOf("same"), key).value();
    auto b = AESGCM::seal(bytesOf("same"), key).value();
    EXPECT_NE(a, b);
}

TEST(AESGCMTest, RejectsBadKeyAndNonceSizes) {
    EXPECT_EQ(SymmetricKey::fromBytes(Bytes(31)).error(), CryptoError::Code::invalidKeySize);
    EXPECT_EQ(SymmetricKey::fromBytes(Bytes(33)).error(), CryptoError::Code::invalidKeySize);
    SymmetricKey key = SymmetricKey::fromBytes(Bytes(32)).value();
    EXPECT_EQ(AESGCM::seal(bytesOf("x"), key, Bytes(8), {}).error(), CryptoError::Code::invalidNonceSize);
    EXPECT_FALSE(CryptoError(CryptoError::Code::authenticationFailure).description().empty());
}

TEST(Ed25519Test, VerifiesPublishedSignatures) {
    const Bytes key1 = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const Bytes sig1 = fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
        "655141438e7a100b");
    const Bytes key2 = fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const Bytes msg2 = fromHex("72");
    const Bytes sig2 = fromHex(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
        "eeb00d291612bb0c00");
    EXPECT_TRUE(Ed25519::verify(key1, {}, sig1));
    EXPECT_TRUE(Ed25519::verify(key2, msg2, sig2));

    EXPECT_EQ(Ed25519::verify(key1, msg2, sig1).error(), CryptoError::Code::invalidSignature);
    EXPECT_EQ(Ed25519::verify(key2, msg2, sig1).error(), CryptoError::Code::invalidSignature);
    Bytes altered = sig2;
    altered[10] ^= 0x80;
    EXPECT_EQ(Ed25519::verify(key2, msg2, altered).error(), CryptoError::Code::invalidSignature);
    EXPECT_EQ(Ed25519::verify(key2, msg2, Bytes(63)).error(), CryptoError::Code::invalidSignature);
    EXPECT_EQ(Ed25519::verify(Bytes(31), msg2, sig2).error(), CryptoError::Code::invalidPublicKey);
}

TEST(ConstantTimeEqualsTest, ComparesContentAndLength) {
    EXPECT_TRUE(constantTimeEquals(bytesOf("secret"), bytesOf("secret")));
    EXPECT_FALSE(constantTimeEquals(bytesOf("secret"), bytesOf("secreT")));
    EXPECT_FALSE(constantTimeEquals(bytesOf("secret"), bytesOf("secret!")));
    EXPECT_TRUE(constantTimeEquals(bytesOf(""), bytesOf("")));
}

}  // namespace
}  // namespace dravel::platform

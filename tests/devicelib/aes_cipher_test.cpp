#include "devicelib/firmware/aes_cipher.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace devicelib {
namespace {

using devicelib_test::Hex;

struct AesKnownAnswer {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

constexpr const char* kSp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

const AesKnownAnswer kKnownAnswers[] = {
    {"Fips197AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"Fips197C1Aes128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"Fips197C2Aes192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"Fips197C3Aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"Sp80038aEcbAes128", "2b7e151628aed2a6abf7158809cf4f3c", kSp80038aPlain,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"Sp80038aEcbAes192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kSp80038aPlain,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"Sp80038aEcbAes256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     kSp80038aPlain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
};

class AesKnownAnswerTest : public testing::TestWithParam<AesKnownAnswer> {};

TEST_P(AesKnownAnswerTest, EnciphersAndDeciphersThePublishedVector) {
    const auto& v = GetParam();
    const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    AesCipher aes(key);
    const auto encrypted = aes.EncryptBuffer(plain);
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(std::vector<std::uint8_t>(encrypted->begin(), encrypted->end()), cipher);
    const auto decrypted = aes.DecryptBuffer(cipher);
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(std::vector<std::uint8_t>(decrypted->begin(), decrypted->end()), plain);
}

INSTANTIATE_TEST_SUITE_P(PublishedVectors, AesKnownAnswerTest, testing::ValuesIn(kKnownAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AesCipherTest, RefusesKeysOfOtherLengths) {
    const std::vector<std::uint8_t> data(16, 0x5A);
    for (std::size_t length : {0u, 8u, 15u, 17u, 20u, 31u, 33u, 64u}) {
        AesCipher aes(std::vector<std::uint8_t>(length, 1));
        EXPECT_FALSE(aes.EncryptBuffer(data)) << length;
        EXPECT_FALSE(aes.DecryptBuffer(data)) << length;
    }
}

TEST(AesCipherTest, PadsATailWithZerosAndEnciphersEachBlockAlone) {
    const auto key = Hex("000102030405060708090a0b0c0d0e0f");
    std::vector<std::uint8_t> data(17);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    AesCipher aes(key);
    const auto whole = aes.EncryptBuffer(data);
    ASSERT_TRUE(whole);
    const std::vector<std::uint8_t> cipher(whole->begin(), whole->end());
    ASSERT_EQ(cipher.size(), 32u);

    std::vector<std::uint8_t> tail(16, 0);
    tail[0] = data[16];
    const auto tailCipher = aes.EncryptBuffer(tail);
    ASSERT_TRUE(tailCipher);
    EXPECT_TRUE(std::equal(tailCipher->begin(), tailCipher->end(), cipher.begin() + 16));

    const auto head = aes.EncryptBuffer(std::span(data).first(16));
    ASSERT_TRUE(head);
    EXPECT_TRUE(std::equal(head->begin(), head->end(), cipher.begin()));
}

}  // namespace
}  // namespace devicelib

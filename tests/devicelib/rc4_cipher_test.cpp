#include "devicelib/firmware/rc4_cipher.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace devicelib {
namespace {

using devicelib_test::Hex;

// The schedule reads key[i mod length]; a table filled by repeating a short key therefore has that
// key's schedule, which lets the published short-key vectors check the 256-byte form.
Rc4KeyTable RepeatKey(const std::vector<std::uint8_t>& key) {
    Rc4KeyTable table;
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = key[i % key.size()];
    return table;
}

std::array<std::uint8_t, kRc4BlockBytes> KeystreamBlock(const Rc4KeyTable& table) {
    std::array<std::uint8_t, kRc4BlockBytes> block{};
    Rc4State state;
    Rc4_Init(state, table);
    Rc4_Crypt1024(state, block);
    return block;
}

struct KeystreamAt {
    std::size_t offset;
    const char* bytes;
};

struct Rc4KnownAnswer {
    const char* key;
    std::vector<KeystreamAt> stream;
};

// RFC 6229, the offsets that fall within the first 1024 bytes.
const Rc4KnownAnswer kVectors[] = {
    {"0102030405",
     {{0, "b2396305f03dc027ccc3524a0a1118a8"},
      {16, "6982944f18fc82d589c403a47a0d0919"},
      {240, "28cb1132c96ce286421dcaadb8b69eae"},
      {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {496, "42b7d0cdd918a8a33dd51781c81f4041"},
      {512, "6459844432a7da923cfb3eb4980661f6"},
      {1008, "45129048e6a0ed0b56b490338f078da5"}}},
    {"833222772a",
     {{0, "80ad97bdc973df8a2e879e92a497efda"},
      {16, "20f060c2f2e5126501d3d4fea10d5fc0"},
      {240, "faa148e99046181fec6b2085f3b20ed9"},
      {496, "1c7e2fc4639232fe297584b296996bc8"},
      {1008, "6da453dbf81e82334a3d8866cb50a1e3"}}},
    {"0102030405060708090a0b0c0d0e0f10",
     {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {240, "065902e4b620f6cc36c8589f66432f2b"},
      {256, "d39d566bc6bce3010768151549f3873f"},
      {496, "b6d1e6c4a5e4771cad79538df295fb11"},
      {512, "c68c1d5c559a974123df1dbc52a43b89"},
      {1008, "e7a72574f8782ae26aabcf9ebcd66065"}}},
};

TEST(Rc4CipherTest, RepeatedShortKeyTableGivesTheRfc6229Keystream) {
    for (const auto& v : kVectors) {
        const auto block = KeystreamBlock(RepeatKey(Hex(v.key)));
        for (const auto& at : v.stream) {
            const auto expected = Hex(at.bytes);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + at.offset))
                << v.key << " at " << at.offset;
        }
    }
}

TEST(Rc4CipherTest, DownloadBlocksAllMeetTheSameKeystream) {
    const Rc4KeyTable table = RepeatKey(Hex("0102030405"));
    const auto keystream = KeystreamBlock(table);
    std::vector<std::uint8_t> payload(2 * kRc4BlockBytes);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    const auto plain = payload;
    ASSERT_TRUE(Rc4_EncipherDownloadPayload(payload, table));
    for (std::size_t i = 0; i < payload.size(); ++i) {
        ASSERT_EQ(payload[i], plain[i] ^ keystream[i % kRc4BlockBytes]) << i;
    }
}

TEST(Rc4CipherTest, DownloadPayloadMustBeWholeBlocks) {
    std::vector<std::uint8_t> payload(kRc4BlockBytes + 1, 0xAB);
    const auto before = payload;
    EXPECT_FALSE(Rc4_EncipherDownloadPayload(payload, RepeatKey(Hex("01"))));
    EXPECT_EQ(payload, before);
}

}  // namespace
}  // namespace devicelib

#include "devicelib/firmware/md5_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "hex.h"

namespace devicelib {
namespace {

using devicelib_test::Hex;

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Md5KnownAnswer {
    std::string message;
    const char* digest;
};

// The test suite of RFC 1321.
const Md5KnownAnswer kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5DigestTest, MatchesTheRfc1321Suite) {
    for (const auto& v : kSuite) {
        const Md5Digest digest = CMD5::Of(Bytes(v.message));
        EXPECT_EQ(std::vector<std::uint8_t>(digest.begin(), digest.end()), Hex(v.digest))
            << '"' << v.message << '"';
    }
}

TEST(Md5DigestTest, PiecewiseUpdatesAcrossBlockEdgesGiveTheSameDigest) {
    const std::string message = kSuite[6].message;
    for (std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u}) {
        CMD5 md5;
        md5.Update(Bytes(message).first(split));
        md5.Update(Bytes(message).subspan(split));
        const Md5Digest digest = md5.Final();
        EXPECT_EQ(std::vector<std::uint8_t>(digest.begin(), digest.end()), Hex(kSuite[6].digest))
            << split;
    }
}

}  // namespace
}  // namespace devicelib

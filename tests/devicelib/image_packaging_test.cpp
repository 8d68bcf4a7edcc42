#include "devicelib/firmware/image_packaging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devicelib/firmware/aes_cipher.h"
#include "fixed_cipher_settings.h"
#include "hex.h"

namespace devicelib {
namespace {

using devicelib_test::FixedCipherSettings;
using devicelib_test::Hex;

class ImagePackagingTest : public testing::Test {
  protected:
    ImagePackagingTest() {
        const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
        ImageAesKey k;
        std::copy(key.begin(), key.end(), k.begin());
        settings.aesKey = k;
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            firmware[i] = static_cast<std::uint8_t>(0xA0 + i);
        }
    }

    std::string Message() const { return std::string(message); }

    FixedCipherSettings settings;
    std::array<std::uint8_t, 17> firmware{};
    char message[kPackagingMessageChars] = "untouched";
};

TEST_F(ImagePackagingTest, SeventeenBytesMakeA64ByteImageThatDeciphersToThemAndFifteenZeros) {
    std::vector<std::uint8_t> image(100, 0xEE);
    std::uint32_t imageSize = static_cast<std::uint32_t>(image.size());
    ASSERT_EQ(EncryptImage_AES(settings, firmware.data(), 17, image.data(), &imageSize, message),
              1);
    EXPECT_EQ(Message(), "encrytion file success.\r\n");
    ASSERT_EQ(imageSize, 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 4), Hex("81ff0000"));
    EXPECT_TRUE(std::all_of(image.begin() + 4, image.begin() + 32, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image.begin() + 64, image.end(), [](auto b) { return b == 0; }))
        << "the whole caller buffer is cleared first";

    AesCipher aes(*settings.aesKey);
    const auto expected = aes.EncryptBuffer(firmware);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), image.begin() + 32));

    std::vector<std::uint8_t> plain(65, 0xEE);
    std::uint32_t plainSize = static_cast<std::uint32_t>(plain.size());
    ASSERT_EQ(
        DecryptImage_AES(settings, image.data(), imageSize, plain.data(), &plainSize, message), 1);
    EXPECT_EQ(Message(), "encrytion file success.\r\n");
    ASSERT_EQ(plainSize, 64u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32, plain.begin()));
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), plain.begin() + 32));
    EXPECT_TRUE(std::all_of(plain.begin() + 49, plain.begin() + 64, [](auto b) { return b == 0; }));
}

TEST_F(ImagePackagingTest, EncryptRefusesAnOutputNotStrictlyLargerThanTheImage) {
    for (std::uint32_t capacity : {0u, 10u, 31u, 32u, 33u, 63u, 64u}) {
        std::vector<std::uint8_t> image(capacity + 8, 0xEE);
        std::uint32_t size = capacity;
        EXPECT_EQ(EncryptImage_AES(settings, firmware.data(), 17, image.data(), &size, message), 0)
            << capacity;
        EXPECT_EQ(Message(), "receive buffer is too small.\r\n");
        EXPECT_EQ(size, capacity);
        EXPECT_TRUE(
            std::all_of(image.begin(), image.begin() + capacity, [](auto b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(image.begin() + capacity, image.end(), [](auto b) {
            return b == 0xEE;
        })) << "nothing written past the stated size";
    }
}

TEST_F(ImagePackagingTest, ALengthBeyondTheOutputIsRefusedBeforeTheDataIsRead) {
    // The stated length far exceeds both the data and the output: nothing past the 17 bytes may be
    // read (the sanitizer build watches) and nothing is allocated for it.
    std::vector<std::uint8_t> image(100, 0xEE);
    std::uint32_t size = 100;
    EXPECT_EQ(EncryptImage_AES(settings, firmware.data(), 0x7FFFFFFF, image.data(), &size, message),
              0);
    EXPECT_EQ(Message(), "receive buffer is too small.\r\n");
    std::vector<std::uint8_t> shortImage(48, 0);
    EXPECT_EQ(
        DecryptImage_AES(settings, shortImage.data(), 0xFFFFFFF0, image.data(), &size, message), 0);
    EXPECT_EQ(Message(), "receive buffer is too small.\r\n");
}

TEST_F(ImagePackagingTest, DecryptRefusesShortImagesAndSmallOutputsWithoutWriting) {
    std::vector<std::uint8_t> image(64, 0);
    image[0] = 0x81;
    image[1] = 0xFF;
    struct Case {
        std::uint32_t imageLength;
        std::uint32_t capacity;
        const char* message;
    };
    for (const Case c : {Case{0, 100, "Decrypt error with AES. \r\n"},
                         Case{31, 100, "Decrypt error with AES. \r\n"},
                         // Not whole blocks after the header: cut short, or grown by a byte.
                         Case{33, 100, "Decrypt error with AES. \r\n"},
                         Case{63, 100, "Decrypt error with AES. \r\n"},
                         Case{49, 100, "Decrypt error with AES. \r\n"},
                         Case{64, 64, "receive buffer is too small.\r\n"},
                         Case{64, 20, "receive buffer is too small.\r\n"}}) {
        std::vector<std::uint8_t> out(100, 0xEE);
        std::uint32_t size = c.capacity;
        EXPECT_EQ(
            DecryptImage_AES(settings, image.data(), c.imageLength, out.data(), &size, message), 0);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(size, c.capacity);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0xEE; }));
    }
}

TEST_F(ImagePackagingTest, MissingKeySettingFailsBothDirections) {
    settings.aesKey.reset();
    std::vector<std::uint8_t> out(128, 0xEE);
    std::uint32_t size = 128;
    EXPECT_EQ(EncryptImage_AES(settings, firmware.data(), 17, out.data(), &size, message), 0);
    EXPECT_EQ(Message(), "Encrypt error with AES. \r\n");
    std::vector<std::uint8_t> image(64, 0);
    EXPECT_EQ(DecryptImage_AES(settings, image.data(), 64, out.data(), &size, message), 0);
    EXPECT_EQ(Message(), "Decrypt error with AES. \r\n");
    EXPECT_EQ(size, 128u);
}

TEST_F(ImagePackagingTest, NullArgumentsFailWithTheRoutineMessage) {
    std::uint8_t out[128];
    std::uint32_t size = sizeof out;
    EXPECT_EQ(EncryptImage_AES(settings, nullptr, 17, out, &size, message), 0);
    EXPECT_EQ(EncryptImage_AES(settings, firmware.data(), 17, nullptr, &size, message), 0);
    EXPECT_EQ(EncryptImage_AES(settings, firmware.data(), 17, out, nullptr, message), 0);
    EXPECT_EQ(DecryptImage_AES(settings, nullptr, 64, out, &size, message), 0);
    EXPECT_EQ(EncryptImage_MD5(nullptr, 3, out, &size, message), 0);
    EXPECT_EQ(Message(), "encrypt error with MD5. \r\n");
    // No message buffer: the call runs the same.
    EXPECT_EQ(EncryptImage_AES(settings, firmware.data(), 17, out, &size, nullptr), 1);
}

TEST_F(ImagePackagingTest, Md5DigestNeedsMoreThanSixteenBytes) {
    const std::string abc = "abc";
    const auto* data = reinterpret_cast<const std::uint8_t*>(abc.data());
    std::array<std::uint8_t, 17> out;
    out.fill(0xEE);
    std::uint32_t size = 16;
    EXPECT_EQ(EncryptImage_MD5(data, 3, out.data(), &size, message), 0);
    EXPECT_EQ(Message(), "receive buffer is too small.\r\n");
    EXPECT_EQ(size, 16u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0xEE; }));

    size = 17;
    EXPECT_EQ(EncryptImage_MD5(data, 3, out.data(), &size, message), 1);
    EXPECT_EQ(Message(), "encrytion file success.\r\n");
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 16),
              Hex("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(out[16], 0xEE);
}

}  // namespace
}  // namespace devicelib

// The packaging exports with their keys where the library reads them: the machine's registry.
#include "devicelib/firmware/image_exports.h"

#include <gtest/gtest.h>

#include <string>

#include "devicelib/firmware/image_packaging.h"
#include "devicelib/firmware/registry_cipher_settings.h"
#include "fixed_cipher_settings.h"
#include "hex.h"
#include "platform/core/win32_registry.h"
#include "support/machine_test.h"

namespace devicelib {
namespace {

using namespace platform::win32;
using devicelib_test::FixedCipherSettings;
using devicelib_test::Hex;

class ImageExportsTest : public yol::testing::MachineTest {
  protected:
    void WriteSetting(const char* name, DWORD type, const std::vector<std::uint8_t>& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLibraryKeyPath, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  static_cast<LSTATUS>(ERROR_SUCCESS));
        ASSERT_EQ(
            RegSetValueExA(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            static_cast<LSTATUS>(ERROR_SUCCESS));
        RegCloseKey(key);
    }

    std::string Message() const { return message; }

    const std::vector<std::uint8_t> key = Hex("000102030405060708090a0b0c0d0e0f");
    const std::string firmware = "firmware of 33 bytes, not aligned";
    const std::uint8_t* Data() const {
        return reinterpret_cast<const std::uint8_t*>(firmware.data());
    }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(firmware.size()); }
    char message[kPackagingMessageChars] = "untouched";
};

TEST_F(ImageExportsTest, EnciphersWithTheProvisionedKeyAndDeciphersBack) {
    WriteSetting(kImageKeyValue, REG_BINARY, key);
    std::vector<std::uint8_t> image(128);
    std::uint32_t imageSize = 128;
    ASSERT_EQ(Yol_EncryptData(kImageTypeAes, Data(), Length(), image.data(), &imageSize, message),
              1);
    EXPECT_EQ(imageSize, 32u + 48u);

    FixedCipherSettings same;
    same.aesKey.emplace();
    std::copy(key.begin(), key.end(), same.aesKey->begin());
    std::vector<std::uint8_t> expected(128);
    std::uint32_t expectedSize = 128;
    ASSERT_EQ(EncryptImage_AES(same, Data(), Length(), expected.data(), &expectedSize, nullptr), 1);
    EXPECT_EQ(image, expected);

    std::vector<std::uint8_t> plain(128, 0xEE);
    std::uint32_t plainSize = 128;
    ASSERT_EQ(Yol_DecryptData(0, image.data(), imageSize, plain.data(), &plainSize, message), 1);
    EXPECT_EQ(plainSize, 80u);
    EXPECT_EQ(std::string(plain.begin() + 32, plain.begin() + 32 + firmware.size()), firmware);
    EXPECT_EQ(Message(), "encrytion file success.\r\n");
}

TEST_F(ImageExportsTest, AMissingOrMalformedKeySettingRefusesTheImage) {
    struct Setting {
        const char* what;
        DWORD type;
        std::vector<std::uint8_t> bytes;
    };
    const Setting settings[] = {
        {"missing", REG_NONE, {}},
        {"short", REG_BINARY, std::vector<std::uint8_t>(15, 1)},
        {"long", REG_BINARY, std::vector<std::uint8_t>(17, 1)},
        {"not binary", REG_SZ, std::vector<std::uint8_t>(16, 'a')},
    };
    for (const auto& s : settings) {
        if (s.type != REG_NONE)
            WriteSetting(kImageKeyValue, s.type, s.bytes);
        std::vector<std::uint8_t> image(128, 0xEE);
        std::uint32_t size = 128;
        EXPECT_EQ(Yol_EncryptData(kImageTypeAes, Data(), Length(), image.data(), &size, message), 0)
            << s.what;
        EXPECT_EQ(Message(), "Encrypt error with AES. \r\n") << s.what;
        EXPECT_EQ(size, 128u);
    }
}

TEST_F(ImageExportsTest, OtherTypesAreRefusedWithoutAMessage) {
    WriteSetting(kImageKeyValue, REG_BINARY, key);
    std::vector<std::uint8_t> out(128, 0xEE);
    std::uint32_t size = 128;
    EXPECT_EQ(Yol_EncryptData(0xFF82, Data(), Length(), out.data(), &size, message), 0);
    EXPECT_EQ(Message(), "untouched");

    std::vector<std::uint8_t> notAes(64, 0);
    notAes[0] = 0x83;
    notAes[1] = 0xFF;
    EXPECT_EQ(Yol_DecryptData(kImageTypeAes, notAes.data(), 64, out.data(), &size, message), 0);
    EXPECT_EQ(Message(), "untouched");
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(ImageExportsTest, AnImageTooShortForItsTypeWordIsRefused) {
    WriteSetting(kImageKeyValue, REG_BINARY, key);
    const std::uint8_t twoBytes[2] = {0x81, 0xFF};
    std::vector<std::uint8_t> out(128, 0xEE);
    std::uint32_t size = 128;
    EXPECT_EQ(Yol_DecryptData(0, twoBytes, 2, out.data(), &size, message), 0);
    EXPECT_EQ(Message(), "Decrypt error with AES. \r\n");
    EXPECT_EQ(Yol_DecryptData(0, nullptr, 64, out.data(), &size, message), 0);
}

TEST_F(ImageExportsTest, Md5ImageIsTheDigestOfTheData) {
    std::vector<std::uint8_t> out(17);
    std::uint32_t size = 17;
    const std::string abc = "abc";
    ASSERT_EQ(Yol_EncryptData(kImageTypeMd5, reinterpret_cast<const std::uint8_t*>(abc.data()), 3,
                              out.data(), &size, message),
              1);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 16),
              Hex("900150983cd24fb0d6963f7d28e17f72"));
}

TEST_F(ImageExportsTest, DownloadKeyTableIsReadWhole) {
    RegistryCipherSettings settings;
    Rc4KeyTable table;
    EXPECT_FALSE(settings.ReadDownloadRc4Table(table));
    std::vector<std::uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(255 - i);
    WriteSetting(kDownloadKeyValue, REG_BINARY,
                 std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_FALSE(settings.ReadDownloadRc4Table(table));
    WriteSetting(kDownloadKeyValue, REG_BINARY, bytes);
    ASSERT_TRUE(settings.ReadDownloadRc4Table(table));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), bytes.begin()));
}

}  // namespace
}  // namespace devicelib

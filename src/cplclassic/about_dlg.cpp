#include "cplclassic/about_dlg.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_resources.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "panelshared/language_texts.h"

namespace cplclassic {

using namespace platform::win32;

namespace {

struct AboutText {
    int control;
    int key;
};
constexpr AboutText kAboutTexts[] = {{1148, 82}, {1150, 83}, {1220, 84}, {1152, 85},    {1225, 86},
                                     {1227, 87}, {1154, 88}, {1156, 89}, {kAboutOk, 48}};

}  // namespace

std::string BoundedText(const char* buffer, std::size_t size) {
    return std::string(buffer, strnlen(buffer, size));
}

CAboutDlg::CAboutDlg(std::string path, platform::framework::CWnd* parent)
    : CDialog(AboutDialogTemplate(), parent), path_(std::move(path)) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(panelshared::GetLanguageText(81));
    for (const AboutText& text : kAboutTexts) {
        SetWindowTextA(GetDlgItem(text.control), panelshared::GetLanguageText(text.key).c_str());
    }
    ShowDeviceTexts();
    return TRUE;
}

void CAboutDlg::ShowDeviceTexts() {
    YolDeviceHandle handle = nullptr;
    if (Yol_OpenTouchScreen(path_.c_str(), &handle) == 0 || handle == nullptr) {
        return;
    }
    std::uint16_t cable = 0;
    if (GetUSBCableVersion(handle, &cable) != 0) {
        char text[16] = {};
        if (cable != 0) {
            std::snprintf(text, sizeof text, "%x.%x", cable >> 8, cable & 0xFF);
        } else {
            platform::win32::ShowWindow(GetDlgItem(kCableLabel), SW_HIDE);
        }
        SetWindowTextA(GetDlgItem(kCableText), text);
    }
    std::array<char, 64> firmware{};
    if (GetFirewareVersion(handle, 0, firmware.data(), nullptr) != 0) {
        SetWindowTextA(GetDlgItem(kFirmwareText),
                       BoundedText(firmware.data(), firmware.size()).c_str());
    }
    // Texts from the device may lack their terminator: each is cut at its buffer's end. The
    // barcode reads give 0 when they succeed.
    std::array<std::uint8_t, 58> extended{};
    std::string barcode;
    if (Yol_GetProductBarcodeSNEx(handle, extended.data()) == 0) {
        barcode = BoundedText(reinterpret_cast<const char*>(extended.data()), extended.size());
    }
    // The extended barcode counts only when it ends in 'S' or 'N'; else the plain one is shown.
    if (barcode.empty() || (barcode.back() != 'S' && barcode.back() != 'N')) {
        std::array<std::uint8_t, 32> plain{};
        barcode = Yol_GetProductBarcodeSN(handle, plain.data()) == 0
                      ? BoundedText(reinterpret_cast<const char*>(plain.data()), plain.size())
                      : std::string();
    }
    if (!barcode.empty()) {
        SetWindowTextA(GetDlgItem(kBarcodeText), barcode.c_str());
    }
    Yol_CloseTouchScreen(handle);
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) == kAboutOk && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(IDOK);
        return TRUE;
    }
    return FALSE;
}

}  // namespace cplclassic

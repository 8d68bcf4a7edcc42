#include "controlpanel/app/panel_templates.h"

#include <initializer_list>

namespace controlpanel::app {

namespace {

using platform::framework::DialogItemTemplate;
using platform::framework::DialogTemplate;
namespace win32 = platform::win32;

struct Place {
    int id, x, y, cx, cy;
};

DialogTemplate Make(int id, win32::DWORD style, int cx, int cy,
                    std::initializer_list<Place> places) {
    DialogTemplate made;
    made.resourceId = id;
    made.style = style;
    made.cx = cx;
    made.cy = cy;
    for (const Place& place : places) {
        DialogItemTemplate item;
        item.className = "STATIC";
        item.id = place.id;
        item.style = win32::WS_VISIBLE;
        item.x = place.x;
        item.y = place.y;
        item.cx = place.cx;
        item.cy = place.cy;
        made.items.push_back(item);
    }
    return made;
}

// Pages are hidden windows at the screen origin until their creator places them.
constexpr win32::DWORD kPageStyle = win32::WS_POPUP | platform::framework::DS_MODALFRAME;

// In dialog units. The page area (1005) is 360 x 236; the sub-page area (1020) 340 x 176. The
// touchscreen list (1029) holds its widest entry, "No.10" and a serial of sixteen characters.
const DialogTemplate kMain = Make(kMainTemplate,
                                  win32::WS_POPUP | win32::WS_CAPTION | win32::WS_SYSMENU |
                                      win32::WS_VISIBLE | platform::framework::DS_CENTER,
                                  501, 304,
                                  {{1000, 8, 6, 60, 22},
                                   {1001, 70, 6, 60, 22},
                                   {1002, 132, 6, 60, 22},
                                   {1003, 194, 6, 60, 22},
                                   {1005, 8, 34, 360, 236},
                                   {1006, 8, 276, 485, 20},
                                   {1029, 371, 60, 121, 14},
                                   {1066, 371, 250, 121, 20}});

const DialogTemplate kCalibration = Make(kCalibrationPage, kPageStyle, 360, 236,
                                         {{1007, 12, 12, 100, 44},
                                          {1008, 124, 12, 100, 44},
                                          {1009, 236, 12, 100, 44},
                                          {1061, 236, 60, 30, 14},
                                          {1060, 306, 60, 30, 14},
                                          {1010, 12, 84, 330, 100},
                                          {1011, 12, 200, 80, 26}});

const DialogTemplate kSetting = Make(kSettingPage, kPageStyle, 360, 236,
                                     {{1017, 8, 4, 64, 18},
                                      {1018, 76, 4, 64, 18},
                                      {1019, 144, 4, 64, 18},
                                      {1020, 8, 26, 340, 176},
                                      {1021, 150, 208, 60, 20},
                                      {1022, 216, 208, 60, 20},
                                      {1023, 282, 208, 60, 20}});

const DialogTemplate kMode = Make(kModePage, kPageStyle, 340, 176,
                                  {{1046, 10, 12, 135, 12},
                                   {1047, 10, 62, 135, 12},
                                   {1048, 10, 112, 135, 12},
                                   {1063, 150, 8, 180, 44},
                                   {1064, 150, 58, 180, 44},
                                   {1065, 150, 108, 180, 44}});

const DialogTemplate kOption = Make(kOptionPage, kPageStyle, 340, 176,
                                    {{1059, 10, 6, 150, 12},
                                     {1049, 10, 22, 150, 12},
                                     {1050, 10, 52, 150, 12},
                                     {1051, 10, 82, 150, 12},
                                     {1052, 180, 6, 150, 12},
                                     {1053, 180, 52, 150, 12},
                                     {1054, 180, 82, 150, 12},
                                     {1055, 10, 104, 150, 12},
                                     {1056, 10, 136, 150, 12},
                                     {1057, 180, 112, 150, 12},
                                     {1058, 180, 128, 150, 12},
                                     {1067, 10, 40, 150, 10},
                                     {1068, 10, 70, 150, 10},
                                     {1069, 180, 40, 150, 10},
                                     {1070, 180, 70, 150, 10},
                                     {1071, 10, 124, 150, 10}});

const DialogTemplate kSound = Make(kSoundPage, kPageStyle, 340, 176,
                                   {{1038, 10, 6, 150, 12},
                                    {1039, 10, 26, 150, 12},
                                    {1040, 10, 42, 150, 12},
                                    {1041, 10, 58, 150, 12},
                                    {1042, 180, 26, 150, 12},
                                    {1043, 180, 42, 150, 12},
                                    {1044, 10, 100, 150, 12},
                                    {1045, 180, 100, 150, 12},
                                    {1072, 10, 88, 150, 10},
                                    {1073, 180, 88, 150, 10}});

const DialogTemplate kDetection = Make(kDetectionPage, kPageStyle, 360, 236,
                                       {{1012, 12, 12, 90, 36},
                                        {1013, 112, 12, 90, 36},
                                        {1014, 212, 12, 90, 36},
                                        {1016, 12, 60, 330, 100},
                                        {1062, 12, 170, 330, 14}});

const DialogTemplate kSupport = Make(kSupportPage, kPageStyle, 360, 236,
                                     {{1026, 12, 12, 330, 60},
                                      {1024, 12, 80, 330, 14},
                                      {1025, 12, 98, 330, 14},
                                      {1028, 12, 116, 330, 14},
                                      {1027, 12, 150, 90, 36}});

// Hidden until a mapping starts and covers the desktop with it.
const DialogTemplate kAttach = Make(kAttachTemplate, win32::WS_POPUP, 317, 183, {});

}  // namespace

const DialogTemplate& PanelTemplate(int id) {
    switch (id) {
        case kCalibrationPage:
            return kCalibration;
        case kSettingPage:
            return kSetting;
        case kDetectionPage:
            return kDetection;
        case kSupportPage:
            return kSupport;
        case kOptionPage:
            return kOption;
        case kModePage:
            return kMode;
        case kSoundPage:
            return kSound;
        case kAttachTemplate:
            return kAttach;
        default:
            return kMain;
    }
}

}  // namespace controlpanel::app

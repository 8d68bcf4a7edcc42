// The Detection tab end to end: Detect writes the report of a simulated touchscreen (through the
// library, the HID class and the USB driver) while it streams frames, Save copies the report
// where the user chooses, Feedback mails it through the machine's mail client.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/report_mail.h"
#include "panel_program.h"
#include "platform/core/win32_base.h"
#include "platform/hid/hid_class.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/win32_mapi.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"

namespace controlpanel::testing {
namespace {

// RunReport stops polling on this line or on the file error, the only two end messages it knows.
constexpr char kFinished[] = "The report is finished.";

// Reads a whole file from the host in binary so that "\r\n" stays intact. A file that cannot be
// opened yields an empty string.
std::string ReadHost(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class DiagnosticsReport : public PanelProgram {
  protected:
    // Detect writes its report here. Save and Feedback are tested by writing this file directly.
    std::filesystem::path ReportFile() { return machine_.Files().TempFolder() / "TempResult.txt"; }

    std::uint8_t WorkMode(const std::string& path) {
        YolDeviceHandle handle = nullptr;
        EXPECT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        std::uint8_t mode = 0;
        // The library calls report success with a nonzero result, hence EXPECT_NE against 0.
        EXPECT_NE(Yol_GetWorkMode(handle, &mode), 0);
        Yol_CloseTouchScreen(handle);
        return mode;
    }

    // A finger held on the touchscreen for `ms`, so that it sends frames all along.
    std::unique_ptr<sim::player::ClockedPlayer> Frames(sim::SimUsbDevice& device,
                                                       std::uint32_t ms) {
        const std::vector<sim::player::FingerStep> steps = {
            {0, 10, 80, 60, sim::player::FingerAction::Down},
            {0, ms / 2, 120, 90, sim::player::FingerAction::Move},
            {0, ms, 0, 0, sim::player::FingerAction::Up},
        };
        auto script = sim::player::BuildTouchScript(steps);
        EXPECT_TRUE(script.ok);
        return std::make_unique<sim::player::ClockedPlayer>(
            machine_, device.Controller(),
            sim::player::MakeScriptPlayer(sim::ControllerFamily::PointFrame,
                                          std::move(script.script), ms + 100));
    }

    // Clicks Detect on the Detection tab and waits (on the virtual clock) for the report's last
    // message; every text the information line showed meanwhile goes to `shown`.
    std::string RunReport(std::set<std::string>* shown = nullptr,
                          const std::function<void(const std::string&)>& onLine = {}) {
        ClickCode(app::kTabDetection);
        ClickCode(app::kDetectCode);
        std::string line;
        // The poll checks every 50 ms of virtual time for at most 30000 ms, 600 polls. If neither
        // end message appears, the last line seen is returned and the caller's comparison fails.
        for (int waited = 0; waited < 30000; waited += 50) {
            line = Snapshot().informationLine;
            if (shown != nullptr) {
                shown->insert(line);
            }
            if (onLine) {
                onLine(line);
            }
            if (line == kFinished || line == "The report file could not be created.") {
                break;
            }
            machine_.Clock().Sleep(50);
        }
        // Settle lets the panel finish what follows the last message before callers inspect it.
        Settle();
        return line;
    }
};

TEST_F(DiagnosticsReport, HoldsTheTouchscreensValuesAndTenSecondsOfFramesAndRestoresTheWorkMode) {
    auto& device = Attach();
    const std::string path = Touchscreens().at(0);
    // Mode 1 is expected in the report as "Click On Release", and 777 and 9 must appear as
    // written, which ties the report's values to the device's.
    yol::DriverConfig config = ReadBack(path);
    config.BeepFrequency = 777;
    config.Smoothness = 9;
    config.Mode = 1;
    Write(path, config);
    Launch();
    const std::uint8_t modeBefore = WorkMode(path);
    // Fourteen seconds of frames outlast the ten-second light test, so frames arrive over its
    // whole span.
    auto player = Frames(device, 14000);
    std::set<std::string> shown;
    const std::uint64_t start = machine_.Clock().Now();
    ASSERT_EQ(RunReport(&shown), kFinished);
    // The report cannot finish before the light test's ten seconds of virtual time have passed.
    EXPECT_GE(machine_.Clock().Now() - start, 10000u);
    EXPECT_EQ(WorkMode(path), modeBefore);
    EXPECT_TRUE(Snapshot().items[app::kDetectItem].enabled);

    const std::string report = ReadHost(ReportFile());
    for (const char* expected : {
             "Microsoft Windows [Version 10.0.",
             "open SCManager sucess.\r\nOpenService ",
             "The TouchScreen device could be touched.\r\nThe TouchScreen device is ready.\r\n"
             "The TouchScreen device is multi-touch.\r\n",
             "The TouchScreen device support 4 points.\r\n",  // the controller's own count
             "0xAA \r\n0x01 \r\n0x71 \r\n0x02 \r\n0x81 \r\n0x00 \r\n0xF4 \r\n",
             "Command packet get is correct.\r\n",
             "TouchScreen ProductId is YOL_PRODUCTID_0x0080\r\n",
             "\tmode : Click On Release\r\n",
             "\tBeepFrequency : 777\r\n",
             "\tSmoothness : 9\r\n",
             "\tCalibrateStatus : ",
             " \tExtendTouchArea[2].MaxY : ",
             "work mode : ",
             "CPU Id : ",
             "Interface type : ",
             "\tDefaultOrigin : ",
             "TouchScreen MCU version is ",
             "Open the debug TouchScreen device success.\r\n",
         }) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    }
    // Nothing of the touchscreen failed (the system's tablet service may be missing).
    for (std::size_t at = report.find("failed"); at != std::string::npos;
         at = report.find("failed", at + 1)) {
        // The line's text up to the word "failed" is checked. If no newline precedes it, rfind
        // returns npos and npos + 1 wraps to 0, the start of the report.
        const std::size_t begin = report.rfind('\n', at) + 1;
        const std::string line = report.substr(begin, at - begin);
        EXPECT_TRUE(line.rfind("OpenService", 0) == 0 || line.rfind("Get Service", 0) == 0) << line;
    }
    // The frames of the light test, each under its time stamp, over its ten seconds.
    const std::size_t light = report.find("LightStatus Diagnose start...");
    ASSERT_NE(light, std::string::npos);
    const std::string frames = report.substr(light);
    const std::size_t stamps = Count(frames, "time: ");
    // At least 50 time stamps over ten seconds, so frames were read throughout and not just once.
    EXPECT_GE(stamps, 50u) << frames.substr(0, 2000);
    const std::size_t first = frames.find("time: ");
    const std::size_t last = frames.rfind("time: ");
    ASSERT_NE(first, std::string::npos);
    // "time: " is six characters, so the stamp starts at at + 6. Hours, minutes and seconds sit at
    // offsets 11, 14 and 17 of the 23-character stamp.
    const auto seconds = [&frames](std::size_t at) {
        // "time: YYYY-MM-DD hh:mm:ss:ms"
        const std::string stamp = frames.substr(at + 6, 23);
        return std::stoi(stamp.substr(11, 2)) * 3600 + std::stoi(stamp.substr(14, 2)) * 60 +
               std::stoi(stamp.substr(17, 2));
    };
    // Whole seconds are compared, so a ten-second span may show as 9.
    EXPECT_GE(seconds(last) - seconds(first), 9);
    // Under a stamp, the frame's bytes sixteen to a line.
    const std::size_t bytes = frames.find("\r\n", first) + 2;
    // Sixteen bytes, each two lowercase hex digits and a space, make 48 characters, followed by
    // "\r\n".
    const std::string row = frames.substr(bytes, 48);
    EXPECT_EQ(row.find_first_not_of("0123456789abcdef "), std::string::npos) << row;
    EXPECT_EQ(frames.substr(bytes + 48, 2), "\r\n");
    // The report's last 32 characters are exactly "LightStatus Diagnose finished.\r\n", so nothing
    // follows the end of the light test.
    EXPECT_EQ(report.substr(report.size() - 32), "LightStatus Diagnose finished.\r\n");

    // Its lines went past the information line, a block of many by its heading, and its end
    // there.
    EXPECT_TRUE(shown.count("Driver Config :")) << ::testing::PrintToString(shown);
    EXPECT_EQ(Snapshot().informationLine, kFinished);
}

TEST_F(DiagnosticsReport, AControllerThatNeverEchoesSkipsTheParameterSections) {
    auto& device = Attach();
    // The controller answers command 0x71 with a wrong code. Five packet checks then fail, either
    // as wrong or as not received, and the sections that need the answers are left out while the
    // report still finishes.
    device.Controller().InjectFault(sim::Fault::Of(sim::FaultKind::WrongCode).ForCode(0x71));
    Launch();
    ASSERT_EQ(RunReport(), kFinished);
    const std::string report = ReadHost(ReportFile());
    EXPECT_EQ(Count(report, "Command packet get is wrong.\r\n") +
                  Count(report, "Get command packet failed.\r\n"),
              5u)
        << report;
    EXPECT_EQ(report.find("ReadParameters"), std::string::npos);
    EXPECT_EQ(report.find("SoftwareVersion"), std::string::npos);
    EXPECT_NE(report.find("LightStatus Diagnose finished."), std::string::npos);
}

TEST_F(DiagnosticsReport, ATouchscreenUnpluggedDuringTheLightTestEndsItAtOnceWithALine) {
    auto& device = Attach();
    Launch();
    auto player = Frames(device, 14000);
    ClickCode(app::kTabDetection);
    ClickCode(app::kDetectCode);
    const auto reportHas = [this](const char* text) {
        return ReadHost(ReportFile()).find(text) != std::string::npos;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return reportHas("Open the debug TouchScreen device success."); }, 30000));
    // The unplug waits half a second after the debug collection opened, so the light test is
    // already reading frames.
    machine_.Clock().Sleep(500);
    device.Unplug();
    const std::uint64_t unpluggedAt = machine_.Clock().Now();
    ASSERT_TRUE(WaitUntil([&] { return reportHas("LightStatus Diagnose finished.\r\n"); }, 30000));
    // The test ends within five seconds of the removal instead of running out its ten. The exact
    // tail shows the failed read, the failed restore of the work mode, and the close.
    EXPECT_LT(machine_.Clock().Now() - unpluggedAt, 5000u);  // not the rest of the ten seconds
    const std::string report = ReadHost(ReportFile());
    const std::string end = report.substr(report.find("Read the debug"));
    EXPECT_EQ(end,
              "Read the debug TouchScreen device failed.\r\nRestore the work mode failed.\r\n"
              "close the TouchScreen device success.\r\nLightStatus Diagnose finished.\r\n");
    Settle();
    EXPECT_TRUE(Snapshot().items[app::kDetectItem].enabled);
}

TEST_F(DiagnosticsReport, ADebugCollectionThatCannotBeOpenedStillGetsItsWorkModeBack) {
    Attach();
    const std::string path = Touchscreens().at(0);
    Launch();
    const std::uint8_t modeBefore = WorkMode(path);
    // Once the light test holds the touchscreen open, every further open is refused: the next
    // one is the debug collection's, right after the debug work mode was set.
    auto* hidClass = machine_.FindComponent<platform::hid::HidClass>();
    ASSERT_NE(hidClass, nullptr);
    // The predicate is checked at each open. From the moment the report holds the main device's
    // open line, every open is refused, so the debug collection's open fails just after the debug
    // work mode was set.
    hidClass->RefuseOpensWhile([this] {
        return ReadHost(ReportFile())
                   .find(
                       "LightStatus Diagnose start...\r\n"
                       "Open the main TouchScreen device success.") != std::string::npos;
    });
    const std::string line = RunReport();
    // Clearing the predicate lets the WorkMode read below open the device again.
    hidClass->RefuseOpensWhile({});
    ASSERT_EQ(line, kFinished);
    const std::string report = ReadHost(ReportFile());
    EXPECT_NE(report.find("Open the debug TouchScreen device failed.\r\n"
                          "close the TouchScreen device success.\r\n"),
              std::string::npos);
    // The device was already open when opens began to be refused, so the work mode is still
    // restored through it, with no failure line, and reads back as before.
    EXPECT_EQ(report.find("Restore the work mode failed."), std::string::npos);
    EXPECT_EQ(WorkMode(path), modeBefore);
}

TEST_F(DiagnosticsReport, WithoutATouchscreenOrAWritableTemporaryFolderThereIsNoReport) {
    Launch();
    ClickCode(app::kTabDetection);
    ClickCode(app::kDetectCode);
    EXPECT_EQ(Snapshot().informationLine, "No touchscreen is selected.");
    // The panel is closed before the touchscreen is attached and relaunched, so the second launch
    // starts with a touchscreen present.
    Exit();

    Attach();
    // With the temp folder read-only the report file cannot be created. No file is left behind,
    // and Detect is enabled again.
    machine_.Files().SetReadOnlyFolder(machine_.Files().TempFolder(), true);
    Launch();
    EXPECT_EQ(RunReport(), "The report file could not be created.");
    EXPECT_FALSE(std::filesystem::exists(ReportFile()));
    EXPECT_TRUE(Snapshot().items[app::kDetectItem].enabled);
}

TEST_F(DiagnosticsReport, SaveCopiesTheReportAndAsksBeforeReplacingAFile) {
    Attach();
    Launch();
    ClickCode(app::kTabDetection);
    ClickCode(app::kSaveCode);
    EXPECT_EQ(Snapshot().informationLine, "There is no report yet. Choose Detect first.");

    std::ofstream(ReportFile(), std::ios::binary) << "the report\r\n";
    auto& dialogs = machine_.Component<platform::shell::FileDialogs>();
    auto& boxes = machine_.Component<platform::shell::MessageBoxes>();
    // "C:\\Saved" lands under the machine's file root, in the folder created below. Changing
    // `chosen` or `answer` changes what the next Save receives.
    std::string chosen = "C:\\Saved\\Yol_Report.txt";
    int answer = IDNO;
    dialogs.SetAnswerer([&](const platform::shell::FileDialogRecord&) {
        return platform::shell::FileDialogs::Choose(chosen);
    });
    boxes.SetAnswerer([&](const platform::shell::MessageBoxRecord&) { return answer; });
    const auto saved = machine_.Files().Root() / "Saved" / "Yol_Report.txt";
    std::filesystem::create_directories(saved.parent_path());

    ClickCode(app::kSaveCode);
    EXPECT_EQ(ReadHost(saved), "the report\r\n");
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].fileName, "Yol_Report.txt");
    ASSERT_EQ(dialogs.Records()[0].filter.size(), 2u);
    EXPECT_EQ(dialogs.Records()[0].filter[0].second, "*.txt");
    // The target did not exist yet, so no replace question was asked.
    EXPECT_TRUE(boxes.Records().empty());

    std::ofstream(ReportFile(), std::ios::binary) << "a newer report\r\n";
    // With IDNO as the answer the saved file keeps the older text. The next Save, answered IDYES,
    // replaces it.
    ClickCode(app::kSaveCode);  // the file exists: No keeps it
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "The file already exists. Replace it?");
    EXPECT_EQ(boxes.Records()[0].caption, "Save report");
    EXPECT_EQ(ReadHost(saved), "the report\r\n");
    answer = IDYES;
    ClickCode(app::kSaveCode);
    EXPECT_EQ(ReadHost(saved), "a newer report\r\n");
    EXPECT_EQ(Snapshot().informationLine, "");

    const std::string notSaved =
        "The report could not be saved there: the folder is missing or cannot be written.";
    // The folder C:\Gone was never created, which gives the same message as the read-only folder
    // below. A refused Save leaves the button enabled.
    chosen = "C:\\Gone\\Yol_Report.txt";
    ClickCode(app::kSaveCode);
    EXPECT_EQ(Snapshot().informationLine, notSaved);
    machine_.Files().SetReadOnlyFolder(saved.parent_path(), true);
    chosen = "C:\\Saved\\Other.txt";
    ClickCode(app::kSaveCode);
    EXPECT_EQ(Snapshot().informationLine, notSaved);
    EXPECT_FALSE(std::filesystem::exists(saved.parent_path() / "Other.txt"));
    EXPECT_TRUE(Snapshot().items[app::kSaveItem].enabled);
}

TEST_F(DiagnosticsReport, FeedbackMailsTheReportOrSaysWhyNot) {
    Attach();
    Launch();
    ClickCode(app::kTabDetection);
    std::ofstream(ReportFile(), std::ios::binary) << "the report\r\n";
    auto& mail = machine_.Component<platform::MailSystem>();

    ClickCode(app::kFeedbackCode);
    // With no mail system installed, Feedback says it cannot load one. Installed with only the two
    // flags named, it is refused as invalid and sends nothing.
    EXPECT_EQ(Snapshot().informationLine, "Unable to load mail system support.");
    mail.Install(platform::MailSystem::kSendMail | platform::MailSystem::kFreeBuffer);
    ClickCode(app::kFeedbackCode);
    EXPECT_EQ(Snapshot().informationLine, "Mail system DLL is invalid.");
    EXPECT_TRUE(mail.Sends().empty());

    mail.Install();
    ClickCode(app::kFeedbackCode);
    EXPECT_EQ(Snapshot().informationLine, "");
    ASSERT_EQ(mail.Sends().size(), 1u);
    const platform::SentMail sent = mail.Sends()[0];
    EXPECT_EQ(sent.subject, "Device diagnose information");
    EXPECT_EQ(sent.flags, platform::win32::MAPI_LOGON_UI | platform::win32::MAPI_DIALOG);
    ASSERT_EQ(sent.recipients.size(), 1u);
    EXPECT_EQ(sent.recipients[0].recipientClass, platform::win32::MAPI_TO);
    EXPECT_EQ(sent.recipients[0].name, app::kSupportMailAddress);
    EXPECT_EQ(sent.body.rfind("Hi,\r\n\t\t\t", 0), 0u) << sent.body;
    EXPECT_NE(sent.body.find("\r\n\t\t\tThanks."), std::string::npos);
    ASSERT_EQ(sent.attachments.size(), 1u);
    EXPECT_EQ(sent.attachments[0].fileName, "TempResult.txt");
    EXPECT_EQ(ReadHost(sent.attachments[0].stored), "the report\r\n");
    // Zero outstanding buffers means the panel freed every buffer the mail system handed out.
    EXPECT_EQ(mail.OutstandingBuffers(), 0u);

    // The user cancels: nothing is said and nothing sent; a failure says so.
    mail.SetSendResult(platform::win32::MAPI_USER_ABORT);
    // A cancelled send is still recorded as the second send, with no folder, and leaves the
    // information line empty. Only a failure result shows a message.
    ClickCode(app::kFeedbackCode);
    EXPECT_EQ(Snapshot().informationLine, "");
    ASSERT_EQ(mail.Sends().size(), 2u);
    EXPECT_TRUE(mail.Sends()[1].folder.empty());
    mail.SetSendResult(platform::win32::MAPI_E_FAILURE);
    ClickCode(app::kFeedbackCode);
    EXPECT_EQ(Snapshot().informationLine, "The report could not be sent by mail.");
}

}  // namespace
}  // namespace controlpanel::testing

// What the shell did for the programs of a machine, for tests and tools to read: the documents
// opened, the icons in the notification area, and the message boxes shown and answered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window_types.h"

namespace platform {
class Machine;
}

namespace platform::shell {

struct OpenedDocument {
    std::uint32_t processId = 0;
    std::string verb;  // "open" when none was given
    std::string file;
    std::string parameters;
    int show = 0;
};

class ShellRecords {
  public:
    explicit ShellRecords(Machine&) {}
    void Add(OpenedDocument document);
    std::vector<OpenedDocument> Opened() const;

  private:
    mutable std::mutex mutex_;
    std::vector<OpenedDocument> opened_;
};

struct TrayIcon {
    win32::HWND window = nullptr;
    win32::UINT id = 0;
    win32::UINT flags = 0;
    win32::UINT callbackMessage = 0;
    win32::HICON icon = nullptr;
    std::string tip;
};

class NotificationArea {
  public:
    explicit NotificationArea(Machine&) {}

    bool Add(const TrayIcon& icon);
    bool Modify(const TrayIcon& icon);
    bool Remove(win32::HWND window, win32::UINT id);
    std::vector<TrayIcon> Icons() const;
    std::optional<TrayIcon> Find(win32::HWND window, win32::UINT id) const;
    // A person's mouse message on the icon (WM_LBUTTONDBLCLK, WM_RBUTTONUP...), posted to its
    // window as the callback message; false when the icon is not there or takes no messages.
    bool Click(win32::HWND window, win32::UINT id, win32::UINT mouseMessage);

  private:
    mutable std::mutex mutex_;
    std::vector<TrayIcon> icons_;
};

struct MessageBoxRecord {
    std::uint32_t processId = 0;
    win32::HWND owner = nullptr;
    std::string text;
    std::string caption;
    win32::UINT type = 0;
    int answer = 0;  // 0 while the box waits
};

// One open or save dialog for a file name (GetSaveFileNameA).
struct FileDialogRecord {
    std::uint32_t processId = 0;
    win32::HWND owner = nullptr;
    bool save = true;
    std::string title;
    std::string fileName;  // the name the dialog opened with
    // The filter as pairs of a description and its patterns ("Text File (*.txt)", "*.txt").
    std::vector<std::pair<std::string, std::string>> filter;
    std::string defaultExtension;
    win32::DWORD flags = 0;
    // The Windows path chosen; empty while the dialog waits and when it was cancelled.
    std::optional<std::string> answer;
};

// Boxes a person answers: each is recorded, then answered by the answerer when one is set, or by
// Answer (the oldest waiting first) while the caller keeps handling its windows' messages.
template <class Record>
class AnsweredBoxes {
  public:
    using AnswerType = decltype(Record::answer);
    using Answerer = std::function<AnswerType(const Record&)>;

    explicit AnsweredBoxes(Machine&) {}

    // Answers each box as it opens; without one a box waits for Answer.
    void SetAnswerer(Answerer answerer);
    // Every box shown so far, answered or waiting.
    std::vector<Record> Records() const;
    // Answers the oldest waiting box; false when none waits.
    bool Answer(AnswerType result);

    // The call's part: records the box and gives its answer, pumping the caller's messages. A
    // program that ends while its box waits gets an empty answer.
    AnswerType Show(Record record);

  private:
    struct Waiting;
    mutable std::mutex mutex_;
    Answerer answerer_;
    std::vector<Record> records_;
    std::vector<std::pair<std::size_t, std::shared_ptr<Waiting>>> waiting_;
};

class MessageBoxes : public AnsweredBoxes<MessageBoxRecord> {
  public:
    using AnsweredBoxes::AnsweredBoxes;
};

class FileDialogs : public AnsweredBoxes<FileDialogRecord> {
  public:
    using AnsweredBoxes::AnsweredBoxes;
    // A test's answers: the file chosen, or Cancel.
    static std::optional<std::string> Choose(std::string windowsPath) { return windowsPath; }
    static std::optional<std::string> Cancel() { return std::nullopt; }
};

}  // namespace platform::shell

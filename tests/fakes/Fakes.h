// Recording fakes of the platform interfaces: simple, complete, and they keep what the logic asked
// for.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Controls.h"
#include "platform/Error.h"
#include "platform/Services.h"

namespace fakes {

// A log shared by the fakes of one test, so that the order of what was done across controls
// and services can be checked ("dialog, then status").
using EventLog = std::vector<std::wstring>;

class Label : public platform::TextControl {
public:
    Label(EventLog& log, std::wstring name) : log_(log), name_(std::move(name)) {}
    std::wstring Text() const override { return text_; }
    void SetText(const std::wstring& text) override {
        if (failingSets > 0) {
            --failingSets;
            throw platform::Error(L"out of memory");
        }
        text_ = text;
        log_.push_back(name_ + L".text=" + text);
    }
    int failingSets = 0; // how many of the next writes fail

private:
    EventLog& log_;
    std::wstring name_;
    std::wstring text_;
};

class Edit : public platform::EditBox {
public:
    Edit(EventLog& log, std::wstring name) : log_(log), name_(std::move(name)) {}
    std::wstring Text() const override { return text_; }
    void SetText(const std::wstring& text) override {
        text_ = text;
        log_.push_back(name_ + L".text=" + text);
    }
    platform::Color GetColor() const override { return color_; }
    void SetColor(platform::Color color) override {
        color_ = color;
        log_.push_back(name_ + L".color");
    }
    void SetFocus() override {
        focused = true;
        log_.push_back(name_ + L".focus");
    }
    bool focused = false;

private:
    EventLog& log_;
    std::wstring name_;
    std::wstring text_;
    platform::Color color_ = platform::clWindow;
};

class Check : public platform::CheckBox {
public:
    bool Checked() const override { return checked; }
    void SetChecked(bool value) override { checked = value; }
    bool checked = false;
};

class Window : public platform::FormWindow {
public:
    explicit Window(EventLog& log) : log_(log) {}
    void PaintNow() override { log_.push_back(L"paint"); }
    void PaintStatusNow() override { log_.push_back(L"paint-status"); }
    void Close() override {
        log_.push_back(L"close");
        if (onClose)
            onClose();
    }
    std::function<void()> onClose;

private:
    EventLog& log_;
};

// Folders that exist are listed; every other path is absent.
class FileSystem : public platform::FileSystem {
public:
    bool DirectoryExists(const std::wstring& path) override {
        asked.push_back(path);
        return folders.count(path) > 0;
    }
    std::set<std::wstring> folders;
    std::vector<std::wstring> asked;
};

class Shell : public platform::Shell {
public:
    explicit Shell(EventLog& log) : log_(log) {}
    bool StartProgram(const std::wstring& program, const std::wstring& parameters) override {
        started.push_back({program, parameters});
        log_.push_back(L"start " + program);
        if (throws)
            throw platform::Error(L"shell fault");
        return startSucceeds;
    }
    void ShowFolder(const std::wstring& folder) override {
        shown.push_back(folder);
        log_.push_back(L"show " + folder);
    }
    struct Start {
        std::wstring program, parameters;
    };
    std::vector<Start> started;
    std::vector<std::wstring> shown;
    bool startSucceeds = true;
    bool throws = false;

private:
    EventLog& log_;
};

class Dialogs : public platform::Dialogs {
public:
    explicit Dialogs(EventLog& log) : log_(log) {}
    void ShowMessage(platform::DialogKind kind, const std::wstring& text) override {
        shown.push_back({kind, text});
        log_.push_back(L"dialog " + text);
    }
    struct Shown {
        platform::DialogKind kind;
        std::wstring text;
    };
    std::vector<Shown> shown;

private:
    EventLog& log_;
};

// Answers each pick with the next scripted outcome: a path, or cancel.
class FolderPicker : public platform::FolderPicker {
public:
    explicit FolderPicker(EventLog& log) : log_(log) {}
    bool PickFolder(const std::wstring& instruction, std::wstring& path) override {
        instructions.push_back(instruction);
        log_.push_back(L"pick " + instruction);
        if (!answer.confirmed)
            return false;
        path = answer.path;
        return true;
    }
    struct Answer {
        bool confirmed = false;
        std::wstring path;
    };
    Answer answer;
    std::vector<std::wstring> instructions;

private:
    EventLog& log_;
};

class Waiter : public platform::Waiter {
public:
    explicit Waiter(EventLog& log) : log_(log) {}
    void Sleep(unsigned milliseconds) override {
        log_.push_back(L"sleep " + std::to_wstring(milliseconds));
    }

private:
    EventLog& log_;
};

// An in-memory profile store with the system's rules for what the logic relies on: missing
// values read as the default, reads are cut to the buffer, a failing file refuses writes.
class ProfileStore : public platform::ProfileStore {
public:
    using Key = std::tuple<std::wstring, std::wstring, std::wstring>;
    std::wstring ReadString(const std::wstring& file, const std::wstring& section,
                            const std::wstring& key, const std::wstring& defaultValue,
                            std::size_t bufferChars) override {
        auto it = values.find({file, section, key});
        std::wstring value = it == values.end() ? defaultValue : it->second;
        if (value.size() > bufferChars - 1)
            value.resize(bufferChars - 1);
        return value;
    }
    bool WriteString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                     const std::wstring& value) override {
        writes.push_back(key);
        if (failingFiles.count(file))
            return false;
        values[{file, section, key}] = value;
        return true;
    }
    void Flush(const std::wstring& file) override { flushes.push_back(file); }

    std::map<Key, std::wstring> values;
    std::set<std::wstring> failingFiles;
    std::vector<std::wstring> writes;  // keys, in the order written (failed ones included)
    std::vector<std::wstring> flushes; // one per settings object released
};

// The platform a test runs the window's logic against.
struct Platform {
    EventLog log;
    FileSystem files;
    Shell shell{log};
    Dialogs dialogs{log};
    FolderPicker picker{log};
    Waiter waiter{log};
    ProfileStore profile;
    platform::Services services{files, shell, dialogs, picker, waiter, profile};
};

} // namespace fakes

#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

// The failures the program reports. Only the guard at a window's edge catches them and
// shows the message in the error box; the message never ends in the box's ".".
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A value that cannot be turned into a date (a file without a date stamp).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed file-system step; the code (a Windows system code) chooses the message. The
// errno value behind it, when known, lets the command give the reason in its own words.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode, int errnoValue = 0);
    int ErrorCode() const { return errorCode_; }
    int Errno() const { return errno_; }

private:
    int errorCode_;
    int errno_;
};

// A file that cannot be created.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// A write that did not write the whole text.
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

// The message an EInOutError shows for a system code.
std::string InOutErrorMessage(int errorCode);

// The system code that stands for an errno value when a folder cannot be made current.
int SystemCodeOfErrno(int errnoValue);

// Messages shared by the generator, the save and the companion command.
inline constexpr const char* DateConversionMessage = "日付に変換できない値が渡されました";
inline constexpr const char* StreamWriteMessage = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
// "ﾌｧｲﾙ %s を作成できません" with the file name in place of %s.
std::string FileCreateMessage(const std::string& fileName);

}  // namespace tarnwick

/*
 * Maps failure codes to the messages EInOutError carries and errno values to those codes, and
 * builds the file-creation message; the EInOutError constructor gets its message from
 * InOutErrorMessage and keeps both numbers.
 */
#include "platform/exceptions.h"

#include <cerrno>

namespace tarnwick {

EInOutError::EInOutError(int errorCode, int errnoValue)
    : Exception(InOutErrorMessage(errorCode)), errorCode_(errorCode), errno_(errnoValue) {}

std::string InOutErrorMessage(int errorCode) {
    switch (errorCode) {
        case 2:
            return "ﾌｧｲﾙが見つかりません";
        case 3:
            return "不正なﾌｧｲﾙ名です";
        case 4:
            return "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";
        case 5:
            return "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
        case 100:
            return "ﾌｧｲﾙの末尾以降を読み込みました";
        case 101:
            return "ﾃﾞｨｽｸがいっぱいです";
        case 106:
            return "入力値が数値ではありません";
        default:
            // Codes without a case get the generic text with the number appended: 21 shows "(21)".
            return "I/O ｴﾗｰ (" + std::to_string(errorCode) + ")";
    }
}

int SystemCodeOfErrno(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
            return 5;
        case ENOMEDIUM:
        case ENXIO:
            // No message case handles 21, so it takes the generic text.
            return 21;
        default:
            // Unmapped errno values pass through unchanged and are then read as system codes.
            return errnoValue;
    }
}

std::string FileCreateMessage(const std::string& fileName) {
    return "ﾌｧｲﾙ " + fileName + " を作成できません";
}

}  // namespace tarnwick

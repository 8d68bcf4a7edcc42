// Simple MAPI as programs call it: the records and entry points a mail client's "MAPI32.DLL"
// exports, looked up with GetProcAddress.
#pragma once

#include <cstdint>

#include "platform/core/win32_types.h"

namespace platform::win32 {

using LHANDLE = std::uintptr_t;
using FLAGS = std::uint32_t;

inline constexpr std::uint32_t SUCCESS_SUCCESS = 0;
inline constexpr std::uint32_t MAPI_USER_ABORT = 1;
inline constexpr std::uint32_t MAPI_E_FAILURE = 2;
inline constexpr std::uint32_t MAPI_E_LOGON_FAILURE = 3;
inline constexpr std::uint32_t MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr std::uint32_t MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr std::uint32_t MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr std::uint32_t MAPI_E_INVALID_RECIPS = 25;

inline constexpr std::uint32_t MAPI_ORIG = 0;
inline constexpr std::uint32_t MAPI_TO = 1;
inline constexpr std::uint32_t MAPI_CC = 2;
inline constexpr std::uint32_t MAPI_BCC = 3;

inline constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
inline constexpr FLAGS MAPI_DIALOG = 0x00000008;

struct MapiRecipDesc {
    std::uint32_t ulReserved;
    std::uint32_t ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    std::uint32_t ulEIDSize;
    LPVOID lpEntryID;
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiFileDesc {
    std::uint32_t ulReserved;
    std::uint32_t flFlags;
    std::uint32_t nPosition;  // (ULONG)-1: no place in the text
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiMessage {
    std::uint32_t ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    FLAGS flFlags;
    lpMapiRecipDesc lpOriginator;
    std::uint32_t nRecipCount;
    lpMapiRecipDesc lpRecips;
    std::uint32_t nFileCount;
    lpMapiFileDesc lpFiles;
};
using lpMapiMessage = MapiMessage*;

using LPMAPISENDMAIL = std::uint32_t (*)(LHANDLE session, std::uintptr_t uiParam,
                                         lpMapiMessage message, FLAGS flags,
                                         std::uint32_t reserved);
using LPMAPIRESOLVENAME = std::uint32_t (*)(LHANDLE session, std::uintptr_t uiParam, LPSTR name,
                                            FLAGS flags, std::uint32_t reserved,
                                            lpMapiRecipDesc* recipient);
using LPMAPIFREEBUFFER = std::uint32_t (*)(LPVOID buffer);

}  // namespace platform::win32

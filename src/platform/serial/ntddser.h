// The serial port's device controls and their records, as a driver above the port sends them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::serial {

// Each code is compared whole against a request's control code; the baud rate, line control,
// handflow and timeout controls carry the packed records below as their buffers.
inline constexpr std::uint32_t IOCTL_SERIAL_SET_BAUD_RATE = 0x1B0004;
inline constexpr std::uint32_t IOCTL_SERIAL_SET_LINE_CONTROL = 0x1B000C;
inline constexpr std::uint32_t IOCTL_SERIAL_SET_TIMEOUTS = 0x1B001C;
inline constexpr std::uint32_t IOCTL_SERIAL_GET_TIMEOUTS = 0x1B0020;
inline constexpr std::uint32_t IOCTL_SERIAL_PURGE = 0x1B004C;
inline constexpr std::uint32_t IOCTL_SERIAL_GET_BAUD_RATE = 0x1B0050;
inline constexpr std::uint32_t IOCTL_SERIAL_GET_LINE_CONTROL = 0x1B0054;
inline constexpr std::uint32_t IOCTL_SERIAL_GET_HANDFLOW = 0x1B0060;
inline constexpr std::uint32_t IOCTL_SERIAL_SET_HANDFLOW = 0x1B0064;
inline constexpr std::uint32_t IOCTL_SERIAL_SET_FIFO_CONTROL = 0x1B009C;
// Internal device controls.
inline constexpr std::uint32_t IOCTL_SERIAL_INTERNAL_BASIC_SETTINGS = 0x1B000C;
inline constexpr std::uint32_t IOCTL_SERIAL_INTERNAL_RESTORE_SETTINGS = 0x1B0010;

// Purge flags are separate bits and combine in one mask; for example, RXABORT | RXCLEAR gives 0x2
// | 0x8 = 0xA.
inline constexpr std::uint32_t SERIAL_PURGE_TXABORT = 0x1;
inline constexpr std::uint32_t SERIAL_PURGE_RXABORT = 0x2;
inline constexpr std::uint32_t SERIAL_PURGE_TXCLEAR = 0x4;
inline constexpr std::uint32_t SERIAL_PURGE_RXCLEAR = 0x8;

inline constexpr std::uint32_t SERIAL_DTR_CONTROL = 0x01;
inline constexpr std::uint32_t SERIAL_DTR_HANDSHAKE = 0x02;
inline constexpr std::uint32_t SERIAL_RTS_CONTROL = 0x40;
inline constexpr std::uint32_t SERIAL_RTS_HANDSHAKE = 0x80;

// Values of SERIAL_LINE_CONTROL's StopBits and Parity, which LineSettings keeps unchanged;
// ApplyTermios treats any StopBits other than STOP_BIT_1 as two stop bits.
inline constexpr std::uint8_t STOP_BIT_1 = 0;
inline constexpr std::uint8_t STOP_BITS_1_5 = 1;
inline constexpr std::uint8_t STOP_BITS_2 = 2;
inline constexpr std::uint8_t NO_PARITY = 0;
inline constexpr std::uint8_t ODD_PARITY = 1;
inline constexpr std::uint8_t EVEN_PARITY = 2;
inline constexpr std::uint8_t MARK_PARITY = 3;
inline constexpr std::uint8_t SPACE_PARITY = 4;

#pragma pack(push, 1)
// Packed to one byte, so each record's size equals the length of its request buffer, as the
// static_asserts check.
struct SERIAL_BAUD_RATE {
    std::uint32_t BaudRate;
};
static_assert(sizeof(SERIAL_BAUD_RATE) == 4);

struct SERIAL_LINE_CONTROL {
    std::uint8_t StopBits;
    std::uint8_t Parity;
    std::uint8_t WordLength;
};
static_assert(sizeof(SERIAL_LINE_CONTROL) == 3);

struct SERIAL_HANDFLOW {
    std::uint32_t ControlHandShake;
    std::uint32_t FlowReplace;
    std::int32_t XonLimit;
    std::int32_t XoffLimit;
};
static_assert(sizeof(SERIAL_HANDFLOW) == 16);

struct SERIAL_TIMEOUTS {
    std::uint32_t ReadIntervalTimeout;
    std::uint32_t ReadTotalTimeoutMultiplier;
    std::uint32_t ReadTotalTimeoutConstant;
    std::uint32_t WriteTotalTimeoutMultiplier;
    std::uint32_t WriteTotalTimeoutConstant;
};
static_assert(sizeof(SERIAL_TIMEOUTS) == 20);

// What a driver saves before configuring the port and restores when it lets go of it.
struct SERIAL_BASIC_SETTINGS {
    SERIAL_TIMEOUTS Timeouts;
    SERIAL_HANDFLOW HandFlow;
    std::uint32_t RxFifo;
    std::uint32_t TxFifo;
};
// Timeouts takes 20 bytes, so HandFlow starts at 20; HandFlow's 16 bytes put RxFifo at 36 and
// TxFifo at 40, which gives 44 in all.
static_assert(sizeof(SERIAL_BASIC_SETTINGS) == 44);
static_assert(offsetof(SERIAL_BASIC_SETTINGS, HandFlow) == 20);
static_assert(offsetof(SERIAL_BASIC_SETTINGS, RxFifo) == 36);
#pragma pack(pop)

// The baud rates a port accepts.
inline constexpr std::uint32_t kStandardBaudRates[] = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000};

// A linear scan of the table: 14400 passes here even though the termios mapping has no constant
// for it, so a pseudo-terminal keeps its old speed.
constexpr bool IsStandardBaudRate(std::uint32_t baud) {
    for (std::uint32_t b : kStandardBaudRates)
        if (b == baud)
            return true;
    // Any rate outside the table, 0 included, is not standard.
    return false;
}

}  // namespace platform::serial

// The log sink: every message goes to the VM console and is appended to
// "egs.log" in the current directory.
// Windows' headers come before hl.h, whose _GUID signature macro they would trip on.
#ifdef _WIN32
#include <windows.h>
#endif

#include "state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

enum {
    CONSOLE_BYTES = 4096,  // formatted text, terminator included
    CONSOLE_UNITS = 256,   // 16-bit characters printed, terminator included
};

// Decodes one UTF-8 sequence at text[*at]; returns U+FFFD for a malformed one
// (consuming one byte), so that no message is ever lost on the console.
static uint32_t next_code_point(const unsigned char *text, size_t *at)
{
    unsigned char lead = text[*at];
    int extra;
    uint32_t cp;
    if (lead < 0x80) {
        *at += 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        *at += 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char c = text[*at + i];
        if ((c & 0xC0) != 0x80) {
            *at += 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        *at += 1;
        return 0xFFFD;
    }
    *at += extra + 1;
    return cp;
}

// Converts UTF-8 text to the VM's 16-bit characters: at most CONSOLE_UNITS - 1
// units, a character beyond 16 bits as a surrogate pair that is never split,
// always terminated.
static void to_console_units(const char *text, uchar *out)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t at = 0;
    int n = 0;
    while (bytes[at]) {
        uint32_t cp = next_code_point(bytes, &at);
        if (cp < 0x10000) {
            if (n + 1 > CONSOLE_UNITS - 1)
                break;
            out[n++] = static_cast<uchar>(cp);
        } else {
            if (n + 2 > CONSOLE_UNITS - 1)
                break;
            cp -= 0x10000;
            out[n++] = static_cast<uchar>(0xD800 + (cp >> 10));
            out[n++] = static_cast<uchar>(0xDC00 + (cp & 0x3FF));
        }
    }
    out[n] = 0;
}

#ifdef _WIN32
// Opens egs.log for appending only (FILE_APPEND_DATA without FILE_WRITE_DATA:
// every write lands at the end of the file). Writers also exclude each other
// through the share mode, so that one message is one uninterrupted append on
// every implementation of the API, Wine's included, which places an append by
// reading the file's size first. A writer that finds the file taken retries
// briefly; if someone outside keeps it open for writing, the message is
// appended alongside them rather than lost.
static HANDLE open_log_for_append()
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE file =
            CreateFileW(L"egs.log", FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            return file;
        Sleep(attempt < 100 ? 0 : 1);
    }
    return CreateFileW(L"egs.log", FILE_APPEND_DATA, share | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One append of the whole message, with the text-mode line ends the C
// runtime would write ("\r\n"). The C runtime's own append mode seeks and
// then writes, so two threads could overwrite each other's lines.
static void append_to_file(const char *bytes, size_t length)
{
    size_t line_ends = 0;
    for (size_t i = 0; i < length; ++i)
        line_ends += bytes[i] == '\n';
    char stack[2 * CONSOLE_BYTES];
    size_t size = length + line_ends;
    char *out = size <= sizeof stack ? stack : static_cast<char *>(std::malloc(size));
    if (!out)
        return;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\n')
            out[n++] = '\r';
        out[n++] = bytes[i];
    }
    HANDLE file = open_log_for_append();
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, out, static_cast<DWORD>(n), &written, nullptr);
        CloseHandle(file);
    }
    if (out != stack)
        std::free(out);
}
#else
// One unbuffered write of the whole message to a file opened for appending:
// the system places it at the end in one piece, even while another thread logs.
static void append_to_file(const char *bytes, size_t length)
{
    FILE *file = std::fopen("egs.log", "a+");
    if (!file)
        return;
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fwrite(bytes, 1, length, file);
    std::fclose(file);
}
#endif

void egs_log(const char *format, ...)
{
    char text[CONSOLE_BYTES];
    va_list args;
    va_start(args, format);
    va_list file_args;
    va_copy(file_args, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        text[0] = 0;

    uchar console[CONSOLE_UNITS];
    to_console_units(text, console);
    hl_sys_print(reinterpret_cast<vbyte *>(console));

    if (length >= 0 && length < CONSOLE_BYTES) {
        append_to_file(text, static_cast<size_t>(length));
    } else if (length > 0) {
        // Longer than the console buffer: formatted again, whole, for the file.
        char *whole = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (whole && std::vsnprintf(whole, static_cast<size_t>(length) + 1, format, file_args) == length)
            append_to_file(whole, static_cast<size_t>(length));
        std::free(whole);
    }
    va_end(file_args);
}

void EOS_CALL on_sdk_log(const EOS_LogMessage *message)
{
    if (!message)
        return;
    egs_log("[EGS] [%d] [%s] %s\n", static_cast<int>(message->Level), message->Category ? message->Category : "",
            message->Message ? message->Message : "");
}

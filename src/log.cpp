// The log sink: every message goes to the VM console and is appended to
// "egs.log" in the current directory. The text a message's arguments bring
// (ids, names, the SDK's own lines) has its control characters escaped, so
// that every line of the log is one message.
// Windows' headers come before hl.h, whose _GUID signature macro they would trip on.
#ifdef _WIN32
#include <windows.h>
#endif

#include "state.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum {
    MESSAGE_BYTES = 4096,  // a message formatted on the stack, terminator included; longer ones on the heap
    CONSOLE_UNITS = 256,   // 16-bit characters printed, terminator included
};

// The escaped form of a control character (C0, DEL, or C1 encoded as UTF-8 at
// text[at]): its length in the text (0 when it is none) and its escape.
static size_t control_escape(const unsigned char *text, size_t at, size_t end, char out[8])
{
    static const char hex[] = "0123456789abcdef";
    unsigned char c = text[at];
    if (c == '\n' || c == '\r' || c == '\t') {
        out[0] = '\\';
        out[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        out[2] = 0;
        return 1;
    }
    if (c < 0x20 || c == 0x7F) {
        std::memcpy(out, "\\x", 2);
        out[2] = hex[c >> 4];
        out[3] = hex[c & 0xF];
        out[4] = 0;
        return 1;
    }
    if (c == 0xC2 && at + 1 < end && text[at + 1] >= 0x80 && text[at + 1] <= 0x9F) {
        std::memcpy(out, "\\u00", 4);
        out[4] = hex[text[at + 1] >> 4];
        out[5] = hex[text[at + 1] & 0xF];
        out[6] = 0;
        return 2;
    }
    return 0;
}

// Writes text[0, length) into out (when given) with every control character
// escaped; returns the escaped length.
static size_t escape_controls(const char *text, size_t length, char *out)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    char escape[8];
    size_t n = 0;
    for (size_t at = 0; at < length;) {
        size_t taken = control_escape(bytes, at, length, escape);
        if (!taken) {
            if (out)
                out[n] = text[at];
            n += 1;
            at += 1;
            continue;
        }
        size_t size = std::strlen(escape);
        if (out)
            std::memcpy(out + n, escape, size);
        n += size;
        at += taken;
    }
    return n;
}

// A message, formatted and escaped: `bytes` is `stack` unless it is longer.
struct MessageText {
    char *bytes;
    size_t length;
    char stack[MESSAGE_BYTES];
};

// Formats a message as printf would, then escapes every control character in
// it but its line end. Every format of the library writes one line end, as its
// last character, so what is escaped is what the arguments brought (ids,
// names, the SDK's own text): no argument can end a line or start another.
// False when the message cannot be formatted (or memory for it runs out).
static bool format_message(MessageText *text, const char *format, va_list args)
{
    char raw_stack[MESSAGE_BYTES];
    char *raw = raw_stack;
    va_list again;
    va_copy(again, args);
    int formatted = std::vsnprintf(raw_stack, sizeof raw_stack, format, args);
    if (formatted >= 0 && static_cast<size_t>(formatted) >= sizeof raw_stack) {
        raw = static_cast<char *>(std::malloc(static_cast<size_t>(formatted) + 1));
        if (!raw || std::vsnprintf(raw, static_cast<size_t>(formatted) + 1, format, again) != formatted) {
            std::free(raw);
            raw = nullptr;
        }
    }
    va_end(again);
    if (formatted < 0 || !raw)
        return false;

    size_t length = static_cast<size_t>(formatted);
    bool line_end = length > 0 && raw[length - 1] == '\n';
    size_t body = line_end ? length - 1 : length;
    size_t escaped = escape_controls(raw, body, nullptr);
    size_t size = escaped + (line_end ? 1 : 0);
    text->bytes = size < sizeof text->stack ? text->stack : static_cast<char *>(std::malloc(size + 1));
    if (text->bytes) {
        escape_controls(raw, body, text->bytes);
        if (line_end)
            text->bytes[escaped] = '\n';
        text->bytes[size] = 0;
        text->length = size;
    }
    if (raw != raw_stack)
        std::free(raw);
    return text->bytes != nullptr;
}

static void message_free(MessageText *text)
{
    if (text->bytes != text->stack)
        std::free(text->bytes);
}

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

// Converts a message (UTF-8, terminated) to the VM's 16-bit characters: at most
// CONSOLE_UNITS - 1 units, a character beyond 16 bits as a surrogate pair that
// is never split, always terminated. A message cut to fit keeps its line end,
// so that the next one starts a line of its own.
static void to_console_units(const char *text, size_t length, uchar *out)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    bool line_end = length > 0 && text[length - 1] == '\n';
    size_t end = line_end ? length - 1 : length;
    int room = CONSOLE_UNITS - 1 - (line_end ? 1 : 0);
    size_t at = 0;
    int n = 0;
    // A sequence cut short by the line end decodes as U+FFFD: '\n' is no continuation byte.
    while (at < end) {
        uint32_t cp = next_code_point(bytes, &at);
        if (cp < 0x10000) {
            if (n + 1 > room)
                break;
            out[n++] = static_cast<uchar>(cp);
        } else {
            if (n + 2 > room)
                break;
            cp -= 0x10000;
            out[n++] = static_cast<uchar>(0xD800 + (cp >> 10));
            out[n++] = static_cast<uchar>(0xDC00 + (cp & 0x3FF));
        }
    }
    if (line_end)
        out[n++] = '\n';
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
    char stack[2 * MESSAGE_BYTES];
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
    MessageText text;
    va_list args;
    va_start(args, format);
    bool formatted = format_message(&text, format, args);
    va_end(args);
    if (!formatted)
        return;

    uchar console[CONSOLE_UNITS];
    to_console_units(text.bytes, text.length, console);
    hl_sys_print(reinterpret_cast<vbyte *>(console));
    append_to_file(text.bytes, text.length);
    message_free(&text);
}

void EOS_CALL on_sdk_log(const EOS_LogMessage *message)
{
    if (!message)
        return;
    egs_log("[EGS] [%d] [%s] %s\n", static_cast<int>(message->Level), message->Category ? message->Category : "",
            message->Message ? message->Message : "");
}

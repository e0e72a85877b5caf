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

// A message as it is formatted: always terminated; `bytes` is `stack` until
// the message outgrows it. When memory runs out the message stays cut where it was.
struct MessageText {
    char *bytes;
    size_t length;
    size_t capacity;  // terminator included
    bool cut;
    char stack[MESSAGE_BYTES];
};

static void message_init(MessageText *text)
{
    text->bytes = text->stack;
    text->length = 0;
    text->capacity = sizeof text->stack;
    text->cut = false;
    text->stack[0] = 0;
}

static void message_free(MessageText *text)
{
    if (text->bytes != text->stack)
        std::free(text->bytes);
}

// Room for `more` bytes and the terminator; false once the message is cut.
static bool message_reserve(MessageText *text, size_t more)
{
    if (text->cut)
        return false;
    if (text->length + more < text->capacity)
        return true;
    size_t capacity = text->capacity;
    while (text->length + more >= capacity)
        capacity *= 2;
    char *grown =
        static_cast<char *>(text->bytes == text->stack ? std::malloc(capacity) : std::realloc(text->bytes, capacity));
    if (!grown) {
        text->cut = true;
        return false;
    }
    if (text->bytes == text->stack)
        std::memcpy(grown, text->stack, text->length + 1);
    text->bytes = grown;
    text->capacity = capacity;
    return true;
}

static void message_append(MessageText *text, const char *bytes, size_t length)
{
    if (!message_reserve(text, length))
        return;
    std::memcpy(text->bytes + text->length, bytes, length);
    text->length += length;
    text->bytes[text->length] = 0;
}

static void message_pad(MessageText *text, size_t count)
{
    if (!message_reserve(text, count))
        return;
    std::memset(text->bytes + text->length, ' ', count);
    text->length += count;
    text->bytes[text->length] = 0;
}

// Appends one conversion of a single value, formatted by the C library.
static void message_printf(MessageText *text, const char *spec, ...)
{
    va_list args;
    va_start(args, spec);
    va_list again;
    va_copy(again, args);
    char small[128];
    int length = std::vsnprintf(small, sizeof small, spec, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
        message_append(text, small, static_cast<size_t>(length));
    } else if (length > 0 && message_reserve(text, static_cast<size_t>(length))) {
        std::vsnprintf(text->bytes + text->length, static_cast<size_t>(length) + 1, spec, again);
        text->length += static_cast<size_t>(length);
    }
    va_end(again);
    va_end(args);
}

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
        out[0] = '\\';
        out[1] = 'x';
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

// Appends the first `length` bytes of an argument's text, its control
// characters escaped, right-aligned in `width` bytes (left-aligned when `left`).
static void message_append_text(MessageText *text, const char *arg, size_t length, size_t width, bool left)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(arg);
    char escape[8];
    size_t escaped = 0;
    for (size_t at = 0; at < length;) {
        size_t taken = control_escape(bytes, at, length, escape);
        escaped += taken ? std::strlen(escape) : 1;
        at += taken ? taken : 1;
    }
    if (!left && width > escaped)
        message_pad(text, width - escaped);
    size_t run = 0;  // start of the bytes not yet appended
    for (size_t at = 0; at < length;) {
        size_t taken = control_escape(bytes, at, length, escape);
        if (!taken) {
            at += 1;
            continue;
        }
        message_append(text, arg + run, at - run);
        message_append(text, escape, std::strlen(escape));
        at += taken;
        run = at;
    }
    message_append(text, arg + run, length - run);
    if (left && width > escaped)
        message_pad(text, width - escaped);
}

// Reads the width or precision of a conversion: digits, or '*' for an argument.
static int conversion_number(const char **f, va_list *args)
{
    if (**f == '*') {
        *f += 1;
        return va_arg(*args, int);
    }
    int value = 0;
    for (; **f >= '0' && **f <= '9'; *f += 1)
        if (value < 100000)
            value = value * 10 + (**f - '0');
    return value;
}

// Formats a message as printf would, for the conversions egs_log takes (state.h),
// except that the text of string and character arguments is escaped
// (control_escape); the format's own text is copied as it is.
static void format_message(MessageText *text, const char *format, va_list *args)
{
    const char *f = format;
    while (const char *percent = std::strchr(f, '%')) {
        message_append(text, f, static_cast<size_t>(percent - f));
        f = percent + 1;
        if (*f == '%') {
            message_append(text, "%", 1);
            f += 1;
            continue;
        }
        char flags[8];
        size_t nflags = 0;
        while (*f && std::strchr("-+ #0", *f) && nflags + 2 < sizeof flags)
            flags[nflags++] = *f++;
        bool has_width = *f == '*' || (*f >= '0' && *f <= '9');
        int width = has_width ? conversion_number(&f, args) : 0;
        if (width < 0) {  // a negative '*' width aligns left
            flags[nflags++] = '-';
            width = -width;
        }
        flags[nflags] = 0;
        int precision = -1;  // none, as a negative '*' precision
        if (*f == '.') {
            f += 1;
            precision = conversion_number(&f, args);
        }
        char conversion = *f;
        if (!conversion || !std::strchr("diuxXocs", conversion)) {
            // Not a conversion egs_log knows: the rest of the format is written as it is.
            message_append(text, percent, std::strlen(percent));
            return;
        }
        f += 1;
        bool left = std::strchr(flags, '-') != nullptr;
        if (conversion == 'c' || conversion == 's') {
            char c = 0;
            const char *arg = &c;
            size_t n = 1;
            if (conversion == 'c') {
                c = static_cast<char>(va_arg(*args, int));
            } else {
                arg = va_arg(*args, const char *);
                if (!arg)
                    arg = "(null)";
                for (n = 0; arg[n] && (precision < 0 || n < static_cast<size_t>(precision)); ++n) {
                }
            }
            message_append_text(text, arg, n, static_cast<size_t>(width), left);
            continue;
        }
        // An integer, converted by the C library with its '*' numbers written in.
        char spec[48];
        if (precision >= 0)
            std::snprintf(spec, sizeof spec, "%%%s%d.%d%c", flags, width, precision, conversion);
        else if (has_width)
            std::snprintf(spec, sizeof spec, "%%%s%d%c", flags, width, conversion);
        else
            std::snprintf(spec, sizeof spec, "%%%s%c", flags, conversion);
        int value = va_arg(*args, int);
        if (conversion == 'd' || conversion == 'i')
            message_printf(text, spec, value);
        else
            message_printf(text, spec, static_cast<unsigned>(value));
    }
    message_append(text, f, std::strlen(f));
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
    message_init(&text);
    va_list args;
    va_start(args, format);
    format_message(&text, format, &args);
    va_end(args);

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

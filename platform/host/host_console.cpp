// What programs write to a console handle (standard output and error, CON): on a terminal
// it shows as on the PC's screen; into a pipe or a file it goes byte for byte.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/common/cp437.h"
#include "platform/host/host_internal.h"

namespace host {
namespace {

// Whether the user's locale writes UTF-8, read without changing the program's own locale
// (the extractor's name handling stays in the C locale).
bool locale_writes_utf8() {
    static const bool utf8 = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user == static_cast<locale_t>(0)) return false;  // a locale that is not installed
        bool is_utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
        freelocale(user);
        return is_utf8;
    }();
    return utf8;
}

void write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that has gone takes nothing more
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

}  // namespace

namespace {
enum class ConsoleKind : uint8_t { unknown, terminal, other };
ConsoleKind standard_kinds[3] = {};
}  // namespace

bool console_is_terminal(int fd) {
    if (fd < 0 || fd > 2) return isatty(fd) == 1;
    ConsoleKind& kind = standard_kinds[fd];
    if (kind == ConsoleKind::unknown) kind = isatty(fd) == 1 ? ConsoleKind::terminal : ConsoleKind::other;
    return kind == ConsoleKind::terminal;
}

void forget_console_kinds() {
    for (ConsoleKind& kind : standard_kinds) kind = ConsoleKind::unknown;
}

void write_to_terminal(int fd, const uint8_t* bytes, uint16_t count) {
    std::string text = cp437::terminal_text(bytes, count, locale_writes_utf8());
    write_all(fd, text.data(), text.size());
}

}  // namespace host

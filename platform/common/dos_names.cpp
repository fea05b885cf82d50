#include "platform/common/dos_names.h"

namespace dosnames {

namespace {

constexpr size_t BASE_CHARS = 8;
constexpr size_t EXTENSION_CHARS = 3;

// Characters DOS refuses in a name (the separators are taken apart before this).
bool refused_character(unsigned char c, bool wildcards) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '?':
        case '*': return !wildcards;
        case '"': case '+': case ',': case '.': case '/': case ':': case ';': case '<':
        case '=': case '>': case '[': case '\\': case ']': case '|': return true;
        default: return false;
    }
}

bool separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits "NAME.EXT" into its two fields; false for a second dot or an empty base.
bool split_name(std::string_view name, std::string_view& base, std::string_view& extension) {
    size_t dot = name.find('.');
    base = name.substr(0, dot);
    extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    return !base.empty() && extension.find('.') == std::string_view::npos;
}

// One field blank-padded to its width, '*' spread as '?' to the end of the field.
std::string padded_field(std::string_view field, size_t width) {
    std::string out;
    for (char c : field) {
        if (out.size() == width) break;
        if (c == '*') {
            out.append(width - out.size(), '?');
            break;
        }
        out += c;
    }
    out.append(width - out.size(), ' ');
    return out;
}

}  // namespace

std::optional<std::string> normal_name(std::string_view typed, bool wildcards) {
    std::string_view base, extension;
    if (!split_name(typed, base, extension)) return std::nullopt;
    for (unsigned char c : typed)
        if (c != '.' && refused_character(c, wildcards)) return std::nullopt;
    // At most 8.3: built in place, within the string's own room.
    char text[BASE_CHARS + 1 + EXTENSION_CHARS];
    size_t length = 0;
    for (char c : base.substr(0, BASE_CHARS)) text[length++] = upper(c);
    if (!extension.empty()) {
        text[length++] = '.';
        for (char c : extension.substr(0, EXTENSION_CHARS)) text[length++] = upper(c);
    }
    return std::string(text, length);
}

std::optional<std::string> dos_name_of(std::string_view linux_name) {
    std::string_view base, extension;
    if (!split_name(linux_name, base, extension)) return std::nullopt;
    if (base.size() > BASE_CHARS || extension.size() > EXTENSION_CHARS) return std::nullopt;
    if (linux_name.back() == '.') return std::nullopt;  // "NAME." is not how Linux shows NAME
    return normal_name(linux_name);
}

bool matches_pattern(std::string_view name, std::string_view pattern) {
    std::string_view name_base, name_extension, pattern_base, pattern_extension;
    if (!split_name(name, name_base, name_extension)) return false;
    if (!split_name(pattern, pattern_base, pattern_extension)) return false;
    std::string a = padded_field(name_base, BASE_CHARS) + padded_field(name_extension, EXTENSION_CHARS);
    std::string p = padded_field(pattern_base, BASE_CHARS) + padded_field(pattern_extension, EXTENSION_CHARS);
    for (size_t i = 0; i < a.size(); ++i)
        if (p[i] != '?' && p[i] != a[i]) return false;
    return true;
}

Device device_of(std::string_view normal) {
    std::string_view base = normal.substr(0, normal.find('.'));
    if (base == "NUL" || base == "AUX" || base == "PRN" || base == "CLOCK$") return Device::null;
    if (base == "CON") return Device::console;
    if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT") &&
        base[3] >= '1' && base[3] <= (base[0] == 'C' ? '4' : '3'))
        return Device::null;  // no ports here: what goes to them is dropped
    return Device::none;
}

SplitPath split_path(const char* path) {
    SplitPath out{-1, false, {}};
    std::string_view rest(path);
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = upper(rest[0]);
        out.drive = (letter >= 'A' && letter <= 'Z') ? letter - 'A' : 255;
        rest.remove_prefix(2);
    }
    if (!rest.empty() && separator(rest[0])) {
        out.absolute = true;
        rest.remove_prefix(1);
    }
    while (true) {
        size_t cut = 0;
        while (cut < rest.size() && !separator(rest[cut])) ++cut;
        out.parts.push_back(rest.substr(0, cut));
        if (cut == rest.size()) break;
        rest.remove_prefix(cut + 1);
    }
    if (out.parts.size() == 1 && out.parts[0].empty()) out.parts.clear();  // "C:" or "\"
    return out;
}

Resolved resolve_parts(const SplitPath& split, uint8_t drive, std::vector<std::string> start,
                       Naming naming, bool creating) {
    Resolved out{0, drive, std::move(start), {}};
    if (split.drive == 255) return Resolved{3, drive, {}, {}};
    size_t count = split.parts.size();
    size_t directory_count = naming == Naming::directory ? count : (count == 0 ? 0 : count - 1);
    if (naming != Naming::directory && count == 0) {
        out.error = creating ? 3 : 2;  // a file request naming only a directory
        return out;
    }
    for (size_t i = 0; i < directory_count; ++i) {
        std::string_view part = split.parts[i];
        if (part == ".") continue;
        if (part == "..") {
            if (out.parts.empty()) return Resolved{3, drive, {}, {}};
            out.parts.pop_back();
            continue;
        }
        std::optional<std::string> name = normal_name(part);
        if (!name) return Resolved{3, drive, {}, {}};
        out.parts.push_back(std::move(*name));
    }
    if (naming == Naming::directory) {
        if (join(out.parts).size() > MAX_DIRECTORY_CHARS) out.error = 3;
        return out;
    }
    std::optional<std::string> name = normal_name(split.parts.back(), naming == Naming::pattern);
    if (!name) {
        out.error = (creating || split.parts.back().empty()) ? 3 : 2;
        return out;
    }
    out.last = std::move(*name);
    return out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '\\';
        out += part;
    }
    return out;
}

uint16_t pack_time(const std::tm& local) {
    if (local.tm_year < 80) return 0;
    return static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | (local.tm_sec / 2));
}

uint16_t pack_date(const std::tm& local) {
    if (local.tm_year < 80) return 1 << 5 | 1;
    return static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::tm unpack(uint16_t time, uint16_t date) {
    std::tm out{};
    out.tm_year = 80 + (date >> 9);
    out.tm_mon = ((date >> 5) & 0x0F) - 1;
    out.tm_mday = date & 0x1F;
    out.tm_hour = time >> 11;
    out.tm_min = (time >> 5) & 0x3F;
    out.tm_sec = (time & 0x1F) * 2;
    out.tm_isdst = -1;
    return out;
}

}  // namespace dosnames

/*
 * Reads the version word of a %YAML directive, splits a directive's text into words, and sniffs
 * the version of a document's leading %YAML line without scanning. sniff_yaml_version walks the
 * text line by line, skipping byte-order marks, blank and comment lines and other directives, and
 * stops at the first line that is not a directive. It hands the words after "YAML" to
 * read_yaml_directive.
 */
#include "scanner/version.h"

#include <algorithm>
#include <vector>

#include "scanner/reader.h"
#include "scanner/unicode.h"

namespace quillmere::scanner {

namespace {

// A number of ASCII digits, saturated just above the 32-bit range; nothing
// when the part is empty or holds another character.
std::optional<std::uint64_t> read_number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at 2^32, one past the 32-bit maximum, keeps value * 10 + 9 far from overflow and
        // still marks the number as too big: "99999999999" reads as 4294967296.
        value = std::min<std::uint64_t>(value * 10 + std::uint64_t(c - '0'), std::uint64_t(1) << 32);
    }
    return value;
}

}  // namespace

YamlDirective read_yaml_directive(std::span<const std::string_view> arguments) {
    YamlDirective directive;
    // No words, or a first word that starts a comment, gives neither a version nor
    // well-formedness.
    if (arguments.empty() || arguments[0].front() == '#') return directive;
    const std::string_view word = arguments[0];
    const std::size_t dot = word.find('.');
    if (dot == std::string_view::npos) return directive;
    const std::optional<std::uint64_t> major = read_number(word.substr(0, dot));
    // The word splits at its first dot, so "1.2.3" gives the minor part "2.3", which is not all
    // digits, and no version.
    const std::optional<std::uint64_t> minor = read_number(word.substr(dot + 1));
    if (!major || !minor) return directive;
    // Well-formedness looks only at the word's shape and what follows it, so "1.99999999999" is
    // well formed yet has no version.
    directive.well_formed = arguments.size() == 1 || arguments[1].front() == '#';
    if (*major <= 0xFFFFFFFFu && *minor <= 0xFFFFFFFFu)
        directive.version = YamlVersion{std::uint32_t(*major), std::uint32_t(*minor)};
    return directive;
}

std::vector<std::string_view> directive_words(std::string_view text) {
    std::vector<std::string_view> words;
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return words;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \t", i), text.size());
        if (end > i) words.push_back(text.substr(i, end - i));
        // Steps past the blank; a run of blanks leaves empty pieces that are not kept, so "YAML
        // 1.2" gives two words.
        i = end + 1;
    }
    return words;
}

std::optional<YamlVersion> sniff_yaml_version(std::string_view text) {
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Byte-order marks may start any line before the first document.
        while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());

        line = trim_white_space_start(trim_white_space_end(line));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() != '%') return std::nullopt;
        // The directive's name follows the "%" directly.
        std::size_t blank = 0;
        // A lone "%", or one followed directly by white space, names no directive and is passed
        // over.
        if (line.size() == 1 || find_white_space(line, 1, blank) == 1) continue;
        const std::vector<std::string_view> words = split_words(line.substr(1));
        // Other directives, such as %TAG, are skipped; the first %YAML line decides, even when it
        // is not well formed.
        if (words.empty() || words[0] != "YAML") continue;
        return read_yaml_directive(std::span(words).subspan(1)).version;
    }
    return std::nullopt;
}

}  // namespace quillmere::scanner

/*
 * Checks a document's directive lines and expands tags through the handles they declare.
 * read_directive fills a DirectiveGroup: it marks %YAML as seen so that a second one fails, and it
 * records each %TAG handle so that a repeat fails. split_tag then reads those handles to cut a tag
 * into the prefix that replaces its handle and the rest. Other directives, and %TAG lines that are
 * too short or whose handle is not framed by "!", come back as Reserved instead of failing.
 */
#include "parse/directives.h"

#include <span>
#include <string>
#include <vector>

#include "resolver/resolver.h"
#include "scanner/unicode.h"
#include "scanner/version.h"

namespace quillmere::parse {

namespace {

Err<std::string> fail(std::string message) { return Err<std::string>{std::move(message)}; }

// The named handle of a tag ("!e!" of "!e!x"), or empty when there is none.
std::string_view named_handle(std::string_view tag) {
    // For "!e!x" the search from index 1 finds the "!" at 2 and gives "!e!"; "!x" has no second
    // "!" and gives empty.
    const std::size_t second = tag.find('!', 1);
    if (second == std::string_view::npos) return {};
    return tag.substr(0, second + 1);
}

}  // namespace

Result<DirectiveKind, std::string> read_directive(std::string_view text, DirectiveGroup& group) {
    // The name follows the "%" directly: "%  YAML 1.1" is no directive.
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return fail("a directive name must follow '%' directly");
    const std::vector<std::string_view> words = scanner::directive_words(text);
    if (words.empty()) return DirectiveKind::Reserved;
    if (words[0] == "YAML") {
        // The version is the caller's to use; here it only has to be well formed.
        if (!scanner::read_yaml_directive(std::span(words).subspan(1)).well_formed)
            return fail("invalid %YAML directive");
        if (group.seen_yaml) return fail("duplicate %YAML directive");
        group.seen_yaml = true;
        return DirectiveKind::Yaml;
    }
    if (words[0] == "TAG") {
        if (words.size() < 3) return DirectiveKind::Reserved;
        const std::string_view handle = words[1];
        // Only a handle that starts and ends with "!" is recorded; any other leaves the line
        // Reserved.
        if (handle.front() != '!' || handle.back() != '!') return DirectiveKind::Reserved;
        // emplace refuses a handle already declared in this group, which makes the repeat an
        // error.
        if (!group.handles.emplace(handle, words[2]).second)
            return fail("duplicate %TAG directive for handle '" + std::string(handle) + "'");
        return DirectiveKind::Tag;
    }
    return DirectiveKind::Reserved;
}

Result<TagParts, std::string> split_tag(std::string_view tag, const TagHandles& handles) {
    if (tag.starts_with("!<")) {
        // A verbatim standard tag is that tag: !<tag:yaml.org,2002:int> is !!int.
        const std::string_view uri = tag.substr(2, tag.size() - 3);
        return TagParts{{}, uri.starts_with(resolver::kStandardTagPrefix) ? uri : tag};
    }
    if (tag.starts_with("!!")) {
        auto it = handles.find(std::string_view("!!"));
        return TagParts{it != handles.end() ? it->second : resolver::kStandardTagPrefix, tag.substr(2)};
    }
    const std::string_view handle = named_handle(tag);
    if (!handle.empty()) {
        auto it = handles.find(handle);
        if (it == handles.end()) return fail("undefined tag handle: " + std::string(handle));
        return TagParts{it->second, tag.substr(handle.size())};
    }
    // A primary "!x" takes a declared "!" prefix with suffix "x"; with none, the tag stays whole.
    auto it = handles.find(std::string_view("!"));
    if (it == handles.end()) return TagParts{{}, tag};
    return TagParts{it->second, tag.substr(1)};
}

bool is_custom_tag(std::string_view tag) {
    return !(tag.starts_with("!!") || tag.starts_with(resolver::kStandardTagPrefix));
}

}  // namespace quillmere::parse

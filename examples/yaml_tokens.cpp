// Prints the tokens of the YAML text on standard input, one a line, with
// their 1-based line and column.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "scanner/scanner.h"

int main() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    quillmere::scanner::Scanner scanner(text);
    auto tokens = quillmere::scanner::tokenize(scanner);
    if (!tokens.ok()) {
        const auto& e = tokens.error();
        // The span's line and column count from 0, so both are shifted to print 1-based positions.
        std::printf("error: %s at line %u, column %u\n", e.message.c_str(), e.span.line + 1, e.span.column + 1);
        return 1;
    }
    for (const quillmere::Token& t : tokens.value()) {
        // Tokens are resolved to their place and text through the scanner that produced them, so
        // it must still be alive here.
        const quillmere::Span span = scanner.span_of(t);
        const std::string_view token_text = scanner.text_of(t);
        std::printf("%4u:%-3u %s", span.line + 1, span.column + 1, quillmere::token_kind_name(t.kind));
        // The length is passed with "%.*s" because a string_view need not end in a null byte.
        if (!token_text.empty()) std::printf(" \"%.*s\"", static_cast<int>(token_text.size()), token_text.data());
        std::printf("\n");
    }
    return 0;
}

/*
 * Turns scanner token lists into one-line text that scanner tests compare against expected
 * strings, and reads test data files. scan_to_text runs a full tokenize and passes the tokens,
 * with the same scanner, to describe_tokens, because token texts are read back through the scanner
 * that produced them. On failure it returns the error message and its 1-based position instead of
 * the tokens.
 */
#include "support/token_text.h"

#include <fstream>
#include <sstream>

namespace quillmere::testing {

// Quotes are escaped only on request; describe_tokens passes false, so a quote inside a token text
// stays bare, and all other bytes are copied unchanged.
std::string escape_text(std::string_view text, bool escape_quotes) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"':
                if (escape_quotes) out += '\\';
                out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

std::string describe_tokens(const TokenList& tokens, const scanner::Scanner& scanner) {
    std::string out;
    for (const Token& t : tokens) {
        // Stream markers are skipped, and the space is added only once something has been written,
        // so the result has no leading or doubled spaces.
        if (t.kind == TokenKind::StreamStart || t.kind == TokenKind::StreamEnd) continue;
        if (!out.empty()) out += ' ';
        out += token_kind_name(t.kind);
        switch (t.kind) {
            case TokenKind::MappingStart:
            case TokenKind::SequenceStart:
                // Any style other than Block prints as Flow.
                out += t.collection_style() == CollectionStyle::Block ? "(Block)" : "(Flow)";
                break;
            case TokenKind::Scalar:
                switch (t.scalar_style()) {
                    case ScalarStyle::Plain: break;
                    case ScalarStyle::SingleQuoted: out += '\''; break;
                    case ScalarStyle::DoubleQuoted: out += '"'; break;
                    case ScalarStyle::Literal: out += '|'; break;
                    case ScalarStyle::Folded: out += '>'; break;
                }
                // The style mark goes between the kind name and the parenthesized text, giving
                // Scalar'(...) for a single-quoted scalar.
                out += '(' + escape_text(scanner.text_of(t), false) + ')';
                break;
            case TokenKind::Anchor:
            case TokenKind::Alias:
            case TokenKind::Tag:
            case TokenKind::Directive:
                out += '(' + escape_text(scanner.text_of(t), false) + ')';
                break;
            default:
                break;
        }
    }
    return out;
}

std::string scan_to_text(std::string_view text) {
    scanner::Scanner s(text);
    auto result = scanner::tokenize(s);
    if (!result.ok()) {
        const ScanError& e = result.error();
        return "error: " + e.message + " @" + std::to_string(e.span.line + 1) + ":" +
               std::to_string(e.span.column + 1);
    }
    return describe_tokens(result.value(), s);
}

std::string read_file(const std::string& path) {
    // Binary mode keeps carriage returns, so CRLF test data reaches the scanner unchanged; a file
    // that cannot be opened gives nothing to copy and the result stays empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// QUILLMERE_SHARED_DIR has to be defined by the build as a string literal.
std::string shared_dir() { return QUILLMERE_SHARED_DIR; }

}  // namespace quillmere::testing

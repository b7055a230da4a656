// The engine's work on one text, for counting instructions under callgrind.
//
//     bench_instructions decode <file> [rounds]
//     bench_instructions decode corpus [rounds]
//     bench_instructions tokenize <file> [rounds]
//
// `decode` runs decode_documents as `loads_all` does (YAML 1.2 core, the
// trees made for the conversion to Python); `tokenize` only scans. `corpus`
// is every corpus file that decodes, joined into one stream as bench_decode
// joins them. The text is read first, then the call runs `rounds` times
// (default 1), so that a run of
//
//     valgrind --tool=callgrind --toggle-collect='*measured_*' \
//         bench_instructions decode <file> 3
//
// counts the instructions of three decodes and nothing else. Callgrind
// counts instructions, which the machine's load does not move. The last
// line printed is "bytes <n> rounds <r>".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "corpus_files.h"
#include "decode/decoder.h"
#include "scanner/scanner.h"

namespace {

std::string corpus_stream() {
    std::string stream;
    for (const quillmere::bench::CorpusFile& file : quillmere::bench::read_corpus()) {
        if (!quillmere::decode::decode_documents(file.text, {}).ok()) continue;
        quillmere::bench::append_to_stream(stream, file.text);
    }
    return stream;
}

[[gnu::noinline]] bool measured_decode(const std::string& text) {
    quillmere::decode::DecodeOptions options;
    options.for_python = true;
    return quillmere::decode::decode_documents(text, options).ok();
}

[[gnu::noinline]] bool measured_tokenize(const std::string& text) {
    quillmere::scanner::Scanner scanner(text);
    return quillmere::scanner::tokenize(scanner).ok();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::string_view(argv[1]) != "decode" && std::string_view(argv[1]) != "tokenize")) {
        std::fprintf(stderr, "usage: %s decode|tokenize <file>|corpus [rounds]\n", argv[0]);
        return 2;
    }
    const bool decoding = std::string_view(argv[1]) == "decode";
    std::string text;
    if (std::string_view(argv[2]) == "corpus") {
        text = corpus_stream();
    } else {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
    for (int i = 0; i < rounds; ++i) {
        if (!(decoding ? measured_decode(text) : measured_tokenize(text))) {
            std::fprintf(stderr, "%s refuses the text\n", decoding ? "decode_documents" : "tokenize");
            return 1;
        }
    }
    std::printf("bytes %zu rounds %d\n", text.size(), rounds);
    return 0;
}

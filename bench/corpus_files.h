// The shared corpus for the engine benchmarks: every *.yaml and *.yml file
// under <shared>/corpus/files, in sorted order.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::bench {

struct CorpusFile {
    std::string name;  // the path below corpus/files
    std::string text;
};

inline std::filesystem::path corpus_root() {
    return std::filesystem::path(QUILLMERE_SHARED_DIR) / "corpus" / "files";
}

// Every corpus file with its text; empty, with a message, when the corpus
// is not there.
inline std::vector<CorpusFile> read_corpus() {
    namespace fs = std::filesystem;
    const fs::path root = corpus_root();
    std::error_code ec;
    if (std::string(QUILLMERE_SHARED_DIR).empty() || !fs::is_directory(root, ec)) {
        std::fprintf(stderr, "corpus not found under '%s'\n", root.string().c_str());
        return {};
    }
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".yaml" || ext == ".yml")) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<CorpusFile> files;
    files.reserve(paths.size());
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.push_back({fs::relative(path, root).generic_string(),
                         std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    return files;
}

// What goes in front of a corpus file that follows another in one stream,
// judged by its first line that is neither blank nor a comment: nothing
// before "---", "..." before a directive, else "---".
inline std::string_view separator_before(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (line.starts_with("---") && (line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '\r'))
            return "";
        if (line[0] == '%') return "...\n";
        return "---\n";
    }
    return "";
}

// Appends one corpus file to a stream of them: a leading byte order mark
// dropped, the separator put before it, a missing final line break added.
inline void append_to_stream(std::string& stream, std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!stream.empty()) stream += separator_before(text);
    stream += text;
    if (!stream.empty() && stream.back() != '\n') stream += '\n';
}

}  // namespace quillmere::bench

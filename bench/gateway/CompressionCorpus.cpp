/*
 * Builds, on first use, the named inputs the codec benchmarks read: screen states, English prose,
 * a shell binary, a cyclic mix of these, and seeded low-entropy and random bytes. Prose and
 * machine code come from host files where present and are generated otherwise, so their content
 * can differ between machines.
 */
#include "CompressionCorpus.h"

#include "SamplePayloads.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace tandrel::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads at most limit bytes and shrinks to what was read, so a missing or short file gives an
// empty or shorter result.
Bytes readFile(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// English prose from the packages' copyright files, in a fixed order; generated text where the
// machine has none.
Bytes text(std::size_t size) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads keep a missing directory from throwing; filler then supplies all
    // the text.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/doc", error)) {
        const auto copyright = entry.path() / "copyright";
        if (std::filesystem::is_regular_file(copyright, error))
            files.push_back(copyright);
    }
    // Sorting fixes the order, so one machine yields the same prose every run.
    std::sort(files.begin(), files.end());
    Bytes result;
    for (const auto& file : files) {
        if (result.size() >= size)
            break;
        // Asking only for the remainder keeps the result within size.
        const Bytes bytes = readFile(file, size - result.size());
        result.insert(result.end(), bytes.begin(), bytes.end());
    }
    if (result.size() < size) {
        const Bytes filler = samples::repetitiveText(size - result.size());
        result.insert(result.end(), filler.begin(), filler.end());
    }
    return result;
}

Bytes machineCode(std::size_t size) {
    Bytes bytes = readFile("/usr/bin/bash", size);
    // A binary shorter than size is returned unpadded.
    return bytes.empty() ? samples::randomBytes(size, 7) : bytes;
}

Bytes fewSymbols(std::size_t size, int symbols, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>('a' + random() % static_cast<unsigned>(symbols));
    return bytes;
}

Bytes mixed(std::size_t size) {
    const Bytes parts[] = {samples::screenStateJson(512 * 1024), text(1024 * 1024), machineCode(1024 * 1024),
                           samples::randomBytes(256 * 1024, 11), fewSymbols(256 * 1024, 4, 13)};
    Bytes result;
    // The parts total about 3 MiB, so 8 MiB cycles through them about 2.7 times, the last piece
    // cut at size.
    for (std::size_t i = 0; result.size() < size; ++i) {
        const Bytes& part = parts[i % std::size(parts)];
        result.insert(result.end(), part.begin(), part.begin() + std::min(part.size(), size - result.size()));
    }
    return result;
}

} // namespace

const std::vector<CorpusEntry>& compressionCorpus() {
    // Entry order matters: the codec benchmark takes front() as state-json.
    static const std::vector<CorpusEntry> corpus = {
        {"state-json", samples::screenStateJson(94 * 1024)},
        {"state-plist", samples::screenStatePropertyList(100 * 1024)},
        {"text-1MiB", text(1024 * 1024)},
        {"binary-bash", machineCode(2 * 1024 * 1024)},
        {"mixed-8MiB", mixed(8 * 1024 * 1024)},
        {"2-symbols-1MiB", fewSymbols(1024 * 1024, 2, 3)},
        {"4-symbols-1MiB", fewSymbols(1024 * 1024, 4, 5)},
        {"random-1MiB", samples::randomBytes(1024 * 1024, 17)},
    };
    return corpus;
}

} // namespace tandrel::bench

// Runs a fuzz harness over every file of its corpus folders, so a crash once found stays found.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the harness this main is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path dir(argv[i]);
        // A missing folder fails the run, since a mistyped path would otherwise look like a pass.
        if (!std::filesystem::is_directory(dir)) {
            std::fprintf(stderr, "replay: corpus folder %s is missing\n", argv[i]);
            return 1;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The result is not looked at: a harness reports a failure by ending the process.
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    // Folders without a single file also fail, as nothing was replayed.
    return count > 0 ? 0 : 1;
}

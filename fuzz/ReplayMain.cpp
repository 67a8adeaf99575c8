// The fuzzers without libFuzzer: each named file, or every file under each named folder, is run through
// the fuzzer's input function, in name order. The test run replays the seed corpus this way, once.
// "--times N" first: the inputs are read into memory and run N times over, and the time an input takes
// on average is printed: what a fuzzer's input costs in its own build, without libFuzzer's bookkeeping
// (scripts/run-fuzz --measure). In the sanitizer build it also counts the allocations an input makes (all
// of them: the plug-in's, the fake host's and the checks'), the figure that bounds a fuzzer's rate there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DA_COUNT_ALLOCATIONS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv);

namespace
{
std::atomic<unsigned long long> g_nAllocations{0};

#ifdef DA_COUNT_ALLOCATIONS
void CountMalloc(const volatile void*, size_t)
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
}
void CountFree(const volatile void*) {}
#endif

// Whether this build counts allocations; installs the counter once.
bool CountsAllocations()
{
#ifdef DA_COUNT_ALLOCATIONS
    static const bool s_bInstalled = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
    return s_bInstalled;
#else
    return false;
#endif
}
} // namespace
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int nFirst = 1;
    long nTimes = 0;
    if (argc > 2 && std::string(argv[1]) == "--times")
    {
        nTimes = std::strtol(argv[2], nullptr, 10);
        if (nTimes < 1)
        {
            std::fprintf(stderr, "--times wants a count of at least 1\n");
            return 2;
        }
        nFirst = 3;
    }
    std::vector<std::filesystem::path> files;
    for (int i = nFirst; i < argc; ++i)
    {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        }
        else
        {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "no input files\n");
        return 1;
    }
    std::vector<std::vector<char>> inputs;
    inputs.reserve(files.size());
    size_t nBytes = 0;
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        inputs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        nBytes += inputs.back().size();
    }
    const auto run = [&inputs]
    {
        for (const std::vector<char>& bytes : inputs)
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    if (nTimes == 0)
    {
        run();
        std::printf("%zu inputs replayed\n", files.size());
        return 0;
    }
    run(); // once before the clock starts: what is made once per process is made
    const bool bCounted = CountsAllocations();
    const unsigned long long nAllocationsBefore = g_nAllocations.load();
    const auto tStart = std::chrono::steady_clock::now();
    for (long i = 0; i < nTimes; ++i)
        run();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - tStart;
    const double fPerInput =
        elapsed.count() / (static_cast<double>(nTimes) * static_cast<double>(inputs.size()));
    std::printf("%zu inputs (%zu bytes) run %ld times: %.1f us an input, %.0f inputs a second", inputs.size(),
                nBytes, nTimes, fPerInput, 1e6 / fPerInput);
    if (bCounted)
        std::printf(", %.1f allocations an input",
                    static_cast<double>(g_nAllocations.load() - nAllocationsBefore) /
                        (static_cast<double>(nTimes) * static_cast<double>(inputs.size())));
    std::printf("\n");
    return 0;
}

// Interface cache files from outside: any bytes loaded into a function object must be refused or
// accepted cleanly, and an accepted file must save and dump without reading past what it holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <wqf/WQFThrowable.h>

#include <vorlinkex/cbapifunc.h>

namespace {

// The name the seeds carry in their header; other names are refused by the first checks.
const char kFunction[] = "Z_FUZZ";

char g_szScratch[] = "/tmp/vxfuzz-cache-XXXXXX";

void RemoveScratch()
{
    for (const char* file : {"Z_FUZZ.bpc", "Z_FUZZ_OUT.bpc", "dump.txt"})
        std::remove((std::string(g_szScratch) + "/" + file).c_str());
    rmdir(g_szScratch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Without an open trace the cache file lies in the working directory: use a scratch one.
    if (mkdtemp(g_szScratch) == nullptr || chdir(g_szScratch) != 0) {
        std::perror("fuzz_cache_file: scratch directory");
        std::abort();
    }
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* fp = std::fopen("Z_FUZZ.bpc", "wb");
    if (fp == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, fp) != size)
        std::abort();
    std::fclose(fp);

    WQFSmartPointer<CBapiFunction> f(
        new CBapiFunction(1, kFunction, nullptr, 0, nullptr, 0, nullptr, static_cast<FunctionType>(0)));
    if (f->LoadParamData(nullptr, 0) == 1) {
        f->SaveParamData("Z_FUZZ_OUT", 0);
        try {
            f->FunctionDump("dump.txt");
        } catch (const WQFAssertError&) {
            // An interface without scalars, complexes or fields cannot be dumped.
        }
    }
    return 0;
}

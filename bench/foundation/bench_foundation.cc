// Costs of the foundation's hot paths, each beside a plain baseline:
// the re-entrant lock against std::mutex, text construction and charset
// conversion against memcpy of the same bytes.
#include <wqf/I18NString.h>
#include <wqf/WQFThread.h>

#include "../figure.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each timed body adds its result here. A volatile read and write can't be dropped, so the work
// behind the added value has to be done. The sum may wrap, since only the act of storing matters.
volatile size_t g_sink;  // keeps results alive against the optimiser

// Nanoseconds per call of fn, the best of five rounds of `calls` calls.
template <class Fn>
double nanosPerCall(long calls, Fn fn) {
    // Larger than any real timing, so the first round replaces it.
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) fn();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        // An interruption or a cold cache can only lengthen a round, so the smallest mean is the
        // closest to the undisturbed cost. The loop's own overhead stays in it.
        if (took.count() / calls < best) best = took.count() / calls;
    }
    return best;
}

// Takes the baseline last, while PrintFigureLine wants it third. Both figures must already be in
// the given unit. With precision 1, a baseline of 0.05 is raised to three digits and prints as
// 0.050, while the value keeps one digit.
void report(const char* figure, double value, const char* unit, double baseline) {
    vxbench::PrintFigureLine(figure, value, baseline, unit, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Any argument ends the run before measuring: help goes to stdout with exit code 0, anything
    // else to stderr with 2.
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fprintf(help ? stdout : stderr,
                     "usage: bench_foundation\n"
                     "Measures the uncontended re-entrant lock and text conversions of libwqf\n"
                     "and prints one line per figure: \"figure: value unit; baseline: value unit; ratio: r\".\n");
        if (!help) std::fprintf(stderr, "bench_foundation: unknown argument \"%s\"\n", argv[1]);
        return help ? 0 : 2;
    }

    WQFThreadCriticalSection section(0);
    std::mutex plain;
    // The guard is built and destroyed in each call, so one call is one enter and one leave.
    // Nothing else takes the lock. The update of g_sink costs the same in the mutex loop below,
    // which pulls the ratio slightly towards 1.
    const double lockNs = nanosPerCall(2000000, [&] {
        WQFThreadGuard guard(section);
        g_sink = g_sink + 1;
    });
    const double mutexNs = nanosPerCall(2000000, [&] {
        std::lock_guard<std::mutex> guard(plain);
        g_sink = g_sink + 1;
    });
    report("critical section enter+leave", lockNs, "ns", mutexNs);

    // A 4 KiB message text, mostly ASCII with some Latin letters.
    std::string text;
    while (text.size() < 4096) text += "Tabelle f\xC3\xBCr Gro\xC3\x9Fkunden nicht gefunden; ";
    // The sentence is 41 bytes, so the loop stops at 4,100. Cutting to 4,094 leaves 99 whole
    // sentences and 35 bytes, which end inside "gefunden". Another sentence would move the cut,
    // possibly into the middle of a two-byte letter.
    text.resize(4096 - 2);  // ends on a character boundary
    std::vector<char> copy(text.size());
    const double memcpyNs = nanosPerCall(20000, [&] {
        std::memcpy(copy.data(), text.data(), text.size());
        // The index depends on g_sink, so the compiler can't know which byte is read and has to
        // keep the whole copy. The cast keeps bytes above 0x7F from being added as negative
        // numbers.
        g_sink = g_sink + static_cast<unsigned char>(copy[g_sink % copy.size()]);
    });

    const double defaultNs = nanosPerCall(20000, [&] {
        // Constructed inside the timed body, so the figure covers building the string and
        // destroying it.
        const I18NString s(text.c_str(), nullptr, static_cast<long>(text.size()));
        g_sink = g_sink + s.byteLength();
    });
    report("default conversion of 4 KiB into I18NString", defaultNs / 1000.0, "us", memcpyNs / 1000.0);

    // Built once outside the timings, so the figures that use it leave out the cost of setting up
    // a converter.
    const I18NConverter latin1("windows-1252");
    const I18NString message(text.c_str(), nullptr, static_cast<long>(text.size()));
    // The input of the reverse conversion is the library's own output for the same message.
    const std::string bytes = message.toBytes(latin1);
    const double toCharsetNs = nanosPerCall(20000, [&] { g_sink = g_sink + message.toBytes(latin1).size(); });
    report("4 KiB I18NString to windows-1252 bytes", toCharsetNs / 1000.0, "us", memcpyNs / 1000.0);

    const double fromCharsetNs = nanosPerCall(
        20000, [&] { g_sink = g_sink + latin1.toUnicode(bytes.data(), static_cast<long>(bytes.size())).byteLength(); });
    report("4 KiB windows-1252 bytes to I18NString", fromCharsetNs / 1000.0, "us", memcpyNs / 1000.0);

    // The same sizes in plain ASCII, the common case of texts of a partner system; in nanoseconds.
    std::string ascii;
    while (ascii.size() < 4096) ascii += "Table for key accounts not found; ";
    ascii.resize(4096);
    const double asciiMemcpyNs = nanosPerCall(20000, [&] {
        // The length is that of the buffer, 4,094 bytes, so the copy stays inside it although
        // ascii holds 4,096.
        std::memcpy(copy.data(), ascii.data(), copy.size());
        g_sink = g_sink + static_cast<unsigned char>(copy[g_sink % copy.size()]);
    });
    report("default conversion of 4 KiB of ASCII into I18NString",
           nanosPerCall(20000,
                        [&] {
                            const I18NString s(ascii.c_str(), nullptr, static_cast<long>(ascii.size()));
                            g_sink = g_sink + s.byteLength();
                        }),
           "ns", asciiMemcpyNs);
    const I18NString asciiMessage(ascii.c_str(), nullptr, static_cast<long>(ascii.size()));
    report("4 KiB ASCII I18NString to windows-1252 bytes",
           nanosPerCall(20000, [&] { g_sink = g_sink + asciiMessage.toBytes(latin1).size(); }), "ns", asciiMemcpyNs);
    // ASCII bytes are the same in windows-1252, so the text serves directly as charset input.
    report("4 KiB ASCII windows-1252 bytes to I18NString",
           nanosPerCall(
               20000,
               [&] { g_sink = g_sink + latin1.toUnicode(ascii.data(), static_cast<long>(ascii.size())).byteLength(); }),
           "ns", asciiMemcpyNs);
    report("4 KiB ASCII windows-1252 bytes to I18NString by charset name",
           nanosPerCall(20000,
                        [&] {
                            // The charset is given by name in every call, so unlike the figure
                            // before, this one includes whatever the library does to get from the
                            // name to a conversion.
                            g_sink =
                                g_sink +
                                I18NString(ascii.data(), "windows-1252", static_cast<long>(ascii.size())).byteLength();
                        }),
           "ns", asciiMemcpyNs);
    return 0;
}

/*
 * Measures how far resident memory peaks above a starting point, from /proc/self/status: the
 * constructor trims freed heap, resets the kernel's peak and records VmRSS, and Megabytes compares
 * VmHWM with that baseline.
 */
#include "bench/support/resident_memory.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnwick::bench {

namespace {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long StatusKilobytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kilobytes = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon check keeps a name from matching a longer field that begins with it; a missing
        // field or file reads as 0.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kilobytes = std::strtol(line + length + 1, nullptr, 10);
    }
    std::fclose(status);
    return kilobytes;
}

}  // namespace

PeakGrowth::PeakGrowth() {
    ::malloc_trim(0);
    // Starts the peak afresh from the current resident size.
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    residentBefore_ = StatusKilobytes("VmRSS");
}

double PeakGrowth::Megabytes() const {
    // A rise of 1000 kB reads as 1.024 MB.
    return static_cast<double>(StatusKilobytes("VmHWM") - residentBefore_) * 1024.0 / 1e6;
}

}  // namespace tarnwick::bench

#pragma once

namespace tarnwick::bench {

// How far the process's resident memory rose above where it stood when this was made:
// the peak the work in between needed. Memory freed earlier is handed back to the
// system first, so it cannot hide the work's own.
class PeakGrowth {
public:
    PeakGrowth();
    // The rise of the peak so far, in megabytes (10^6 bytes).
    double Megabytes() const;

private:
    long residentBefore_ = 0;  // kilobytes
};

}  // namespace tarnwick::bench

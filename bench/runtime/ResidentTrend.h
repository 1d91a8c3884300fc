#pragma once
// Resident memory of a process sampled once per minute of a show, and how it moved: the first,
// largest and last figures and the least-squares slope, over the whole run and over its second
// half (after warm-up), in megabytes per show minute.
#include <string>
#include <vector>

namespace tandrel {

// Resident memory of a process in megabytes (0 when it is gone); by default this one.
double residentMegabytes(long pid = 0);

class ResidentTrend {
public:
    void add(double megabytes) { samples_.push_back(megabytes); }
    const std::vector<double>& samples() const { return samples_; }
    // Megabytes per sample interval over the samples from `first` on; 0 with fewer than two.
    double slope(std::size_t first = 0) const;
    // The summary line, headed by `what`.
    void print(const std::string& what) const;

private:
    std::vector<double> samples_;
};

} // namespace tandrel

/*
 * Reads a process's resident memory from /proc and fits a least-squares line through the samples
 * given to ResidentTrend, whose summary reports the first, peak and last figures and the slopes
 * over all samples and over the later half.
 */
#include "ResidentTrend.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace tandrel {

// VmRSS is given in kB, hence the division by 1024; an unreadable file or a missing line gives 0.
double residentMegabytes(long pid) {
    std::ifstream status(pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

double ResidentTrend::slope(std::size_t first) const {
    // Fewer than two samples would leave the variance zero. With samples 100, 102, 104, the means
    // are 1 and 102, the covariance 4 and the variance 2, so the slope is 2.
    if (first + 2 > samples_.size())
        return 0;
    const double count = double(samples_.size() - first);
    double meanX = 0, meanY = 0;
    for (std::size_t index = first; index < samples_.size(); ++index) {
        meanX += double(index) / count;
        meanY += samples_[index] / count;
    }
    double covariance = 0, variance = 0;
    for (std::size_t index = first; index < samples_.size(); ++index) {
        covariance += (double(index) - meanX) * (samples_[index] - meanY);
        variance += (double(index) - meanX) * (double(index) - meanX);
    }
    return covariance / variance;
}

void ResidentTrend::print(const std::string& what) const {
    if (samples_.empty())
        return;
    // With 7 samples, the second half starts at index 3 and covers four samples.
    std::printf("%s: start %.1f MB, peak %.1f MB, end %.1f MB, slope %+.2f MB/min (second half %+.2f "
                "MB/min)\n",
                what.c_str(), samples_.front(), *std::max_element(samples_.begin(), samples_.end()),
                samples_.back(), slope(), slope(samples_.size() / 2));
    std::fflush(stdout);
}

} // namespace tandrel

#pragma once

#include <algorithm>
#include <vector>

// Mean, median and largest of a benchmark's samples.
struct Stats {
    double mean;
    double median;
    double max;
};

inline Stats statsOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    return {sum / static_cast<double>(samples.size()), samples[samples.size() / 2], samples.back()};
}

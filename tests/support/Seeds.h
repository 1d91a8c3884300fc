#pragma once

// The seeds a seeded test runs. TANDREL_TEST_SEEDS, when set, replaces every seeded test's own list
// so that a person or CI can sweep seeds without editing a test: "7", "3,11,40", "1-300" or a mix
// ("1-20,57"). The seeds run are printed with the test's name, so that any failure can be run again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tandrel {

// Reads a seed list as TANDREL_TEST_SEEDS spells it; false when `text` is not one.
inline bool parseSeeds(const std::string& text, std::vector<std::uint32_t>& seeds) {
    std::vector<std::uint32_t> parsed;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty())
            continue;
        const auto dash = item.find('-');
        try {
            std::size_t used = 0;
            const unsigned long first = std::stoul(item.substr(0, dash), &used);
            if (used != item.substr(0, dash).size())
                return false;
            unsigned long last = first;
            if (dash != std::string::npos) {
                last = std::stoul(item.substr(dash + 1), &used);
                if (used != item.size() - dash - 1)
                    return false;
            }
            if (last < first || first > UINT32_MAX || last > UINT32_MAX || last - first > 1'000'000)
                return false;
            for (unsigned long seed = first; seed <= last; ++seed)
                parsed.push_back(std::uint32_t(seed));
        } catch (const std::exception&) {
            return false;
        }
    }
    if (parsed.empty())
        return false;
    seeds = std::move(parsed);
    return true;
}

// `fallback` unless TANDREL_TEST_SEEDS names others; a malformed variable fails the test.
inline std::vector<std::uint32_t> testSeeds(std::vector<std::uint32_t> fallback) {
    std::vector<std::uint32_t> seeds = std::move(fallback);
    if (const char* named = std::getenv("TANDREL_TEST_SEEDS"); named && *named) {
        if (!parseSeeds(named, seeds))
            ADD_FAILURE() << "TANDREL_TEST_SEEDS=\"" << named
                          << "\" is not a list of seeds such as 7, 3,11,40 or 1-300";
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream line;
    line << "seeds of " << (test ? std::string(test->test_suite_name()) + "." + test->name() : "this run")
         << ":";
    for (std::size_t i = 0; i < seeds.size() && i < 40; ++i)
        line << ' ' << seeds[i];
    if (seeds.size() > 40)
        line << " … " << seeds.back() << " (" << seeds.size() << " seeds)";
    std::cout << line.str() << std::endl;
    return seeds;
}

// The seeds first..last unless TANDREL_TEST_SEEDS names others.
inline std::vector<std::uint32_t> testSeeds(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> range;
    for (std::uint32_t seed = first; seed <= last; ++seed)
        range.push_back(seed);
    return testSeeds(std::move(range));
}

} // namespace tandrel

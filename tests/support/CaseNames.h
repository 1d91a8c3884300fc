#pragma once
// Readable names for the cases of parameterised tests, so that test lists and CTest show what a
// case is instead of "/0" or the bytes of its parameter:
//     INSTANTIATE_TEST_SUITE_P(Clips, ClipTest, ::testing::ValuesIn(clips), NameByField<&Clip::file>{});
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tandrel {

// `text` as a case name: every character a test name cannot hold (anything but ASCII letters,
// digits and '_') becomes '_'.
inline std::string caseName(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (!(('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9')))
            c = '_';
    return name;
}

// Names each case by one text field of its parameter.
template <auto field> struct NameByField {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.*field);
    }
};

} // namespace tandrel

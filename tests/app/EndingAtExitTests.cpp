// What a program ends when exit() ends it mid-run: the endings that live then run at exit, the
// latest first, each told the status, before any static is destroyed, also one made after them; one
// let go before runs not, and neither does any when exit() is called on another thread.
#include "app/EndingAtExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace tandrel {
namespace {

// A static with a destructor, as the ones endings use.
struct Noted {
    std::string text = "whole";
    ~Noted() { text = "destroyed"; }
};

Noted& noted() {
    static Noted made;
    return made;
}

void say(const char* who, int status) {
    std::fprintf(stderr, "%s %d %s\n", who, status, noted().text.c_str());
}

TEST(EndingAtExitDeathTest, EndingsRunAtExitLatestFirstWhileEveryStaticIsWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                const EndingAtExit letGo([](int status) { say("let go", status); });
            }
            const EndingAtExit first([](int status) { say("first", status); });
            const EndingAtExit second([](int status) { say("second", status); });
            // Made after the endings, as a library makes its statics on first use.
            noted();
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "^second 7 whole\nfirst 7 whole\n$");
}

TEST(EndingAtExitDeathTest, AnExitOnAnotherThreadRunsNone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const EndingAtExit ending([](int status) { say("ending", status); });
            std::thread([] { std::exit(3); }).join();
        },
        ::testing::ExitedWithCode(3), "^$");
}

} // namespace
} // namespace tandrel

// The limit of open descriptors a program starts with is raised toward the hard limit, so that the
// media server's connections are not bounded by a desktop session's soft limit of 1,024.
#include "app/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

namespace tandrel {
namespace {

TEST(DescriptorLimit, RisesTowardTheHardLimitAndNeverFalls) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const rlim_t hard = original.rlim_max;
    const rlim_t reachable = std::min<rlim_t>(hard, mostDescriptors);
    ASSERT_GT(reachable, 1024u) << "the hard limit leaves nothing to raise";
    struct Case {
        rlim_t soft;
        rlim_t expected;
    };
    for (const Case& tried : {Case{1024, reachable}, Case{reachable, reachable}, Case{hard, hard}}) {
        rlimit started{tried.soft, hard};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &started), 0);
        raiseDescriptorLimit();
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        EXPECT_EQ(now.rlim_cur, tried.expected) << "starting at " << tried.soft;
        EXPECT_EQ(now.rlim_max, hard);
    }
    ::setrlimit(RLIMIT_NOFILE, &original);
}

} // namespace
} // namespace tandrel

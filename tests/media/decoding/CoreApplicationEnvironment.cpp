// Every process of these tests has its application object before any case runs, as the programs do:
// without one, the image plugins that decode threads load stay with those threads, and tearing them
// down at exit corrupted the heap now and then.
#include "support/CoreTestApplication.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { coreTestApplication(); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
} // namespace tandrel

// A body as it arrives, without a socket: the budget holds the whole pages its bytes fill, and a copy
// handed to a handler keeps the bytes (and their budget) after the engine lets go.
#include "media/http/HTTPRequestBody.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tandrel {
namespace {

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

TEST(HTTPRequestBodyTest, TheBudgetHoldsTheFilledPagesUntilTheLastCopyGoes) {
    auto budget = std::make_shared<HTTPBodyBudget>(16 * page);
    HTTPRequestBody body(budget);
    ASSERT_EQ(body.append("a", 3 * page), HTTPRequestBody::Append::taken);
    EXPECT_EQ(budget->available(), 15 * page);
    ASSERT_EQ(body.append(std::string(page, 'b'), 3 * page), HTTPRequestBody::Append::taken);
    EXPECT_EQ(body.held(), 2 * page);
    EXPECT_EQ(body.append(std::string(2 * page, 'c'), 3 * page), HTTPRequestBody::Append::tooLarge);
    EXPECT_EQ(body.size(), page + 1);

    HTTPBody kept = body.contents();
    body.release();
    EXPECT_EQ(kept.view(), "a" + std::string(page, 'b'));
    EXPECT_EQ(budget->available(), 14 * page);
    kept = {};
    EXPECT_EQ(budget->available(), budget->capacity());
}

TEST(HTTPRequestBodyTest, ABodyTheBudgetHasNoRoomForTakesNothingAndSaysWhatItLacks) {
    auto budget = std::make_shared<HTTPBodyBudget>(2 * page);
    HTTPRequestBody body(budget);
    ASSERT_EQ(body.append(std::string(page, 'a'), 8 * page), HTTPRequestBody::Append::taken);
    EXPECT_EQ(body.append(std::string(2 * page, 'b'), 8 * page), HTTPRequestBody::Append::overBudget);
    EXPECT_EQ(body.shortfall(), page);
    EXPECT_EQ(body.size(), page);
    // Counting room that others are giving back, it fits.
    EXPECT_EQ(body.append(std::string(2 * page, 'b'), 8 * page, page), HTTPRequestBody::Append::taken);
    EXPECT_EQ(body.contents().view(), std::string(page, 'a') + std::string(2 * page, 'b'));
}

} // namespace
} // namespace tandrel

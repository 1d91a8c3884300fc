// Notifications: name and sender filtering, registration order, observers that change the
// observer list during a delivery, and scoped observers that end with their last copy.

#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

struct Sender {
    int value = 0;
};

class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    std::vector<std::string> heard;

    std::vector<ObserverToken> tokens; // registrations that last as long as the centre

    NotificationBlock record(std::string label) {
        return [this, label](const Notification&) { heard.push_back(label); };
    }
    void observe(std::string name, ObjectIdentity object, NotificationBlock block) {
        tokens.push_back(center.addObserver(std::move(name), object, std::move(block)));
    }
};

// Each post reaches only observers whose name matches and whose sender is the posted one or
// nullptr, in the order they were added. Posting &a reaches "a-only" and "any" but not "other" (a
// different name) or "b-only" (a different sender).
TEST_F(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    Sender a, b;
    observe("changed", &a, record("a-only"));
    observe("changed", nullptr, record("any"));
    observe("other", nullptr, record("other"));
    observe("changed", &b, record("b-only"));

    center.post("changed", &a);
    EXPECT_EQ(heard, (std::vector<std::string>{"a-only", "any"}));
    heard.clear();
    center.post("changed", &b);
    EXPECT_EQ(heard, (std::vector<std::string>{"any", "b-only"}));
    heard.clear();
    // A post with no sender reaches only the observers registered with nullptr, so "a-only" and
    // "b-only" stay silent.
    center.post("changed");
    EXPECT_EQ(heard, (std::vector<std::string>{"any"}));
}

TEST_F(NotificationCenterTest, PassesNameAndSender) {
    Sender a;
    Notification seen;
    std::string name;
    observe("changed", nullptr, [&](const Notification& n) {
        name = n.name;
        seen = n;
    });
    center.post("changed", &a);
    EXPECT_EQ(name, "changed");
    EXPECT_EQ(seen.object, ObjectIdentity(&a));
}

TEST_F(NotificationCenterTest, ObserversMayChangeTheListDuringDelivery) {
    // Both tokens are captured by reference so that the block can remove its own registration and
    // a later one; `self` is assigned after the block is built.
    ObserverToken self, later;
    self = center.addObserver("changed", nullptr, [&](const Notification&) {
        heard.push_back("self");
        NotificationCenter::removeObserver(self);
        NotificationCenter::removeObserver(later);
        observe("changed", nullptr, record("added"));
    });
    later = center.addObserver("changed", nullptr, record("later"));
    observe("changed", nullptr, record("last"));

    // Traced: "self" runs, removes itself and "later", and adds "added". "later" was registered
    // before the post but is skipped, "last" still runs, and "added" joined during this delivery
    // so it waits for the next post.
    center.post("changed");
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "last"}));
    heard.clear();
    center.post("changed");
    EXPECT_EQ(heard, (std::vector<std::string>{"last", "added"}));
}

// `removeObserver` is static and takes only the token, so it must cope with a token already
// removed and with a token whose centre has been destroyed.
TEST_F(NotificationCenterTest, RemovingTwiceOrAfterTheCentreIsGoneIsHarmless) {
    ObserverToken token = center.addObserver("changed", nullptr, record("x"));
    NotificationCenter::removeObserver(token);
    NotificationCenter::removeObserver(token);
    center.post("changed");
    EXPECT_TRUE(heard.empty());

    ObserverToken orphan;
    {
        NotificationCenter shortLived;
        orphan = shortLived.addObserver("changed", nullptr, record("y"));
    }
    // The centre that issued `orphan` is gone by now; the test passes as long as this call
    // returns.
    NotificationCenter::removeObserver(orphan);
}

// A sender reached through a second base has a different address than the object itself.
struct Named {
    virtual ~Named() = default;
    int tag = 0;
};
struct Layered {
    virtual ~Layered() = default;
    int depth = 0;
};
struct Both : Named, Layered {};

// Casting to `Layered*` moves the pointer to the second base, and the ASSERT proves it. The
// observer registered with `&object` still hears the post, so the centre is expected to compare
// senders by their complete object.
TEST_F(NotificationCenterTest, SenderIdentityIsTheCompleteObject) {
    Both object;
    const Layered* asLayered = &object;
    ASSERT_NE(static_cast<const void*>(asLayered), static_cast<const void*>(&object));
    observe("changed", &object, record("heard"));
    center.post("changed", asLayered);
    EXPECT_EQ(heard, (std::vector<std::string>{"heard"}));
}

// `field` and `copy` share the "first" registration. Reassigning `field` drops only its own share,
// so "first" lives on through `copy`. Resetting `copy` ends "first", and resetting `field` ends
// "second".
TEST_F(NotificationCenterTest, ScopedObserverEndsWithItsLastCopy) {
    Sender a;
    ScopedObserver field("changed", &a, record("first"), center);
    ScopedObserver copy = field;
    field = ScopedObserver("changed", &a, record("second"), center);
    center.post("changed", &a);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

    heard.clear();
    copy = ScopedObserver();
    center.post("changed", &a);
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));

    heard.clear();
    field = ScopedObserver();
    center.post("changed", &a);
    EXPECT_TRUE(heard.empty());
}

// A ScopedObserver built without a centre registers with `defaultCenter()`. It ends with its
// scope, so the second post is not counted. The name is unique so that no other observers on the
// shared centre interfere.
TEST(DefaultNotificationCenter, ScopedObserverUsesIt) {
    int calls = 0;
    {
        ScopedObserver observer("defaultCentreTest", nullptr, [&](const Notification&) { ++calls; });
        NotificationCenter::defaultCenter().post("defaultCentreTest");
    }
    NotificationCenter::defaultCenter().post("defaultCentreTest");
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace tandrel

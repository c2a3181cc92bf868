/*
 * Checks Subscription, the handle that Event::Listen returns and that ends its callback when it is
 * destroyed, cancelled or replaced. Callbacks append what they receive to a list, often multiplied
 * by ten to tell two listeners apart, and SubscriberCount shows what the event still holds. The
 * later tests cover lifetimes that cross: a handle outliving its event, a callback ending itself,
 * and events that are moved or copied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/core/event.h"

namespace arena {
namespace {

TEST(Subscription, EndsWhenItGoes) {
    Event<int> event;
    std::vector<int> seen;
    {
        const Subscription subscription = event.Listen([&](int v) { seen.push_back(v); });
        EXPECT_TRUE(subscription.Active());
        EXPECT_EQ(event.SubscriberCount(), 1u);
        event.Invoke(1);
    }
    EXPECT_EQ(event.SubscriberCount(), 0u);
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1}));
}

TEST(Subscription, CancelEndsItOnceAndLeavesTheOthers) {
    Event<int> event;
    std::vector<int> seen;
    Subscription first = event.Listen([&](int v) { seen.push_back(v); });
    const Subscription second = event.Listen([&](int v) { seen.push_back(v * 10); });
    first.Cancel();
    EXPECT_FALSE(first.Active());
    // A second Cancel does nothing; in particular it must not take the other listener off.
    first.Cancel();
    event.Invoke(3);
    EXPECT_EQ(seen, (std::vector<int>{30}));
    EXPECT_EQ(event.SubscriberCount(), 1u);
}

TEST(Subscription, MoveAssignEndsTheOneItReplacesAndKeepsTheMovedOne) {
    Event<int> event;
    std::vector<int> seen;
    Subscription kept = event.Listen([&](int v) { seen.push_back(v); });
    Subscription moved = event.Listen([&](int v) { seen.push_back(v * 10); });
    // Ends the listener that kept held and takes over the one that multiplies by ten, so invoking
    // with 1 yields 10 alone.
    kept = std::move(moved);
    EXPECT_FALSE(moved.Active());  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
    EXPECT_TRUE(kept.Active());
    event.Invoke(1);
    EXPECT_EQ(seen, (std::vector<int>{10})) << "the replaced subscription ended";
    Subscription constructed(std::move(kept));
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{10, 20})) << "moving a handle does not end its subscription";
    // Assigning an empty handle ends the subscription just as destroying it would.
    constructed = Subscription();
    event.Invoke(3);
    EXPECT_EQ(seen, (std::vector<int>{10, 20}));
    EXPECT_EQ(event.SubscriberCount(), 0u);
}

TEST(Subscription, OutlivingItsEventIsSafe) {
    Subscription subscription;
    {
        auto event = std::make_unique<Event<>>();
        subscription = event->Listen([] {});
        EXPECT_EQ(event->SubscriberCount(), 1u);
    }
    // Active tells whether the handle was cancelled or emptied, not whether its event still
    // exists.
    EXPECT_TRUE(subscription.Active());
    subscription.Cancel();
    EXPECT_FALSE(subscription.Active());
    {
        Event<> event;
        auto outliving = std::make_unique<Subscription>(event.Listen([] {}));
        event = Event<>();
        outliving.reset();  // its event's list has been replaced: nothing to remove, nothing to break
        EXPECT_EQ(event.SubscriberCount(), 0u);
    }
}

TEST(Subscription, ASubscriberMayEndItsOwnSubscriptionWhileCalled) {
    Event<> event;
    int calls = 0;
    // Declared before Listen is called, so that the callback can capture the handle it will be
    // stored in.
    Subscription subscription;
    subscription = event.Listen([&] {
        ++calls;
        // Removes the callback while it is running, so Invoke has to cope with its list changing
        // during the call.
        subscription.Cancel();
    });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(calls, 1);
}

TEST(Subscription, FollowsAMovedEventButNotACopy) {
    Event<int> original;
    std::vector<int> seen;
    Subscription subscription = original.Listen([&](int v) { seen.push_back(v); });
    // The copy receives the callback too, but the handle stays tied to the original's list, which
    // the move below hands on.
    Event<int> copy = original;
    Event<int> moved = std::move(original);
    EXPECT_EQ(original.SubscriberCount(), 0u);  // NOLINT(bugprone-use-after-move): left empty on purpose
    moved.Invoke(1);
    copy.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    // Ends the callback in the moved event, so 3 is not recorded, while the copy still delivers 4.
    subscription.Cancel();
    moved.Invoke(3);
    EXPECT_EQ(moved.SubscriberCount(), 0u) << "the subscription went with the moved event";
    copy.Invoke(4);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4})) << "a copy keeps its own subscribers";
}

}  // namespace
}  // namespace arena

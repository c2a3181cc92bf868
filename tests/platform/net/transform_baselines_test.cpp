#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/net_protocol.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"
#include "platform/net/transform_baselines.h"

namespace arena {
namespace {

using net_protocol::TransformDelta;
using net_protocol::TransformEntry;

// One direction of a link: the sender's and the receiver's baselines, batches encoded and
// decoded as they travel, the receiver's acknowledgements carried back in its own batches.
struct Link {
    TransformBaselines sender;
    TransformBaselines receiver;
    // What the receiver made of the object, and how each sent entry was coded.
    std::optional<TransformEntry> held;
    std::vector<TransformDelta> sent;
    std::size_t unresolved = 0;

    // One tick of the sender with state (its batch's time is the state's); lose drops the batch,
    // loseAck the answer.
    void Tick(const TransformEntry& state, bool lose = false, bool loseAck = false) {
        std::uint16_t offset = 0;
        const TransformBaselines::SentState* baseline = sender.Baseline(state.networkObjectId, offset);
        if (baseline == nullptr || !net_protocol::SameState(baseline->state, state)) {
            net_protocol::TransformBatch batch;
            batch.header.sendTimeMs = state.timeMs;
            sender.FillSequence(batch.header);
            const TransformBaselines::Shared shared = sender.SharedBaseline();
            batch.header.baselineOffset = shared.offset;
            batch.header.sharedTimeMs = shared.timeMs;
            batch.sharedIds.assign(shared.ids.begin(), shared.ids.end());
            const TransformEntry* reference = baseline ? &baseline->state : nullptr;
            batch.entries.push_back(net_protocol::MakeDelta(state, reference, offset));
            // The sender keeps what the receiver rebuilds, the motion it predicts from included.
            TransformEntry rebuilt;
            ASSERT_TRUE(net_protocol::ApplyDelta(batch.entries.back(), reference, rebuilt));
            sender.RecordSent(rebuilt, 0.0);
            sender.CommitBatch({state.networkObjectId}, state.timeMs);
            sent.push_back(batch.entries.back());
            if (!lose) Receive(net_protocol::ToBytes(batch));
        }
        // The acknowledgement travels as the receiver's own batch header does.
        net_protocol::TransformBatchHeader ack;
        receiver.FillAck(ack);
        if (loseAck) return;
        const std::vector<std::uint8_t> ackBytes = net_protocol::ToBytes(ack);
        PayloadReader ackReader(std::span<const std::uint8_t>(ackBytes).subspan(1));
        net_protocol::TransformBatch answer;
        ASSERT_TRUE(net_protocol::Decode(ackReader, answer));
        ASSERT_TRUE(sender.ResolveHeader(answer.header));
        EXPECT_EQ(answer.header.ack, ack.ack);
        sender.OnAck(answer.header.ack, answer.header.ackBits);
    }
    void Receive(const std::vector<std::uint8_t>& bytes) {
        PayloadReader reader(std::span<const std::uint8_t>(bytes).subspan(1));
        net_protocol::TransformBatch batch;
        ASSERT_TRUE(net_protocol::Decode(reader, batch));
        ASSERT_TRUE(receiver.ResolveHeader(batch.header));
        std::optional<net_protocol::SharedBatch> shared;
        if (batch.header.baselineOffset != 0) {
            shared = receiver.ReceivedBatch(static_cast<std::uint16_t>(batch.header.sequence - batch.header.baselineOffset));
            ASSERT_TRUE(shared.has_value());
        }
        ASSERT_TRUE(net_protocol::Resolve(batch, shared ? &*shared : nullptr));
        std::vector<NetworkObjectId> ids;
        for (const TransformDelta& delta : batch.entries) ids.push_back(delta.networkObjectId);
        ASSERT_TRUE(receiver.NoteReceived(batch.header.sequence, batch.header.sendTimeMs, ids));
        for (const TransformDelta& delta : batch.entries) {
            const TransformEntry* baseline = nullptr;
            if ((delta.flags & TransformDelta::kHasBaseline) != 0) {
                baseline = receiver.Received(delta.networkObjectId,
                                             static_cast<std::uint16_t>(batch.header.sequence - delta.baselineOffset));
                if (baseline == nullptr) {
                    ++unresolved;
                    continue;
                }
            }
            TransformEntry state;
            ASSERT_TRUE(net_protocol::ApplyDelta(delta, baseline, state));
            receiver.RecordReceived(batch.header.sequence, state);
            held = state;
        }
    }
};

TransformEntry At(float x, std::uint8_t jump = 0) {
    TransformEntry state;
    state.networkObjectId = 7;
    EXPECT_TRUE(net_protocol::QuantizePosition(glm::vec3(x, 1.0f, -2.0f), state.position));
    state.rotation = net_protocol::QuantizeRotation(glm::angleAxis(x, glm::vec3(0.0f, 1.0f, 0.0f)));
    state.jump = jump;
    return state;
}

bool Keyframe(const TransformDelta& delta) { return (delta.flags & TransformDelta::kHasBaseline) == 0; }

TEST(TransformBaselinesTest, EntriesAreChangesAgainstWhatTheReceiverAcknowledged) {
    const struct {
        const char* what;
        std::function<void(Link&)> run;
        std::function<void(const Link&)> check;
    } cases[] = {
        {"without an acknowledgement every entry is a keyframe",
         [](Link& link) {
             for (int tick = 0; tick < 5; ++tick) link.Tick(At(0.1f * tick), false, true);
         },
         [](const Link& link) {
             ASSERT_EQ(link.sent.size(), 5u);
             for (const TransformDelta& delta : link.sent) EXPECT_TRUE(Keyframe(delta));
         }},
        {"once acknowledged a small move is a step",
         [](Link& link) {
             link.Tick(At(0.0f));
             link.Tick(At(0.1f));
         },
         [](const Link& link) {
             ASSERT_EQ(link.sent.size(), 2u);
             EXPECT_TRUE(Keyframe(link.sent[0]));
             EXPECT_EQ(link.sent[1].flags & TransformDelta::kPositionMask, TransformDelta::kPositionStep);
             EXPECT_EQ(link.sent[1].flags & TransformDelta::kRotationMask, TransformDelta::kRotationTurn);
         }},
        {"at rest after an acknowledgement nothing goes, for ever",
         [](Link& link) {
             for (int tick = 0; tick < 500; ++tick) link.Tick(At(1.0f));
         },
         [](const Link& link) { EXPECT_EQ(link.sent.size(), 1u); }},
        {"the batch after the acknowledged one lost, the receiver still converges",
         [](Link& link) {
             link.Tick(At(0.0f));
             link.Tick(At(0.5f), true);
             for (int tick = 0; tick < 3; ++tick) link.Tick(At(0.5f));
         },
         [](const Link& link) {
             ASSERT_TRUE(link.held.has_value());
             EXPECT_TRUE(net_protocol::SameState(*link.held, At(0.5f)));
             // Resent against the acknowledged state until acknowledged itself, then no more.
             EXPECT_EQ(link.sent.size(), 3u);
         }},
        {"under heavy loss, acknowledgements lost too, it converges and goes quiet",
         [](Link& link) {
             for (int tick = 0; tick < 60; ++tick) link.Tick(At(0.05f * std::min(tick, 40)), tick % 3 != 0, tick % 2 == 0);
             for (int tick = 0; tick < 20; ++tick) link.Tick(At(2.0f));
             link.sent.push_back({});  // marks where it should have gone quiet
             for (int tick = 0; tick < 20; ++tick) link.Tick(At(2.0f));
         },
         [](const Link& link) {
             ASSERT_TRUE(link.held.has_value());
             EXPECT_TRUE(net_protocol::SameState(*link.held, At(2.0f)));
             EXPECT_EQ(link.unresolved, 0u);
             EXPECT_EQ(link.sent.back().networkObjectId, kNoNetworkObject) << "sent at rest";
         }},
        {"a jump whose first entries are lost still arrives as a jump",
         [](Link& link) {
             link.Tick(At(0.0f));
             link.Tick(At(0.1f));
             link.Tick(At(30.0f, 1), true);
             link.Tick(At(30.1f, 1), true);
             link.Tick(At(30.2f, 1));
         },
         [](const Link& link) {
             ASSERT_TRUE(link.held.has_value());
             EXPECT_NE(link.held->flags & TransformEntry::kTeleport, 0);
             EXPECT_EQ(link.held->jump, 1u);
             // Its acknowledgement ends the jump flag.
             EXPECT_EQ(link.sent.size(), 5u);
         }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        Link link;
        item.run(link);
        item.check(link);
    }
}

// A walk and a turn at a steady pace, states at the ticks of a 50 Hz simulation sent at 20 Hz
// (40 and 60 ms apart in turn), every batch acknowledged at once or every other one: once the
// receiver holds two states, what goes on at the same pace is what they predict.
TEST(TransformBaselinesTest, SteadyMotionCostsNoBytesForWhatGoesOnAtItsPace) {
    const struct {
        const char* what;
        glm::vec3 velocity;   // units a second
        float turnRate;       // radians a second about the vertical
        int positionBytes;    // the most a later entry spends on its position
        int rotationBytes;    // and on its rotation: a turn's rounding may cost a nudge or a turn
    } cases[] = {
        {"a walk of whole grid steps each simulated step", glm::vec3(3.125f, 0.0f, -1.5625f), 0.0f, 0, 0},
        {"a walk at any pace, its rounding nudged", glm::vec3(2.7f, 0.0f, 1.3f), 0.0f, 1, 0},
        {"a turn on the spot", glm::vec3(0.0f), 0.25f, 0, 2},
        {"a walk turning", glm::vec3(0.0f, 0.0f, 3.125f), -0.3f, 0, 2},
        {"a fall", glm::vec3(0.0f, -6.25f, 0.0f), 0.0f, 0, 0},
    };
    for (const auto& item : cases) {
        for (const int ackEvery : {1, 2}) {
            SCOPED_TRACE(std::string(item.what) + (ackEvery == 1 ? ", acknowledged at once" : ", every other"));
            Link link;
            std::uint32_t timeMs = 1000;
            for (int tick = 0; tick < 100; ++tick) {
                timeMs += tick % 2 == 0 ? 40 : 60;
                const float seconds = (timeMs - 1000) / 1000.0f;
                TransformEntry state;
                state.networkObjectId = 7;
                state.timeMs = timeMs;
                ASSERT_TRUE(net_protocol::QuantizePosition(glm::vec3(-5.0f, 2.0f, 1.0f) + item.velocity * seconds,
                                                           state.position));
                state.rotation = net_protocol::QuantizeRotation(
                    glm::angleAxis(0.2f + item.turnRate * seconds, glm::vec3(0.0f, 1.0f, 0.0f)));
                // As the sender does: a rotation a step from the predicted one goes as that one.
                std::uint16_t offset = 0;
                if (const TransformBaselines::SentState* baseline = link.sender.Baseline(7, offset)) {
                    std::int16_t position[3];
                    std::uint32_t rotation = 0;
                    net_protocol::Predict(baseline->state, timeMs, position, rotation);
                    if (net_protocol::NeighbouringRotations(state.rotation, rotation)) state.rotation = rotation;
                }
                link.Tick(state, false, tick % ackEvery != 0);
                ASSERT_TRUE(link.held.has_value());
                EXPECT_EQ(link.held->rotation, state.rotation);
                EXPECT_TRUE(std::equal(state.position, state.position + 3, link.held->position));
            }
            ASSERT_EQ(link.sent.size(), 100u);
            for (std::size_t i = 4; i < link.sent.size(); ++i) {
                SCOPED_TRACE("entry " + std::to_string(i));
                const TransformDelta& delta = link.sent[i];
                const int positionBytes[4] = {0, 1, 3, 6};
                EXPECT_LE(positionBytes[delta.flags & TransformDelta::kPositionMask], item.positionBytes);
                const int rotation = delta.flags & TransformDelta::kRotationMask;
                const int rotationBytes[4] = {0, 1, 4, 2};
                EXPECT_LE(rotationBytes[rotation >> 2], item.rotationBytes);
            }
        }
    }
}

TEST(TransformBaselinesTest, AcknowledgementsInAnyOrderLeaveTheNewestAcknowledgedAsBaseline) {
    // Four batches in flight at once, each with a new state; then their acknowledgements come,
    // each naming one batch (the older ones' bits lost), in the order given.
    const struct {
        const char* what;
        std::vector<int> acked;  // which of the four batches, 0 first
        int baseline;            // the batch whose state is the baseline after them, -1 for none
    } cases[] = {
        {"oldest first", {0, 1, 2, 3}, 3},
        {"newest first, older ones ignored", {3, 0, 2}, 3},
        {"an older one after a newer", {1, 0}, 1},
        {"a middle one then the newest", {2, 3}, 3},
        {"none", {}, -1},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        Link link;
        std::vector<std::uint16_t> sequences;
        for (int batch = 0; batch < 4; ++batch) {
            sequences.push_back(link.sender.NextSequence());
            link.Tick(At(0.5f * batch), false, true);
        }
        for (const int batch : item.acked) link.sender.OnAck(sequences[batch], 0);
        std::uint16_t offset = 0;
        const TransformBaselines::SentState* baseline = link.sender.Baseline(7, offset);
        if (item.baseline < 0) {
            EXPECT_EQ(baseline, nullptr);
            continue;
        }
        ASSERT_NE(baseline, nullptr);
        EXPECT_TRUE(net_protocol::SameState(baseline->state, At(0.5f * item.baseline)));
        EXPECT_EQ(static_cast<std::uint16_t>(link.sender.NextSequence() - offset), sequences[item.baseline]);
        // The next state, coded against that baseline, comes out whole at the receiver.
        link.Tick(At(3.0f));
        ASSERT_TRUE(link.held.has_value());
        EXPECT_FALSE(Keyframe(link.sent.back()));
        EXPECT_TRUE(net_protocol::SameState(*link.held, At(3.0f)));
    }
}

TEST(TransformBaselinesTest, WhatThePeerShowsIsTheStateSentLastUntilItIsKnownLost) {
    // A state of the object goes in the first batch; the cases go on from there.
    const struct {
        const char* what;
        std::function<void(TransformBaselines&, std::uint16_t first)> after;
        std::optional<float> shown;  // the state shown, by its x; none when it is not known
    } cases[] = {
        {"in flight", [](TransformBaselines&, std::uint16_t) {}, 1.0f},
        {"acknowledged", [](TransformBaselines& link, std::uint16_t first) { link.OnAck(first, 0); }, 1.0f},
        {"a later batch acknowledged without it",
         [](TransformBaselines& link, std::uint16_t first) {
             link.CommitBatch({8}, 0);
             link.OnAck(static_cast<std::uint16_t>(first + 1), 0);
         },
         std::nullopt},
        {"a newer state in flight over an acknowledged one",
         [](TransformBaselines& link, std::uint16_t first) {
             link.OnAck(first, 0);
             link.RecordSent(At(2.0f), 0.0);
             link.CommitBatch({7}, 0);
         },
         2.0f},
        {"unacknowledged for too long",
         [](TransformBaselines& link, std::uint16_t) {
             for (int batch = 0; batch < TransformBaselines::kPendingBatches; ++batch) link.CommitBatch({8}, 0);
         },
         std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TransformBaselines link;
        EXPECT_EQ(link.Shown(7), nullptr);
        const std::uint16_t first = link.NextSequence();
        link.RecordSent(At(1.0f), 0.0);
        link.CommitBatch({7}, 0);
        item.after(link, first);
        const TransformBaselines::SentState* shown = link.Shown(7);
        if (!item.shown) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(net_protocol::SameState(shown->state, At(*item.shown)));
    }
}

TEST(TransformBaselinesTest, AReceiverThatNeverAcknowledgesCostsABoundedHistory) {
    Link link;
    for (int tick = 0; tick < 1000; ++tick) link.Tick(At(0.01f * tick), false, true);
    std::uint16_t offset = 0;
    EXPECT_EQ(link.sender.Baseline(7, offset), nullptr);
    // The receiver holds what came last, not the whole run.
    const auto newest = static_cast<std::uint16_t>(link.sender.NextSequence() - 1);
    EXPECT_NE(link.receiver.Received(7, newest), nullptr);
    EXPECT_EQ(link.receiver.Received(7, static_cast<std::uint16_t>(newest - TransformBaselines::kHistory)), nullptr);
    // An acknowledgement of a batch long gone, or never sent, makes nothing a baseline.
    link.sender.OnAck(3, 0xFFFF);
    link.sender.OnAck(static_cast<std::uint16_t>(newest + 100), 0xFFFF);
    EXPECT_EQ(link.sender.Baseline(7, offset), nullptr);
}

// Objects come and go while batches are in flight: what is forgotten starts over with a keyframe,
// and an object sent after it never takes up its states.
TEST(TransformBaselinesTest, AForgottenObjectStartsOverAndLeavesNothingToTheObjectsAfterIt) {
    TransformBaselines sender;
    auto send = [&](std::vector<NetworkObjectId> ids, float x) {
        for (const NetworkObjectId id : ids) {
            TransformEntry state = At(x);
            state.networkObjectId = id;
            sender.RecordSent(state, 0.0);
        }
        const std::uint16_t sequence = sender.NextSequence();
        sender.CommitBatch(std::move(ids), 0);
        return sequence;
    };
    const std::uint16_t first = send({3, 5, 9}, 1.0f);
    sender.Forget(5);
    sender.ForgetSent(9);
    const std::uint16_t second = send({2, 6}, 2.0f);
    sender.OnAck(second, 0xFFFF);
    ASSERT_EQ(static_cast<std::uint16_t>(second - first), 1);
    const struct {
        NetworkObjectId id;
        std::optional<float> baseline;  // where its baseline stands, none: a keyframe is due
    } objects[] = {{2, 2.0f}, {3, 1.0f}, {5, std::nullopt}, {6, 2.0f}, {9, std::nullopt}, {4, std::nullopt}};
    for (const auto& object : objects) {
        SCOPED_TRACE(object.id);
        std::uint16_t offset = 0;
        const TransformBaselines::SentState* baseline = sender.Baseline(object.id, offset);
        ASSERT_EQ(baseline != nullptr, object.baseline.has_value());
        if (baseline == nullptr) continue;
        TransformEntry expected = At(*object.baseline);
        expected.networkObjectId = object.id;
        EXPECT_TRUE(net_protocol::SameState(baseline->state, expected));
        EXPECT_EQ(baseline->state.networkObjectId, object.id);
    }
    // Sent again, a forgotten object's history holds only its new states.
    const std::uint16_t third = send({5}, 3.0f);
    sender.OnAck(third, 0);
    std::uint16_t offset = 0;
    const TransformBaselines::SentState* baseline = sender.Baseline(5, offset);
    ASSERT_NE(baseline, nullptr);
    EXPECT_TRUE(net_protocol::SameState(baseline->state, [] { TransformEntry s = At(3.0f); s.networkObjectId = 5; return s; }()));
    EXPECT_EQ(offset, 1);
}

TEST(TransformBaselinesTest, StatesOfObjectsNotSpawnedAreKeptOnlyWhileTheyCanBeABaseline) {
    TransformBaselines receiver;
    for (std::uint16_t sequence = 1; sequence <= 100; ++sequence) {
        ASSERT_TRUE(receiver.NoteReceived(sequence, 0));
        for (NetworkObjectId id = 1; id <= 3; ++id) {
            TransformEntry state = At(0.0f);
            state.networkObjectId = sequence == 1 || id != 2 ? id : 1000 + sequence;
            receiver.RecordReceived(sequence, state);
        }
        receiver.PruneReceived([](NetworkObjectId id) { return id != 2 && id < 1000; });
    }
    EXPECT_NE(receiver.Received(1, 100), nullptr);
    EXPECT_EQ(receiver.Received(2, 1), nullptr) << "unspawned and old";
    EXPECT_NE(receiver.Received(1099, 99), nullptr) << "unspawned but recent";
    EXPECT_EQ(receiver.Received(1050, 50), nullptr);
    // Duplicates and batches too old to acknowledge are refused.
    EXPECT_FALSE(receiver.NoteReceived(100, 0));
    EXPECT_FALSE(receiver.NoteReceived(70, 0));
}

}  // namespace
}  // namespace arena

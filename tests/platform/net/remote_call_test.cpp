/*
 * Runs a host or dedicated server and two clients in one process, sends remote calls between them,
 * and checks what the probe components recorded and which lines each peer logged. A call to
 * another peer needs frames to travel, so tests send, step the peers, and then look at the
 * results. Some tests use the ordinary send functions, while others encode messages by hand and
 * push raw bytes into the transport, which reaches the receiver's checks without passing the
 * sender's. The last group needs no session: it registers handlers on one engine's call table and
 * invokes them directly. Calls that a test defines itself are registered on all peers before
 * connecting.
 */
#include <gtest/gtest.h>

#include "net_test_harness.h"
#include "platform/net/net_protocol.h"

namespace arena {
namespace {

using net_testing::kFireServerRpc;
using net_testing::kPingServerRpc;
using net_testing::kShowClientRpc;
using net_testing::kTextClientRpc;
using net_testing::NetPeer;
using net_testing::Probe;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

// The same text is expected from whichever peer refuses the call: the sender when it checks before
// sending, the host when a raw message reaches it from a client that is not the owner.
constexpr const char* kOwnershipLine = "Only the owner can invoke a ServerRpc that requires ownership!";

// The peers exist but are not started until Connect, so a test can still register its own calls on
// their engines first.
class RemoteCallTest : public ::testing::Test {
protected:
    // The wait counts characters on both clients: a host plays too and makes it three, a dedicated
    // server leaves two. It has to finish before Character is used, because that helper follows
    // its pointers unchecked. A failed assertion in here returns from this function, not from the
    // calling test.
    void Connect(bool dedicated) {
        StartHostWith(host, {&first, &second}, dedicated);
        const std::size_t characters = dedicated ? 2 : 3;
        ASSERT_TRUE(StepUntil({&host, &first, &second}, [&] {
            return first.runtime->SpawnedObjects().size() == characters &&
                   second.runtime->SpawnedObjects().size() == characters;
        }));
    }
    // Steps a fixed number of frames instead of waiting for a condition, since several tests check
    // that nothing arrived, and no condition can signal that.
    void Pump(int frames = 5) { StepAll({&host, &first, &second}, frames); }

    // Picks one peer's copy of one client's character: Character(second, 1) is client 2's copy of
    // the character that client 1 owns. That peer must have spawned it already.
    Probe& Character(NetPeer& peer, ClientId owner) {
        return *peer.runtime->GetPlayerObject(owner)->Object().GetComponent<Probe>();
    }

    // Client ids follow the order in Connect: a playing host is 0, first is 1 and second is 2.
    NetPeer host;
    NetPeer first;
    NetPeer second;
};

TEST_F(RemoteCallTest, ServerCallsRunOnTheServerForTheOwnerOnly) {
    Connect(false);
    // The integer is spelt as std::int32_t because the argument types are compared with the
    // registered ones; a float in its place is refused before sending.
    Character(first, 1).SendServerRpc(kFireServerRpc, glm::vec3(1, 2, 3), glm::vec3(0, 90, 0), std::int32_t{2});
    // Client 2 does not own client 1's character: nothing goes out, the line is written here.
    Character(second, 1).SendServerRpc(kFireServerRpc, glm::vec3(9, 9, 9), glm::vec3(0, 0, 0), std::int32_t{1});
    Pump();
    // The handler records the position's x, the rotation's y and the integer, so (1, 2, 3), (0,
    // 90, 0) and 2 end up as "1.000000 90.000000 2". Comparing the whole list also shows that
    // client 2's attempt left no entry.
    EXPECT_EQ(Character(host, 1).calls, (std::vector<std::string>{"fire 1 1.000000 90.000000 2"}));
    EXPECT_EQ(second.CountLines(kOwnershipLine), 1u);
    EXPECT_EQ(host.CountLines(kOwnershipLine), 0u);
    // The work runs where it is handled, on the server's copy only.
    EXPECT_TRUE(Character(first, 1).calls.empty());

    // Without the ownership requirement anyone may call.
    Character(second, 1).SendServerRpc(kPingServerRpc, std::int32_t{5});
    Pump();
    // The 2 is the caller's id, not the owner's: client 2 made this call on client 1's character.
    EXPECT_EQ(Character(host, 1).calls.back(), "ping 2 5");
}

TEST_F(RemoteCallTest, HostCallingItselfRunsLocallyThroughTheSamePath) {
    Connect(false);
    Probe& own = Character(host, 0);
    own.SendServerRpc(kFireServerRpc, glm::vec3(4, 0, 0), glm::vec3(0, 45, 0), std::int32_t{1});
    // There is no Pump before this check: the host's server call to itself has already run when
    // SendServerRpc returns.
    EXPECT_EQ(own.calls, (std::vector<std::string>{"fire 0 4.000000 45.000000 1"}));
    // The host does not own client 1's character either.
    Character(host, 1).SendServerRpc(kFireServerRpc, glm::vec3(4, 0, 0), glm::vec3(0, 45, 0), std::int32_t{1});
    EXPECT_EQ(host.CountLines(kOwnershipLine), 1u);
    EXPECT_TRUE(Character(host, 1).calls.empty());

    own.SendClientRpc(kShowClientRpc, glm::vec3(7, 0, 0));
    // The host's own copy runs the client call at once as well. The Pump that follows is for the
    // two remote copies.
    EXPECT_EQ(own.calls.back(), "show 7.000000");
    Pump();
    EXPECT_EQ(Character(first, 0).calls, (std::vector<std::string>{"show 7.000000"}));
    EXPECT_EQ(Character(second, 0).calls, (std::vector<std::string>{"show 7.000000"}));
}

// All the targeted calls go out on client 2's character, so a result that differs from case to
// case comes from the target list and not from who owns the object.
TEST_F(RemoteCallTest, ClientCallsGoToTheTargetListOnly) {
    Connect(false);
    // The third list holds a duplicate and an id that nobody has: client 1 gets one call rather
    // than two, and 7 is passed over. The empty list means nobody, not everybody.
    const struct {
        std::vector<ClientId> targets;
        bool host;
        bool first;
        bool second;
    } cases[] = {
        {{2}, false, false, true},
        {{0, 1}, true, true, false},
        {{1, 1, 7}, false, true, false},
        {{}, false, false, false},
    };
    for (const auto& testCase : cases) {
        // The cases share one session, so the lists are emptied on all three peers to make the
        // counts below belong to this case alone.
        for (NetPeer* peer : {&host, &first, &second}) Character(*peer, 2).calls.clear();
        ClientRpcParams params;
        params.targetClientIds = testCase.targets;
        Character(host, 2).SendClientRpcTo(kShowClientRpc, params, glm::vec3(1, 0, 0));
        Pump();
        EXPECT_EQ(Character(host, 2).calls.size(), testCase.host ? 1u : 0u);
        EXPECT_EQ(Character(first, 2).calls.size(), testCase.first ? 1u : 0u);
        EXPECT_EQ(Character(second, 2).calls.size(), testCase.second ? 1u : 0u);
    }
    // A client never sends a client call.
    Character(first, 1).SendClientRpc(kShowClientRpc, glm::vec3(3, 0, 0));
    Pump();
    // The loop above used client 2's character, so client 1's lists can be expected empty here
    // without clearing them.
    for (NetPeer* peer : {&host, &first, &second}) EXPECT_TRUE(Character(*peer, 1).calls.empty());
}

// An optional without a value is recorded as "text none", so its absence survives the trip. The
// other text has characters outside ASCII and a run of spaces, which must arrive unchanged.
// Comparing the whole list also checks that two calls sent in one frame keep their order.
TEST_F(RemoteCallTest, TextArrivesWithAndWithoutPresence) {
    Connect(false);
    Character(host, 1).SendClientRpc(kTextClientRpc, std::optional<std::string>("玩家 1      总得分 5"));
    Character(host, 1).SendClientRpc(kTextClientRpc, std::optional<std::string>());
    Pump();
    EXPECT_EQ(Character(second, 1).calls, (std::vector<std::string>{"text 玩家 1      总得分 5", "text none"}));
}

// A dedicated server is not a client, so its client call reaches both clients but leaves its own
// copy alone, unlike on a host. The ping has no ownership requirement, as an earlier test shows by
// letting client 2 call it, so ownership is not what keeps it from running here.
TEST_F(RemoteCallTest, DedicatedServerRunsNoClientCallsAndItsServerCallsDoNothing) {
    Connect(true);
    Probe& character = Character(host, 1);
    character.SendClientRpc(kShowClientRpc, glm::vec3(2, 0, 0));
    character.SendServerRpc(kPingServerRpc, std::int32_t{1});
    Pump();
    EXPECT_TRUE(character.calls.empty());
    EXPECT_EQ(Character(first, 1).calls, (std::vector<std::string>{"show 2.000000"}));
    EXPECT_EQ(Character(second, 1).calls, (std::vector<std::string>{"show 2.000000"}));
}

// All four refusals happen on the sender, which is why the lines are looked for in the log of the
// peer that made the call. Server and client calls are also kept apart: a call registered as one
// kind counts as not registered when sent as the other.
TEST_F(RemoteCallTest, UnregisteredCallsAndWrongParameterTypesAreNotSentAndSayWhy) {
    Connect(false);
    // The float 2.0f takes four bytes just like the std::int32_t it replaces, so a check of the
    // payload's length could not catch it; the types themselves have to be compared.
    Character(first, 1).SendServerRpc(kFireServerRpc, glm::vec3(1, 2, 3), glm::vec3(0, 90, 0), 2.0f);
    Character(first, 1).SendServerRpc(kShowClientRpc, glm::vec3(1, 0, 0));
    Character(host, 1).SendClientRpc(kShowClientRpc, 2.0f);
    Character(host, 1).SendClientRpc(kPingServerRpc, std::int32_t{1});
    Pump();
    for (NetPeer* peer : {&host, &first, &second}) EXPECT_TRUE(Character(*peer, 1).calls.empty());
    const std::string wrongTypes = " was sent with other parameter types than it was registered with";
    // These lines carry the bare number. For a call registered with a name, the line has the name
    // in brackets after the number, as the test for named calls expects.
    EXPECT_EQ(first.CountLines("Server call " + std::to_string(kFireServerRpc) + wrongTypes), 1u);
    EXPECT_EQ(first.CountLines("Server call " + std::to_string(kShowClientRpc) + " is not registered"), 1u);
    EXPECT_EQ(host.CountLines("Client call " + std::to_string(kShowClientRpc) + wrongTypes), 1u);
    EXPECT_EQ(host.CountLines("Client call " + std::to_string(kPingServerRpc) + " is not registered"), 1u);
}

// Builds the bytes of a remote call from whatever it is given, checking neither the id, the object
// nor the payload, so tests can produce messages that the send functions would refuse. It spells
// the call with its message id even if that call has a code.
std::vector<std::uint8_t> Call(std::uint32_t messageId, NetworkObjectId object, std::vector<std::uint8_t> payload) {
    PayloadWriter writer;
    net_protocol::Encode(writer, net_protocol::RemoteCall{messageId, object, payload});
    return writer.Take();
}

TEST_F(RemoteCallTest, LogLinesNameCallsRegisteredWithTheirName) {
    constexpr RemoteCallId kNamed{90003, "NamedServerRpc"};
    // Registered on all three engines because each has its own table: the sender compares argument
    // types with its own entry, and the receiver finds the handler in its own.
    for (NetPeer* peer : {&host, &first, &second}) {
        peer->engine->PerEngine<RemoteCallTable>().RegisterServerRpc<Probe, std::int32_t>(
            kNamed, false, [](Probe& self, std::int32_t value) { self.calls.push_back("named " + std::to_string(value)); });
    }
    Connect(false);
    Character(first, 1).SendServerRpc(kNamed, std::int32_t{4});
    Character(first, 1).SendServerRpc(kNamed, 4.0f);
    Pump();
    EXPECT_EQ(Character(host, 1).calls, (std::vector<std::string>{"named 4"}));
    EXPECT_EQ(first.CountLines("Server call 90003 (NamedServerRpc) was sent with other parameter types than it was "
                               "registered with"),
              1u);
    // A client's call with a payload of the wrong shape is dropped with the name too.
    net_testing::SendRaw(first.transport->ServerPeer(),
                         Call(kNamed, host.runtime->GetPlayerObject(1)->NetworkObjectId(), {1, 2}));
    Pump();
    // The two bytes {1, 2} are too few for one std::int32_t. This line appears on the host, since
    // raw bytes never pass the sender's type check.
    EXPECT_EQ(host.CountLinesContaining("the payload of message id 90003 (NamedServerRpc) does not match"), 1u);
}

// A call registered with a code has two spellings on the wire, the short one with the code and the
// general one with the message id, and both must end in the same handler. The server call is sent
// once in each spelling; the client call goes to both clients in the short one.
TEST_F(RemoteCallTest, ACallWithACodeTravelsAsItsCodeAndArrivesEitherWay) {
    constexpr RemoteCallId kCoded{90004, "CodedServerRpc", 100};
    constexpr RemoteCallId kCodedClient{90005, "CodedClientRpc", 101};
    for (NetPeer* peer : {&host, &first, &second}) {
        RemoteCallTable& table = peer->engine->PerEngine<RemoteCallTable>();
        table.RegisterServerRpc<Probe, std::int32_t>(kCoded, true, [](Probe& self, std::int32_t value) {
            self.calls.push_back("coded " + std::to_string(value));
        });
        table.RegisterClientRpc<Probe, std::int32_t>(kCodedClient, [](Probe& self, std::int32_t value) {
            self.calls.push_back("coded client " + std::to_string(value));
        });
    }
    Connect(true);
    const NetworkObjectId own = host.runtime->GetPlayerObject(1)->NetworkObjectId();
    Character(first, 1).SendServerRpc(kCoded, std::int32_t{4});
    Pump();
    // The same call spelt with its id, as a peer without the code would send it.
    PayloadWriter value;
    // This writer serves twice: its bytes are the payload of the raw call, and its size is later
    // the size of the value in a coded call, as both carry one std::int32_t.
    value.Write(std::int32_t{5});
    net_testing::SendRaw(first.transport->ServerPeer(), Call(kCoded, own, value.Bytes()));
    Pump();
    EXPECT_EQ(Character(host, 1).calls, (std::vector<std::string>{"coded 4", "coded 5"}));

    Character(host, 1).SendClientRpc(kCodedClient, std::int32_t{6});
    Pump();
    EXPECT_EQ(Character(first, 1).calls, (std::vector<std::string>{"coded client 6"}));
    EXPECT_EQ(Character(second, 1).calls, (std::vector<std::string>{"coded client 6"}));
    // The code in the kind byte, the object's id and the value: no message id.
    PayloadWriter objectId;
    objectId.WriteVarUInt(own);
    // One kind byte, the object id as a variable-length integer and four bytes of value: with an
    // id that fits in one byte that is 1 + 1 + 4 = 6 bytes. The client's line then reads 6 B, and
    // the server's reads 12 B for its two recipients.
    const std::size_t callBytes = 1 + objectId.Size() + value.Size();
    // The count is 1 although client 1 caused two calls to run: the raw one went straight to the
    // transport, past the runtime that keeps these figures.
    EXPECT_EQ(first.runtime->Traffic().CallBreakdown(),
              "90004 (CodedServerRpc) 1 / " + std::to_string(callBytes) + " B");
    EXPECT_EQ(host.runtime->Traffic().CallBreakdown(),
              "90005 (CodedClientRpc) 2 / " + std::to_string(2 * callBytes) + " B");
}

// The bytes come over client 1's real connection but skip the checks a client makes before
// sending, so it is the host's own validation that is tested. The cases share one session, so a
// case that closed the connection would make the later ones fail too.
TEST_F(RemoteCallTest, BadInputFromAClientIsDroppedWithOneLineAndChangesNothing) {
    Connect(false);
    const NetworkObjectId own = host.runtime->GetPlayerObject(1)->NetworkObjectId();
    const NetworkObjectId other = host.runtime->GetPlayerObject(2)->NetworkObjectId();
    PayloadWriter fire;
    fire.Write(glm::vec3(1, 2, 3));
    fire.Write(glm::vec3(0, 90, 0));
    fire.Write(std::int32_t{2});
    // The same fire payload is used whole, one byte short and one byte long. The short one breaks
    // off inside the integer and the long one has a byte left after the last parameter; both must
    // be refused, so a payload has to fit its parameters exactly.
    std::vector<std::uint8_t> shortFire = fire.Bytes();
    shortFire.pop_back();
    std::vector<std::uint8_t> longFire = fire.Bytes();
    longFire.push_back(0);
    // The record is properly encoded, so it is refused for coming from a client and not for its
    // form. The count of three spawned objects at the end shows that object 500 was not created.
    PayloadWriter spawn;
    net_protocol::SpawnRecord forged;
    forged.networkObjectId = 500;
    net_protocol::Encode(spawn, forged);

    // A first byte with the top bit set carries a call code in its low seven bits: 0x85 is code 5,
    // and 0x80 | 120 is code 120. Code 0 is not a valid code, so 0x80 is reported as an unknown
    // kind. The object id is cast to a single byte in these cases, which needs an id small enough
    // to be encoded in one.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint8_t channel;
        // A part of the expected line, which is why it is searched for inside the lines and not
        // compared with a whole one.
        const char* line;
    } cases[] = {
        {"short payload", Call(kFireServerRpc, own, shortFire), 0, "does not match its parameters"},
        {"long payload", Call(kFireServerRpc, own, longFire), 0, "does not match its parameters"},
        {"unknown message id", Call(123456, own, {}), 0, "unknown message id 123456"},
        {"unknown object", Call(kPingServerRpc, 999, {1, 0, 0, 0}), 0, "unknown object 999"},
        {"client call from a client", Call(kShowClientRpc, own, fire.Bytes()), 0, "is a client call"},
        {"not the owner", Call(kFireServerRpc, other, fire.Bytes()), 0, kOwnershipLine},
        {"server-only message", spawn.Bytes(), 0, "clients may not send it"},
        {"unknown kind", {100, 1, 2}, 0, "unknown kind"},
        {"truncated call", {8, 1, 2}, 0, "malformed"},
        {"coded call without its object", {0x85}, 0, "malformed"},
        {"coded call of code 0", {0x80, static_cast<std::uint8_t>(own)}, 0, "unknown kind"},
        {"unknown call code", {0x80 | 120, static_cast<std::uint8_t>(own)}, 0, "unknown call code 120"},
        {"call on the transform channel", Call(kPingServerRpc, own, {1, 0, 0, 0}), 1, "wrong channel"},
    };
    // Each case a second after the last, so the rate limit of drop lines holds none back.
    double logClock = 0.0;
    // The log takes its time from this variable, so adding an interval lets the rate limit pass
    // without any real waiting.
    host.engine->GetLog().SetTimeSource([&] { return logClock; });
    for (const auto& testCase : cases) {
        logClock += Log::kLimitedIntervalSeconds;
        const std::size_t errorsBefore = host.ErrorCount();
        net_testing::SendRaw(first.transport->ServerPeer(), testCase.bytes, testCase.channel);
        Pump(3);
        EXPECT_EQ(host.ErrorCount(), errorsBefore + 1) << testCase.name;
        EXPECT_EQ(host.CountLinesContaining(testCase.line), 1u) << testCase.name;
        // Several cases expect the same text, for example "malformed", so without this the count
        // of one would fail from the second such case on.
        host.log->Clear();
    }
    EXPECT_TRUE(Character(host, 1).calls.empty());
    EXPECT_TRUE(Character(host, 2).calls.empty());
    EXPECT_EQ(host.runtime->SpawnedObjects().size(), 3u);
    // The session is still good.
    Character(first, 1).SendServerRpc(kPingServerRpc, std::int32_t{8});
    Pump();
    EXPECT_EQ(Character(host, 1).calls, (std::vector<std::string>{"ping 1 8"}));
}

// A client can send a call before it has heard that the object is gone, so the host counts such a
// call without logging an error. An id that was never assigned has no such excuse and is still
// reported.
TEST_F(RemoteCallTest, ACallForAnObjectDespawnedOnTheWayIsDroppedQuietly) {
    Connect(false);
    const NetworkObjectId gone = host.runtime->GetPlayerObject(2)->NetworkObjectId();
    second.runtime->Shutdown();
    // The second client is no longer stepped after its shutdown; the host removes its character in
    // the host's own frames. Waiting for that makes sure the call below arrives after the despawn.
    ASSERT_TRUE(StepUntil({&host, &first}, [&] { return host.runtime->FindSpawned(gone) == nullptr; }));
    const std::size_t errorsBefore = host.ErrorCount();
    // Sent raw because client 1 may have lost its own copy by now, which would leave no probe to
    // make the call on.
    net_testing::SendRaw(first.transport->ServerPeer(), Call(kPingServerRpc, gone, {1, 0, 0, 0}));
    StepAll({&host, &first}, 3);
    EXPECT_EQ(host.ErrorCount(), errorsBefore);
    EXPECT_EQ(host.runtime->GetStats().callsForDespawnedObjects, 1u);
    // The two counters are separate: a call that comes too late raises the one above and must
    // leave this one alone.
    EXPECT_EQ(host.runtime->GetStats().droppedMessages, 0u);
    // An id the server never handed out is still bad input.
    net_testing::SendRaw(first.transport->ServerPeer(), Call(kPingServerRpc, gone + 1000, {1, 0, 0, 0}));
    StepAll({&host, &first}, 3);
    EXPECT_EQ(host.CountLinesContaining("unknown object " + std::to_string(gone + 1000)), 1u);
}

// The mirror image of the test for bad client input: raw messages go from the host's connections
// to both clients, and each client must report them in its own log and carry on.
TEST_F(RemoteCallTest, BadInputFromTheServerSideIsDroppedByClients) {
    Connect(false);
    const NetworkObjectId character = host.runtime->GetPlayerObject(1)->NetworkObjectId();
    // Builds an update for a value of client 1's character, addressed by component and index.
    // Neither number is checked here, so the cases can name a component or a value that does not
    // exist.
    auto value = [&](std::uint16_t component, std::uint16_t index, std::vector<std::uint8_t> bytes) {
        PayloadWriter writer;
        net_protocol::Encode(writer, net_protocol::ValueUpdate{character, component, index, bytes});
        return writer.Take();
    };
    PayloadWriter despawn;
    net_protocol::Encode(despawn, net_protocol::Despawn{777, true});
    // This record and the one copied from it fail at different points: 900 has a template code
    // that nobody registered, while 901 names a real template and gets as far as the check of its
    // components' state.
    net_protocol::SpawnRecord uncoded;
    uncoded.networkObjectId = 900;
    uncoded.templateCode = 120;
    uncoded.statelessComponents = true;
    // A cube's probe carries its health, which a record of stateless components leaves out.
    net_protocol::SpawnRecord stateless = uncoded;
    stateless.networkObjectId = 901;
    // The code is looked up in client 1's templates but the record is sent to both clients, so
    // this relies on both giving the template the same code.
    stateless.templateCode = first.Templates().CodeOf(Template::IdOf(net_testing::kCubeTemplate));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"spawn of an unknown template code", net_protocol::ToBytes(uncoded), "unknown template code 120"},
        {"stateless spawn of components with state", net_protocol::ToBytes(stateless),
         "the state of object 901 does not match its components"},
        {"value too short", value(0, 0, {1, 0, 0}), "does not match its type"},
        {"value too long", value(0, 0, {1, 0, 0, 0, 0}), "does not match its type"},
        {"no such value", value(0, 9, {1, 0, 0, 0}), "no such value"},
        {"no such component", value(4, 0, {1, 0, 0, 0}), "no such component"},
        {"unknown despawn", despawn.Bytes(), "unknown object 777"},
        {"server call to a client", Call(kPingServerRpc, character, {1, 0, 0, 0}), "is a server call"},
        {"unknown call code", {0x80 | 121, static_cast<std::uint8_t>(character)}, "unknown call code 121"},
        {"coded call cut off", {0x80 | 121}, "malformed"},
    };
    // These are the host's ends of the two connections. Sending on them directly leaves the host's
    // runtime out of it, so the forged messages do not alter the host's own objects.
    const std::vector<ENetPeer*> peers = net_testing::ConnectedPeers(host);
    ASSERT_EQ(peers.size(), 2u);
    double logClock = 0.0;
    for (NetPeer* client : {&first, &second}) client->engine->GetLog().SetTimeSource([&] { return logClock; });
    for (const auto& testCase : cases) {
        logClock += Log::kLimitedIntervalSeconds;
        for (ENetPeer* peer : peers) net_testing::SendRaw(peer, testCase.bytes);
        Pump(3);
        for (NetPeer* client : {&first, &second}) {
            // A plain count works here because the logs are cleared after each case. For the first
            // case it also means that connecting logged no error on either client.
            EXPECT_EQ(client->ErrorCount(), 1u) << testCase.name;
            EXPECT_EQ(client->CountLinesContaining(testCase.line), 1u) << testCase.name;
            client->log->Clear();
        }
    }
    // 10 is the health a probe starts with. Neither of the two updates with a wrong length may
    // change it, not even for a moment, which the empty list of changes shows.
    EXPECT_EQ(Character(first, 1).health.Value(), 10);
    EXPECT_TRUE(Character(first, 1).healthChanges.empty());
}

// Transforms have a channel of their own, and the transport keeps order only within a channel, so
// a batch can overtake the approval in normal play. That is counted and not treated as an error,
// whereas a despawn before the approval is reported.
TEST(EarlyMessageTest, TransformsThatOvertakeTheApprovalAreDroppedQuietlyOtherMessagesAreNot) {
    NetPeer host;
    NetPeer client;
    // The hook marks the response as pending and nothing completes it later, so the client stays
    // connected but not approved for the whole test.
    host.runtime->SetConnectionApprovalHook(
        [](const ConnectionApprovalRequest&, ConnectionApprovalResponse& response) { response.pending = true; });
    StartHostWith(host, {&client});
    // Waits for the transport's connection and not for spawned objects, since an unapproved client
    // cannot be expected to have any.
    ASSERT_TRUE(StepUntil({&host, &client}, [&] { return net_testing::ConnectedPeers(host).size() == 1; }));
    StepAll({&host, &client}, 3);
    ASSERT_FALSE(client.runtime->IsConnectedClient());
    ENetPeer* toClient = net_testing::ConnectedPeers(host).front();

    PayloadWriter transforms;
    net_protocol::Encode(transforms, net_protocol::TransformBatch{{1234}, {}});
    net_testing::SendRaw(toClient, transforms.Bytes(), net_protocol::kTransformChannel);
    StepAll({&host, &client}, 3);
    EXPECT_EQ(client.ErrorCount(), 0u);
    // Without this counter, the absence of errors could just as well mean that the batch never
    // arrived.
    EXPECT_EQ(client.runtime->GetStats().earlyTransformBatches, 1u);

    PayloadWriter despawn;
    net_protocol::Encode(despawn, net_protocol::Despawn{777, true});
    net_testing::SendRaw(toClient, despawn.Bytes());
    StepAll({&host, &client}, 3);
    EXPECT_EQ(client.CountLinesContaining("this client is not approved yet"), 1u);
}

// Registration straight on the table of an engine, as a game class does before its first use.
class RemoteCallRegistrationTest : public ::testing::Test {
protected:
    // Builds an engine with a probe on one object but no network runtime, so a test decides when
    // the table's refusals start to reach the log. The sink is added first so that no later line
    // is missed, and the preferences go to a temporary directory to keep them apart from real
    // ones.
    RemoteCallRegistrationTest() {
        EngineConfig config;
        config.prefsDirectory = std::filesystem::temp_directory_path() / "arena-net-test-prefs";
        engine = std::make_unique<Engine>(std::move(config));
        log = std::make_shared<CaptureLogSink>();
        engine->GetLog().AddSink(log);
        target = &engine->CreateObject("target");
        target->AddComponent<Probe>();
    }

    RemoteCallTable& Table() { return engine->PerEngine<RemoteCallTable>(); }
    // Runs the handler the table holds for id with one int32 parameter.
    void Run(std::uint32_t id, std::int32_t value) {
        PayloadWriter writer;
        writer.WriteInt32(value);
        PayloadReader reader(writer.Bytes());
        // The id must be registered, because the result of Find is followed unchecked. The
        // handler's component is taken from the target object, which is why the fixture gives it a
        // probe.
        ASSERT_EQ(Table().Find(id)->invoke(*target, reader, {}), RemoteCallResult::Handled);
    }
    // Keeps the order in which the lines were logged, so that the result can be compared directly
    // with the table's list of refusals.
    std::vector<std::string> Errors() const {
        std::vector<std::string> lines;
        for (const auto& line : log->lines) {
            if (line.level == LogLevel::Error) lines.push_back(line.text);
        }
        return lines;
    }
    void AttachRuntime() { engine->CreateObject("NetworkManager").AddComponent<NetworkRuntime>(); }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<CaptureLogSink> log;
    SceneObject* target = nullptr;
    // Filled by the handlers the tests register, in the order they run; the text shows which of
    // several competing handlers the table kept.
    std::vector<std::string> runs;
};

// The two constants share one number under different names, so that a clash between two distinct
// calls can be told from the same call registered twice.
constexpr RemoteCallId kHitServerRpc{90001, "HitServerRpc"};
constexpr RemoteCallId kOtherServerRpc{90001, "OtherServerRpc"};

TEST_F(RemoteCallRegistrationTest, ASecondRegistrationOfANamedIdIsRefusedAndTheFirstStays) {
    // Makes handlers that can be told apart by a prefix: the one made with "first " records "first
    // 7" when it is run with 7.
    auto record = [this](const char* who) {
        return [this, who](Probe&, std::int32_t value) { runs.push_back(who + std::to_string(value)); };
    };
    Table().RegisterServerRpc<Probe, std::int32_t>(kHitServerRpc, true, record("first "));
    Table().RegisterServerRpc<Probe, std::int32_t>(kHitServerRpc, false, record("second "));
    Table().RegisterServerRpc<Probe, std::int32_t>(kOtherServerRpc, true, record("other "));
    // A bare number is no way around it either: this is another call (no ownership rule).
    Table().RegisterServerRpc<Probe, std::int32_t>(kHitServerRpc.id, false, record("bare "));
    Run(kHitServerRpc, 7);
    EXPECT_EQ(runs, (std::vector<std::string>{"first 7"}));
    EXPECT_TRUE(Table().Find(kHitServerRpc)->requireOwnership);
    EXPECT_EQ(Table().Describe(kHitServerRpc), "90001 (HitServerRpc)");

    // The wording depends on who holds the id: a second registration under the same name just says
    // that it is taken, while another name or a bare number is told the holder's name.
    const std::vector<std::string> expected = {
        "Refused to register remote call 90001 (HitServerRpc): the id is taken; the first registration stays",
        "Refused to register remote call 90001 (OtherServerRpc): the id is taken by HitServerRpc; the first "
        "registration stays",
        "Refused to register remote call 90001: the id is taken by HitServerRpc; the first registration stays"};
    EXPECT_EQ(Table().Refusals(), expected);
    // Nothing reaches the log before the engine's runtime reports the table there, then all of it
    // does, and later refusals as they happen.
    EXPECT_TRUE(Errors().empty());
    AttachRuntime();
    EXPECT_EQ(Errors(), expected);
    // Server and client calls share one set of ids, so a client call cannot take this number
    // either. It is the fourth refusal after the three reported when the runtime was attached.
    Table().RegisterClientRpc<Probe, std::int32_t>(kHitServerRpc, record("late "));
    ASSERT_EQ(Errors().size(), 4u);
    EXPECT_EQ(Errors().back(),
              "Refused to register remote call 90001 (HitServerRpc): the id is taken; the first registration stays");
    Run(kHitServerRpc, 8);
    EXPECT_EQ(runs.back(), "first 8");
}

// The id and the code are claimed separately. 90007 is free, but its code 120 belongs to 90006,
// and the whole registration is refused rather than kept without a code.
TEST_F(RemoteCallRegistrationTest, ACallWhoseCodeIsTakenIsRefusedAndTheFirstStays) {
    constexpr RemoteCallId kCodedHit{90006, "CodedHitServerRpc", 120};
    constexpr RemoteCallId kSameCode{90007, "SameCodeServerRpc", 120};
    auto record = [this](const char* who) {
        return [this, who](Probe&, std::int32_t value) { runs.push_back(who + std::to_string(value)); };
    };
    Table().RegisterServerRpc<Probe, std::int32_t>(kCodedHit, true, record("first "));
    Table().RegisterServerRpc<Probe, std::int32_t>(kSameCode, true, record("second "));
    EXPECT_EQ(Table().IdOfCode(120), std::optional<std::uint32_t>(kCodedHit.id));
    EXPECT_FALSE(Table().Contains(kSameCode));
    // A code nobody registered and the code 0 both give an empty result, so a caller must check it
    // before use.
    EXPECT_FALSE(Table().IdOfCode(121).has_value());
    EXPECT_FALSE(Table().IdOfCode(0).has_value());
    EXPECT_EQ(Table().Refusals(),
              (std::vector<std::string>{"Refused to register remote call 90007 (SameCodeServerRpc): its code 120 is "
                                        "taken by 90006 (CodedHitServerRpc)"}));
    Run(kCodedHit, 2);
    EXPECT_EQ(runs, (std::vector<std::string>{"first 2"}));
}

// Stands for a component that registers its calls once per instance: the first of three passes
// registers and the others skip. The runtime is attached beforehand, so a refused registration
// would show in the log at once.
TEST_F(RemoteCallRegistrationTest, RegisteringOncePerEngineBehindContainsLogsNothing) {
    AttachRuntime();
    for (int instance = 0; instance < 3; ++instance) {
        if (Table().Contains(kHitServerRpc)) continue;
        Table().RegisterServerRpc<Probe, std::int32_t>(
            kHitServerRpc, true, [this](Probe&, std::int32_t value) { runs.push_back(std::to_string(value)); });
    }
    Run(kHitServerRpc, 3);
    EXPECT_EQ(runs, (std::vector<std::string>{"3"}));
    EXPECT_TRUE(Table().Refusals().empty());
    EXPECT_TRUE(Errors().empty());
}

// Replacing is a separate operation from registering. It needs an id that is already registered,
// with the same component and the same parameter types; otherwise the existing handler stays and
// an error is logged.
TEST_F(RemoteCallRegistrationTest, AHandlerIsReplacedOnlyOnPurposeAndOnlyForTheSameCall) {
    AttachRuntime();
    Table().RegisterServerRpc<Probe, std::int32_t>(
        kPingServerRpc, false, [this](Probe&, std::int32_t value) { runs.push_back("game " + std::to_string(value)); });
    // Registering again under a bare number is refused like any second registration.
    Table().RegisterServerRpc<Probe, std::int32_t>(
        kPingServerRpc, false, [this](Probe&, std::int32_t value) { runs.push_back("again " + std::to_string(value)); });
    Run(kPingServerRpc, 1);
    EXPECT_EQ(runs, (std::vector<std::string>{"game 1"}));
    ASSERT_EQ(Errors().size(), 1u);
    Table().ReplaceServerRpc<Probe, std::int32_t>(
        kPingServerRpc, false, [this](Probe&, std::int32_t value) { runs.push_back("test " + std::to_string(value)); });
    Run(kPingServerRpc, 2);
    EXPECT_EQ(runs.back(), "test 2");
    // Another component, other parameters or an id nobody registered are no replacement.
    Table().ReplaceServerRpc<net_testing::AnimatorRecord, std::int32_t>(kPingServerRpc, false,
                                                                   [](net_testing::AnimatorRecord&, std::int32_t) {});
    Table().ReplaceServerRpc<Probe, bool>(kPingServerRpc, false, [](Probe&, bool) {});
    Table().ReplaceServerRpc<Probe, std::int32_t>(kPingServerRpc + 1000, false, [](Probe&, std::int32_t) {});
    // One refused registration from above plus three refused replacements.
    EXPECT_EQ(Errors().size(), 4u);
    // A refused replacement does not fall back to registering the id.
    EXPECT_FALSE(Table().Contains(kPingServerRpc + 1000));
    Run(kPingServerRpc, 3);
    EXPECT_EQ(runs.back(), "test 3");
}

}  // namespace
}  // namespace arena

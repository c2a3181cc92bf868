#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "net_test_harness.h"

namespace arena {
namespace {

using net_testing::kCubeTemplate;
using net_testing::NetPeer;
using net_testing::StartHostWith;
using net_testing::StepAll;
using net_testing::StepUntil;

// Drives its object along +x in fixed steps, as the server moves a tank. 1/16 of a unit a step
// lies on the transform quantisation grid, so what is measured is timing alone.
class TankDrive : public Component {
public:
    static constexpr float kStep = 1.0f / 16.0f;
    void OnFixedStep() override {
        if (driving) GetTransform().SetPosition(GetTransform().Position() + glm::vec3(kStep, 0.0f, 0.0f));
    }
    bool driving = false;
};

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

struct Playback {
    int clientFps = 60;
    // Each host frame's datagrams reach the client up to this late, at random.
    double jitterSeconds = 0.0;
    // The tank is another client's, relayed by the host, instead of the host's own.
    bool relayed = false;
    // The host runs without presentation, as a dedicated server does.
    bool headlessHost = false;
};

void PrintTo(const Playback& playback, std::ostream* out) {
    *out << playback.clientFps << " fps, jitter " << playback.jitterSeconds << " s"
         << (playback.relayed ? ", relayed" : "") << (playback.headlessHost ? ", headless host" : "");
}

class TransformPlaybackTest : public ::testing::TestWithParam<Playback> {
protected:
    TransformPlaybackTest() : host(!GetParam().headlessHost) {}

    void SetUp() override {
        StartHostWith(host, {&client, &driver});
        ASSERT_TRUE(StepUntil({&host, &client, &driver}, [&] {
            return client.runtime->SpawnedObjects().size() == 3 && driver.runtime->SpawnedObjects().size() == 3;
        }));
        if (GetParam().relayed) {
            tank = driver.runtime->LocalClient()->playerObject.Get();
        } else {
            SceneObject& made = host.engine->CreateInstance(*host.Templates().Find(kCubeTemplate));
            tank = made.GetComponent<ReplicatedObject>();
            tank->Spawn(true);
        }
        drive = &tank->Object().AddComponent<TankDrive>();
        ASSERT_TRUE(StepUntil({&host, &client, &driver}, [&] { return client.runtime->FindSpawned(tank->NetworkObjectId()); }));
        copy = &client.runtime->FindSpawned(tank->NetworkObjectId())->GetTransform();
    }

    // Runs the host (and the driving client just before it) at 60 frames a second and the
    // watching client at its own rate for the given time, each host frame handed over after its
    // jitter, and notes where the watching client shows the copy after each of its frames.
    std::vector<float> Watch(double seconds) {
        const Playback setting = GetParam();
        const double hostFrame = 1.0 / 60.0;
        const double clientFrame = 1.0 / setting.clientFps;
        std::uniform_real_distribution<double> jitter(0.0, setting.jitterSeconds);
        std::vector<float> shown;
        double release = m_HostTime + hostFrame + jitter(m_Random);
        for (double end = m_ClientTime + seconds; m_ClientTime < end;) {
            m_ClientTime += clientFrame;
            while (release <= m_ClientTime) {
                m_HostTime += hostFrame;
                driver.Step(hostFrame);
                Pause();
                host.Step(hostFrame);
                release = std::max(release, m_HostTime + hostFrame + jitter(m_Random));
            }
            Pause();
            client.Step(clientFrame);
            shown.push_back(copy->Position().x);
        }
        return shown;
    }

    NetPeer host;
    NetPeer client;
    NetPeer driver;
    TankDrive* drive = nullptr;
    ReplicatedObject* tank = nullptr;
    Transform* copy = nullptr;
    std::mt19937 m_Random{7};
    double m_HostTime = 0.0;
    double m_ClientTime = 0.0;
};

TEST_P(TransformPlaybackTest, ATankAtConstantSpeedAdvancesEvenlyEveryFrame) {
    Watch(0.5);
    drive->driving = true;
    // Playback trails by two ticks; after it has set off, the motion is steady.
    Watch(0.5);
    const std::vector<float> shown = Watch(2.0);
    std::vector<float> advances;
    for (std::size_t i = 1; i < shown.size(); ++i) advances.push_back(shown[i] - shown[i - 1]);
    const float expected = TankDrive::kStep * 50.0f / static_cast<float>(GetParam().clientFps);
    float mean = 0.0f;
    for (const float advance : advances) mean += advance;
    mean /= static_cast<float>(advances.size());
    EXPECT_NEAR(mean, expected, 0.02f * expected);
    for (std::size_t i = 0; i < advances.size(); ++i) {
        EXPECT_NEAR(advances[i], mean, 0.05f * mean) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TransformPlaybackTest,
                         ::testing::Values(Playback{60, 0.0}, Playback{144, 0.0}, Playback{60, 0.015},
                                           Playback{144, 0.015}, Playback{60, 0.015, true},
                                           Playback{144, 0.015, true}, Playback{144, 0.015, false, true},
                                           Playback{144, 0.015, true, true}),
                         [](const ::testing::TestParamInfo<Playback>& info) {
                             return std::to_string(info.param.clientFps) + "fps" +
                                    (info.param.jitterSeconds > 0.0 ? "WithJitter" : "Steady") +
                                    (info.param.relayed ? "Relayed" : "") +
                                    (info.param.headlessHost ? "ByAHeadlessHost" : "");
                         });

}  // namespace
}  // namespace arena

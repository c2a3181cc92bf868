/*
 * Builds the whole demo scene in one pass: camera and light, floor and shapes, the figure with its
 * gun, particle systems, widgets, and last a DemoDirector. The director comes last because it is
 * handed references to objects made earlier in the pass. From then on it moves the figure and
 * plays the bursts, while the callbacks subscribed here answer the Host button and the server
 * list.
 */
#include "app/demo_scene.h"

#include "app/demo_director.h"
#include "platform/core/engine.h"
#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/particle_system.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/texture.h"
#include "platform/ui/button.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/joystick.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/translated_text.h"

namespace arena {

namespace {

// Makes an object without a parent, so its local position is also its world position. It adds a
// renderer only, no collider; the object is returned so that a caller can add more, as the figure
// does with its Animator.
SceneObject& AddShape(Engine& engine, const char* name, Shape shape, const glm::vec3& position, const glm::vec3& scale,
                   const glm::vec4& color) {
    SceneObject& object = engine.CreateObject(name);
    object.transform.localPosition = position;
    object.transform.localScale = scale;
    object.AddComponent<ShapeRenderer>(shape, color);
    return object;
}

}  // namespace

void DemoScene::Build(Engine& engine) {
    SceneObject& cameraObject = engine.CreateObject("Main Camera");
    cameraObject.tag = Camera::kMainCameraTag;
    cameraObject.AddComponent<Camera>();
    // From height 10, looking 40 degrees down, the middle of the view meets the floor about 10 /
    // tan(40°) = 11.9 units ahead, near z = 1.9, so the arena's centre lies close to the middle of
    // the picture.
    cameraObject.transform.localPosition = glm::vec3(0.0f, 10.0f, -10.0f);
    cameraObject.transform.SetEulerAngles(glm::vec3(40.0f, 0.0f, 0.0f));

    SceneObject& sun = engine.CreateObject("Sun");
    sun.AddComponent<DirectionalLight>();
    sun.transform.SetEulerAngles(glm::vec3(50.0f, 30.0f, 0.0f));

    // The arena: a square floor with a low rim.
    AddShape(engine, "Floor", Shape::Plane, glm::vec3(0.0f), glm::vec3(kFloorSize, 1.0f, kFloorSize), kFloorColor);
    const glm::vec4 rim(0.55f, 0.52f, 0.48f, 1.0f);
    // The rim's centre line: 0.5 * 14 + 0.25 = 7.25. With a thickness of 0.5 the rim runs from 7.0
    // to 7.5, so its inner face meets the floor's edge exactly.
    const float edge = 0.5f * kFloorSize + 0.25f;
    // North and south are 15 long, from -7.5 to 7.5, and so fill the corners. East and west keep
    // the floor's 14 and fit between them without overlapping.
    AddShape(engine, "Rim North", Shape::Box, {0.0f, 0.25f, edge}, {kFloorSize + 1.0f, 0.5f, 0.5f}, rim);
    AddShape(engine, "Rim South", Shape::Box, {0.0f, 0.25f, -edge}, {kFloorSize + 1.0f, 0.5f, 0.5f}, rim);
    AddShape(engine, "Rim East", Shape::Box, {edge, 0.25f, 0.0f}, {0.5f, 0.5f, kFloorSize}, rim);
    AddShape(engine, "Rim West", Shape::Box, {-edge, 0.25f, 0.0f}, {0.5f, 0.5f, kFloorSize}, rim);

    // Each centre is raised by half the shape's height so that it stands on the floor: the pillar
    // is 3 tall and centred at 1.5. A change of size needs the matching change of y.
    AddShape(engine, "Pillar", Shape::Box, kPillarPosition, kPillarSize, {0.80f, 0.62f, 0.36f, 1.0f});
    AddShape(engine, "Ball", Shape::Sphere, {-0.5f, 0.5f, 3.0f}, glm::vec3(1.0f), {0.85f, 0.25f, 0.25f, 1.0f});
    AddShape(engine, "Drum", Shape::Cylinder, {3.0f, 0.6f, 2.5f}, {0.9f, 0.6f, 0.9f}, {0.30f, 0.45f, 0.85f, 1.0f});
    AddShape(engine, "Cone", Shape::Cone, {4.5f, 0.5f, -2.0f}, glm::vec3(1.0f), {0.95f, 0.80f, 0.20f, 1.0f});

    // A walking figure: a capsule body and a box for a gun, posed together by the animator.
    SceneObject& figure = AddShape(engine, "Figure", Shape::Capsule, kFigurePosition, glm::vec3(1.0f),
                                {0.90f, 0.90f, 0.95f, 1.0f});
    Animator& animator = figure.AddComponent<Animator>();
    // As a child of the figure the gun follows it when the director walks and turns it; its
    // position and scale are in the figure's space, with z pointing forward.
    SceneObject& gun = engine.CreateObject("Gun", &figure.transform);
    gun.transform.localPosition = glm::vec3(0.3f, 0.1f, 0.5f);
    gun.transform.localScale = glm::vec3(0.15f, 0.15f, 0.6f);
    gun.AddComponent<ShapeRenderer>(Shape::Box, glm::vec4(0.2f, 0.2f, 0.25f, 1.0f));

    SceneObject& sparkle = engine.CreateObject("Sparkle");
    // Same x and z as the drum, a little above its top.
    sparkle.transform.localPosition = glm::vec3(3.0f, 1.5f, 2.5f);
    sparkle.AddComponent<ParticleSystem>(ParticleBurst::Sparkle());
    SceneObject& blast = engine.CreateObject("Explosion");
    // Same x and z as the cone, so the blast goes off over it.
    blast.transform.localPosition = glm::vec3(4.5f, 1.0f, -2.0f);
    ParticleSystem& explosion = blast.AddComponent<ParticleSystem>(ParticleBurst::Explosion());
    SceneObject& muzzleObject = engine.CreateObject("Muzzle");
    ParticleSystem& muzzle = muzzleObject.AddComponent<ParticleSystem>(ParticleBurst::Impact());
    // The muzzle must stay quiet until the director's OnPointerDown plays it. That method also
    // places it before each burst, so no position is set here.
    muzzle.playOnActivate = false;

    // Chinese text on a panel, top left.
    auto& panel = CreateWidget<ImagePanel>(engine, "Title Panel", CanvasRect::TopLeft({20.0f, 20.0f}, {420.0f, 150.0f}));
    panel.color = glm::vec4(0.08f, 0.10f, 0.16f, 1.0f);
    panel.cornerRadius = 10.0f;
    // The labels start 20 pixels inside the panel and are 380 wide, which leaves the same margin
    // on the right: 40 + 380 = 420, against the panel's edge at 440.
    auto& title = CreateWidget<Label>(engine, "Title", CanvasRect::TopLeft({40.0f, 32.0f}, {380.0f, 56.0f}));
    TranslatedText::Set(title, kTitle);
    title.fontSize = 48.0f;
    auto& score = CreateWidget<Label>(engine, "Score", CanvasRect::TopLeft({40.0f, 92.0f}, {380.0f, 32.0f}));
    TranslatedText::Set(score, "demo.status"_text);
    score.fontSize = 26.0f;
    score.color = glm::vec4(1.0f, 0.92f, 0.02f, 1.0f);
    // Gets no text here, because the director's OnFrame fills it in.
    auto& status = CreateWidget<Label>(engine, "Status", CanvasRect::TopLeft({40.0f, 128.0f}, {380.0f, 30.0f}));
    status.fontSize = 22.0f;
    status.color = glm::vec4(0.8f, 0.85f, 0.9f, 1.0f);

    // The menu widgets, top right.
    const glm::vec2 right(1.0f, 0.0f);
    // Offsets count from the top right corner: -340 plus the width of 320 leaves a margin of 20.
    // Down the column each widget starts 12 pixels below the one before, as 24 + 44 + 12 = 80.
    auto& address = CreateWidget<TextField>(engine, "Address", CanvasRect{right, {-340.0f, 24.0f}, {320.0f, 44.0f}});
    address.text = "127.0.0.1";
    TranslatedText::Set(address, "direct.missing_address"_text);
    auto& servers = CreateWidget<DropDown>(engine, "Servers", CanvasRect{right, {-340.0f, 80.0f}, {320.0f, 44.0f}});
    servers.AddOptions({"127.0.0.1", "192.168.1.20", "10.0.0.7"});
    auto& host = CreateWidget<Button>(engine, "Host", CanvasRect{right, {-340.0f, 136.0f}, {320.0f, 52.0f}});
    TranslatedText::Set(host, "menu.start_game"_text);
    auto& picture = CreateWidget<ImagePanel>(engine, "Picture", CanvasRect{right, {-340.0f, 200.0f}, {320.0f, 24.0f}});
    picture.texture = Texture::Framed({0.2f, 0.7f, 0.9f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 64, 8, 1);
    // The callbacks run after Build has returned. The pointer is copied, and capturing a reference
    // by reference binds the widget itself, not the local name, so the label, address and list
    // must live as long as the subscriptions.
    Label* statusLabel = &status;
    host.onClick.Subscribe([statusLabel, &address]() { TranslatedText::Set(*statusLabel, "demo.started"_text, {address.text}); });
    servers.onValueChanged.Subscribe([statusLabel, &servers](int) { TranslatedText::Set(*statusLabel, "demo.server"_text, {servers.captionText}); });

    // Touch controls along the bottom: the stick on the left, fire and pick on the right.
    auto& stick = CreateWidget<Joystick>(engine, "Joystick", CanvasRect{{0.0f, 1.0f}, {40.0f, -240.0f}, {200.0f, 200.0f}});
    // Measured from the bottom right corner: -180 + 140 leaves 40 pixels to the right edge. Pick
    // ends at -330 + 110 = -220, which is 40 pixels left of this button.
    auto& fire = CreateWidget<TouchButton>(engine, "Fire", CanvasRect{{1.0f, 1.0f}, {-180.0f, -200.0f}, {140.0f, 140.0f}});
    TranslatedText::Set(fire, "hud.fire"_text);
    // An SDL scancode names a place on the keyboard, not a letter, so the key stays in the same
    // spot on every layout.
    fire.key = SDL_SCANCODE_SPACE;
    fire.gamepadButton = SDL_CONTROLLER_BUTTON_A;
    auto& pick = CreateWidget<TouchButton>(engine, "Pick", CanvasRect{{1.0f, 1.0f}, {-330.0f, -150.0f}, {110.0f, 110.0f}});
    TranslatedText::Set(pick, "hud.pick"_text);
    pick.key = SDL_SCANCODE_E;
    pick.gamepadButton = SDL_CONTROLLER_BUTTON_B;

    // The director has to sit on the fire button's object, since that is how the button's presses
    // reach its OnPointerDown.
    DemoDirector& director = fire.Object().AddComponent<DemoDirector>();
    director.figure = MakeRef(&figure);
    director.animator = MakeRef(&animator);
    director.joystick = MakeRef(&stick);
    director.muzzle = MakeRef(&muzzle);
    director.explosion = MakeRef(&explosion);
    director.status = MakeRef(&status);
    // Both are plain white, so the colours that OnGuiPass sets decide the look: a grey frame and a
    // red fill.
    director.barFrame = Texture::Solid(glm::vec4(1.0f));
    director.barFill = Texture::Solid(glm::vec4(1.0f));
}

}  // namespace arena

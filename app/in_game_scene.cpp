/*
 * Creates the whole match scene in one pass and wires it to a single GameManager. The manager is
 * made early, because most later steps store a reference to what they built in one of its fields:
 * spawn points, labels, panels, buttons and touch controls. Templates are registered before the
 * pools look them up by name. Panels and buttons that belong to the end of a level start inactive,
 * and the buttons call back into the manager through a Ref.
 */
#include "app/in_game_scene.h"

#include "app/combat_templates.h"
#include "app/enemy_templates.h"
#include "app/in_game_menu.h"
#include "app/world_templates.h"

#include "match/game_manager.h"
#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"
#include "platform/input/input_state.h"
#include "platform/net/replicated_object.h"
#include "platform/physics/box_collider.h"
#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/sky_fog.h"
#include "platform/ui/button.h"
#include "platform/ui/image_panel.h"
#include "platform/ui/joystick.h"
#include "platform/ui/label.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/translated_text.h"
#include "player/joy_button.h"
#include "player/player_follow.h"
#include "pools/game_object_pool.h"
#include "pools/network_object_pool.h"
#include "rules/game_names.h"

namespace arena {

namespace {

const glm::vec4 kFloorColor{0.42f, 0.55f, 0.36f, 1.0f};
const glm::vec4 kWallColor{0.50f, 0.47f, 0.44f, 1.0f};

Label& AddLabel(Engine& engine, const char* name, const CanvasRect& rect, float fontSize, Transform* parent = nullptr) {
    Label& label = CreateWidget<Label>(engine, name, rect, parent);
    label.fontSize = fontSize;
    return label;
}

void BuildArena(Engine& engine) {
    SceneObject& floor = engine.CreateObject("Floor");
    floor.transform.localScale = glm::vec3(2.0f * arena_geometry::kHalfSize, 1.0f, 2.0f * arena_geometry::kHalfSize);
    floor.AddComponent<ShapeRenderer>(Shape::Plane, kFloorColor);
    BoxCollider& ground = floor.AddComponent<BoxCollider>();
    // The collider's size is in the floor's local units, so 1 by 1 stretches with the scale to the
    // full arena. Its centre lies at -0.1 with half a thickness of 0.1, which puts the top face at
    // height 0, level with the visible plane.
    ground.size = glm::vec3(1.0f, 0.2f, 1.0f);
    ground.center = glm::vec3(0.0f, -0.1f, 0.0f);

    // Walls stand just outside the 13 x 13 cells; projectiles and characters know them by tag.
    const float thickness = arena_geometry::kWallThickness;
    const float height = 1.2f;
    // Half a thickness beyond the arena's edge puts the inner face of each wall exactly on that
    // edge, so the walls take no room from the cells.
    const float offset = arena_geometry::kHalfSize + 0.5f * thickness;
    // The extra thickness at both ends carries each wall past the corner, so the four of them
    // close the square without a gap.
    const float length = 2.0f * arena_geometry::kHalfSize + 2.0f * thickness;
    struct Wall {
        const char* name;
        glm::vec3 position;
        glm::vec3 size;
    };
    // Each centre is raised by half the height, 0.6 for walls of 1.2, so that the foot rests on
    // the floor. The north and south walls run along x, the east and west ones along z, which is
    // why length and thickness change places.
    for (const Wall& wall : {Wall{"Wall North", {0.0f, 0.5f * height, offset}, {length, height, thickness}},
                             Wall{"Wall South", {0.0f, 0.5f * height, -offset}, {length, height, thickness}},
                             Wall{"Wall East", {offset, 0.5f * height, 0.0f}, {thickness, height, length}},
                             Wall{"Wall West", {-offset, 0.5f * height, 0.0f}, {thickness, height, length}}}) {
        SceneObject& object = engine.CreateObject(wall.name);
        object.tag = tags::kWall;
        object.transform.localPosition = wall.position;
        object.transform.localScale = wall.size;
        object.AddComponent<ShapeRenderer>(Shape::Box, kWallColor).staticCaster = true;
        object.AddComponent<BoxCollider>();
    }

    SceneObject& sun = engine.CreateObject("Directional Light");
    DirectionalLight& light = sun.AddComponent<DirectionalLight>();
    // Cool light from the open sky above, warm light thrown back by the land below.
    light.skyAmbient = glm::vec3(0.95f, 1.0f, 1.12f);
    light.groundAmbient = glm::vec3(0.78f, 0.68f, 0.52f);
    sun.transform.SetEulerAngles(glm::vec3(55.0f, 35.0f, 0.0f));
    sun.AddComponent<SkyFog>();

    SceneObject& camera = engine.CreateObject("Main Camera");
    camera.tag = Camera::kMainCameraTag;
    Camera& lens = camera.AddComponent<Camera>();
    lens.fieldOfView = 50.0f;
    // In portrait the arena sits lower, under less sky.
    lens.narrowLift = 0.15f;
    // From a height of 11 with a 45 degree pitch, the centre of the view meets the floor 11 units
    // ahead, at z -1, just short of the arena's middle.
    camera.transform.localPosition = glm::vec3(0.0f, 11.0f, -12.0f);
    camera.transform.SetEulerAngles(glm::vec3(45.0f, 0.0f, 0.0f));
    camera.AddComponent<PlayerFollow>();
}

// A hidden line of text on a panel, shown when the match says so.
Label& AddPanelLine(Engine& engine, const char* name, const CanvasRect& rect, float fontSize, const glm::vec4& color,
                    ImagePanel& panel) {
    Label& label = AddLabel(engine, name, rect, fontSize, &panel.Object().transform);
    label.align = TextAlign::Centre;
    label.color = color;
    // The line is switched off by itself, not just along with its panel. Showing the panel
    // therefore does not reveal it; the match has to activate it separately.
    label.Object().SetActive(false);
    return label;
}

// The board's two columns, top being their top edge's offset from the screen's centre: ranked
// names on the left and their scores on the right, their rows level with each other. The scores
// follow the names' object in and out of view.
struct ScoreColumns {
    Label* names;
    Label* scores;
};

ScoreColumns AddScoreColumns(Engine& engine, const char* name, float top, float height, Transform* parent) {
    // Centred places a rect by its middle, so the top edge is converted first. A top of -105 with
    // a height of 190 gives -10, and the column covers -105 to 85.
    const float y = top + 0.5f * height;
    // The names span -280 to 160 and the scores 160 to 280, so the columns meet without
    // overlapping. AddColumnCaptions uses the same x offsets and widths; change them together, or
    // the captions no longer stand over their columns. Making the scores a child of the names ties
    // their visibility, while their rect is still measured from the screen.
    Label& names = AddLabel(engine, name, CanvasRect::Centred({0.5f, 0.5f}, {-60.0f, y}, {440.0f, height}), 28.0f, parent);
    Label& scores = AddLabel(engine, (std::string(name) + " Scores").c_str(),
                             CanvasRect::Centred({0.5f, 0.5f}, {220.0f, y}, {120.0f, height}), 28.0f, &names.Object().transform);
    scores.align = TextAlign::TopRight;
    return {&names, &scores};
}

// The captions over the board's columns, y being their centre's offset from the screen's.
void AddColumnCaptions(Engine& engine, float y, ImagePanel& panel) {
    const glm::vec4 grey(0.70f, 0.75f, 0.85f, 1.0f);
    Label& player = AddLabel(engine, "Player Column", CanvasRect::Centred({0.5f, 0.5f}, {-60.0f, y}, {440.0f, 30.0f}), 22.0f,
                             &panel.Object().transform);
    TranslatedText::Set(player, "end.column_player"_text);
    player.color = grey;
    Label& score = AddLabel(engine, "Score Column", CanvasRect::Centred({0.5f, 0.5f}, {220.0f, y}, {120.0f, 30.0f}), 22.0f,
                            &panel.Object().transform);
    TranslatedText::Set(score, "end.column_score"_text);
    score.color = grey;
    score.align = TextAlign::TopRight;
}

// The button gets no parent, so no panel shows or hides it. Whoever shows a panel has to switch on
// the buttons that go with it as well.
Button& AddHiddenButton(Engine& engine, const char* name, const CanvasRect& rect, TextId caption) {
    Button& button = CreateWidget<Button>(engine, name, rect);
    TranslatedText::Set(button, caption);
    button.fontSize = 32.0f;
    button.Object().SetActive(false);
    return button;
}

}  // namespace

void InGameScene::Build(Engine& engine) {
    BuildArena(engine);

    SceneObject& controller = engine.CreateObject("GameManager");
    controller.AddComponent<ReplicatedObject>();
    GameManager& match = controller.AddComponent<GameManager>();
    const WorldTemplates& world = WorldTemplates::Register(engine);
    match.box1Prefab = world.box1;
    match.box2Prefab = world.box2;
    match.barrierPrefab = world.barrier;
    match.tree2Prefab = world.tree2;
    match.crystal1Prefab = world.crystal1;
    match.crystal2Prefab = world.crystal2;
    match.prizePrefab = world.prizes;

    // Projectiles and effects are reused, never made in the running match.
    TemplateRegistry& templates = engine.GetTemplates();
    // The pool lists below find their templates by name, so both registrations have to come before
    // them.
    RegisterCombatTemplates(templates);
    RegisterEnemyTemplates(templates);
    SceneObject& networkPool = engine.CreateObject("NetworkObjectPool");
    networkPool.AddComponent<ReplicatedObject>();
    NetworkObjectPool& projectiles = networkPool.AddComponent<NetworkObjectPool>();
    using namespace combat_templates;
    projectiles.PooledPrefabsList = {{templates.Find(kBullet), 8}, {templates.Find(kMissile), 4},
                                     {templates.Find(kEnemyBullet), 12}};
    // This pool's object carries no ReplicatedObject, unlike the one for projectiles above. Sounds
    // and visual effects go here, and what flies and hits goes there.
    GameObjectPool& effects = engine.CreateObject("GameObjectPool").AddComponent<GameObjectPool>();
    effects.PooledPrefabsList = {{templates.Find(kHitAudio), 6}, {templates.Find(kMissileExplosion), 3},
                                 {templates.Find(kBulletImpact), 6}, {templates.Find(kPrizeAppear), 2}};
    BuildEffectsObject(engine.CreateObject("Explosive"));

    // Enemies enter at the far row's free cells (row 0, columns 1, 6 and 11).
    std::vector<SceneObject*> entries;
    // Cells are one unit wide with the grid's middle at the origin: x is the column minus 6 and z
    // is 6 minus the row. Column 1 gives -5 and column 11 gives 5, while row 0 gives z 6.
    for (const float x : {-5.0f, 0.0f, 5.0f}) {
        SceneObject& entry = engine.CreateObject("Enemy Spawn Point");
        entry.transform.localPosition = glm::vec3(x, 0.0f, 6.0f);
        entries.push_back(&entry);
    }
    SceneObject& spawner = engine.CreateObject("EnemySpawn");
    // The spawner receives the entry points as a finished list, so they are created first.
    BuildEnemySpawner(spawner, entries);
    match._enemySpawn = MakeRef(&spawner);

    SceneObject& music = engine.CreateObject("Game Audio");
    // No track is set on the source here. The match gets the source and the three tracks
    // separately.
    SoundSource& gameAudio = music.AddComponent<SoundSource>();
    gameAudio.volume = 0.6f;
    gameAudio.channel = SoundSource::Channel::Music;
    match.gameAudio = MakeRef(&gameAudio);
    const SoundLibrary& sounds = engine.PerEngine<SoundLibrary>();
    match._start = sounds.musicMatchStart;
    match._end = sounds.musicGameOver;
    match._pass = sounds.musicLevelCleared;

    // Player spawn points in the free start cells (rows 11 and 12, columns 4 to 8).
    for (const float z : {-6.0f, -5.0f}) {
        for (const float x : {-2.0f, 2.0f, -1.0f, 1.0f, 0.0f}) {
            SceneObject& point = engine.CreateObject("Player Spawn Point");
            point.transform.localPosition = glm::vec3(x, 0.0f, z);
            match.m_SpawnPoints.push_back(MakeRef(&point));
        }
    }

    const glm::vec4 white(1.0f);
    Label& level = AddLabel(engine, "Level Text", CanvasRect::TopLeft({24.0f, 16.0f}, {220.0f, 44.0f}), 34.0f);
    level.color = white;
    // The replicated level starts at 1, so level 1 raises no change to write this.
    TranslatedText::Set(level, "hud.level"_text, {"1"});
    match._levelText = MakeRef(&level);
    // A centre of 38 with a height of 44 puts the top at 16, level with the level and score labels
    // on either side. This label gets no starting text here, unlike those two.
    Label& enemies = AddLabel(engine, "Enemy Num Text", CanvasRect::Centred({0.5f, 0.0f}, {0.0f, 38.0f}, {240.0f, 44.0f}), 34.0f);
    enemies.align = TextAlign::Centre;
    match._enemyNumText = MakeRef(&enemies);
    // The rect hangs from the top right corner: starting 264 to the left and 240 wide, it ends 24
    // from the edge, the same margin as the level label has on the left.
    Label& score = AddLabel(engine, "Score Text", CanvasRect{{1.0f, 0.0f}, {-264.0f, 16.0f}, {240.0f, 44.0f}}, 34.0f);
    TranslatedText::Set(score, "hud.score"_text, {"0"});
    match._scoreText = MakeRef(&score);
    // The server operator's messages, under the enemy counter.
    Label& said = AddLabel(engine, "Say Text", CanvasRect::Centred({0.5f, 0.0f}, {0.0f, 96.0f}, {900.0f, 44.0f}), 30.0f);
    said.align = TextAlign::Centre;
    said.color = glm::vec4(0.55f, 0.9f, 1.0f, 1.0f);
    said.Object().SetActive(false);
    match.m_SayText = MakeRef(&said);

    // The level's board: a heading, the players ranked by score in two columns under their
    // captions, and the seconds before the next level.
    ImagePanel& board = CreateWidget<ImagePanel>(engine, "All Score Bg", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -30.0f}, {720.0f, 380.0f}));
    board.color = glm::vec4(0.05f, 0.08f, 0.15f, 0.88f);
    board.cornerRadius = 16.0f;
    board.Object().SetActive(false);
    match._allScoreBg = MakeRef(&board);
    const glm::vec4 countdownColor(1.0f, 0.88f, 0.35f, 1.0f);
    Label& heading = AddLabel(engine, "All Score Heading", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -170.0f}, {680.0f, 56.0f}),
                              42.0f, &board.Object().transform);
    heading.align = TextAlign::Centre;
    heading.color = countdownColor;
    match._allScoreHeading = MakeRef(&heading);
    AddColumnCaptions(engine, -124.0f, board);
    match._nextLevelCountdown = MakeRef(&AddPanelLine(
        engine, "Next Level Countdown", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, 130.0f}, {680.0f, 40.0f}), 28.0f,
        countdownColor, board));
    // These columns are made without a parent, so the board's panel does not carry them along.
    // They need hiding here on their own, and the match has to show them as well as the panel.
    const ScoreColumns columns = AddScoreColumns(engine, "All Score Text", -105.0f, 190.0f, nullptr);
    columns.names->Object().SetActive(false);
    match._allScoreText = MakeRef(columns.names);
    match._allScoreValues = MakeRef(columns.scores);

    // The banner says why the match was lost and, on a server that goes on by itself, when
    // the level starts again.
    ImagePanel& gameOver = CreateWidget<ImagePanel>(engine, "Game Over Bg", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -130.0f}, {560.0f, 210.0f}));
    gameOver.color = glm::vec4(0.45f, 0.05f, 0.05f, 0.85f);
    gameOver.cornerRadius = 12.0f;
    gameOver.Object().SetActive(false);
    match._gameOverBg = MakeRef(&gameOver);
    Label& gameOverCaption = AddLabel(engine, "Game Over Bg Caption", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -190.0f}, {560.0f, 70.0f}),
                                      56.0f, &gameOver.Object().transform);
    TranslatedText::Set(gameOverCaption, "end.game_over"_text);
    gameOverCaption.align = TextAlign::Centre;
    match._gameOverText = MakeRef(&AddPanelLine(
        engine, "Game Over Text", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -128.0f}, {540.0f, 44.0f}), 30.0f, white, gameOver));
    match._restartCountdown = MakeRef(&AddPanelLine(
        engine, "Restart Countdown", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -70.0f}, {540.0f, 40.0f}), 26.0f,
        countdownColor, gameOver));

    // The win screen: its title, the final board and, on a server that goes on by itself, the
    // seconds before the first level again.
    ImagePanel& success = CreateWidget<ImagePanel>(engine, "Success Image", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -30.0f}, {700.0f, 500.0f}));
    success.color = glm::vec4(0.42f, 0.27f, 0.04f, 0.95f);
    success.cornerRadius = 16.0f;
    success.Object().SetActive(false);
    match._successImage = MakeRef(&success);
    Label& successCaption = AddLabel(engine, "Success Image Caption", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, -220.0f}, {680.0f, 90.0f}),
                                     64.0f, &success.Object().transform);
    TranslatedText::Set(successCaption, "end.success"_text);
    successCaption.align = TextAlign::Centre;
    AddColumnCaptions(engine, -158.0f, success);
    // Here the columns are children of the panel, so they follow it in and out of view and need no
    // hiding of their own, unlike the level board's.
    const ScoreColumns finalBoard = AddScoreColumns(engine, "Success Score Text", -138.0f, 220.0f, &success.Object().transform);
    match._successScoreText = MakeRef(finalBoard.names);
    match._successScoreValues = MakeRef(finalBoard.scores);
    match._startOverCountdown = MakeRef(&AddPanelLine(
        engine, "Start Over Countdown", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, 108.0f}, {680.0f, 40.0f}), 28.0f,
        countdownColor, success));

    Button& next = AddHiddenButton(engine, "Next Level Button", CanvasRect::Centred({0.5f, 1.0f}, {0.0f, -110.0f}, {260.0f, 70.0f}), "end.next_level"_text);
    // The handler holds a Ref and not a plain pointer, so a click that arrives after the manager
    // has gone does nothing. The two buttons below work the same way.
    next.onClick.Subscribe([ref = MakeRef(&match)] {
        if (GameManager* target = ref.Get()) target->NextLevel();
    });
    match._nextLevelButton = MakeRef(&next);
    // Measured from the bottom of the screen, this button covers -235 to -165 and the next level
    // button -145 to -75, so both can be visible at once with 20 between them.
    Button& restart = AddHiddenButton(engine, "Restart Button", CanvasRect::Centred({0.5f, 1.0f}, {0.0f, -200.0f}, {260.0f, 70.0f}), "end.restart"_text);
    restart.onClick.Subscribe([ref = MakeRef(&match)] {
        if (GameManager* target = ref.Get()) target->Restart();
    });
    // This field takes the button's scene object, where the other two button fields take the
    // Button itself.
    match._restartButton = MakeRef(&restart.Object());
    // It covers 138 to 202, inside the win panel's -280 to 220 and below its countdown, which ends
    // at 128. It only looks like part of that panel: hiding the panel leaves the button as it is.
    Button& startOver = AddHiddenButton(engine, "Start Over Button", CanvasRect::Centred({0.5f, 0.5f}, {0.0f, 170.0f}, {300.0f, 64.0f}), "end.start_over"_text);
    startOver.onClick.Subscribe([ref = MakeRef(&match)] {
        if (GameManager* target = ref.Get()) target->StartOver();
    });
    match._startOverButton = MakeRef(&startOver);

    // Touch controls start inactive; the controller activates them when it is created, so keys
    // and gamepads drive them, and TouchControls decides whether they are drawn.
    Joystick& stick = CreateWidget<Joystick>(engine, "Joystick", CanvasRect{{0.0f, 1.0f}, {60.0f, -280.0f}, {220.0f, 220.0f}});
    stick.Object().SetActive(false);
    match.joystick = MakeRef(&stick.Object());
    // The slot points at the manager's own field for this control, so the loop can store each
    // reference in the right place without telling the controls apart.
    struct Control {
        const char* name;
        TextId caption;
        glm::vec2 position;
        SDL_Scancode key;
        SDL_GameControllerButton pad;
        Ref<SceneObject>* slot;
    };
    // Each Control copies its key and pad button, so the touch buttons take the bindings as they
    // stand when the scene is built.
    const ControlBindings& keys = InputState::Of(engine).Bindings();
    // Fire covers x -200 to -80 and pick -330 to -210 from the right edge, which leaves 10 between
    // them, so one touch cannot land on both.
    for (const Control& control :
         {Control{"Fire Button", "hud.fire"_text, {-200.0f, -220.0f}, keys.fire, keys.padFire, &match.joyButton},
          Control{"Pick Button", "hud.pick"_text, {-330.0f, -140.0f}, keys.pick, keys.padPick, &match.pickButton}}) {
        TouchButton& button = CreateWidget<TouchButton>(engine, control.name, CanvasRect{{1.0f, 1.0f}, control.position, {120.0f, 120.0f}});
        TranslatedText::Set(button, control.caption);
        button.key = control.key;
        button.gamepadButton = control.pad;
        button.Object().AddComponent<JoyButton>();
        button.Object().SetActive(false);
        *control.slot = MakeRef(&button.Object());
    }
    InGameMenu::Build(engine);
}

}  // namespace arena

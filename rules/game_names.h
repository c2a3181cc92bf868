#pragma once

namespace arena {

// Object tags the game's code compares, declared once.
namespace tags {
inline constexpr const char* kUntagged = "Untagged";
inline constexpr const char* kPlayer = "Player";
inline constexpr const char* kEnemy = "Enemy";
inline constexpr const char* kEnemyBullet = "EnemyBullet";
inline constexpr const char* kCrystal = "Crystal";
inline constexpr const char* kChips = "Chips";
inline constexpr const char* kPrize = "Prize";
inline constexpr const char* kWall = "wall";
inline constexpr const char* kBox1 = "Box1";
inline constexpr const char* kBox2 = "Box2";
}  // namespace tags

// Physics layer names.
namespace layers {
inline constexpr const char* kBox1 = "Box1";
}  // namespace layers

// Animator parameter and state names (states on layer 0).
namespace animations {
inline constexpr const char* kIsRun = "isRun";
inline constexpr const char* kFire = "fire";
inline constexpr const char* kDie = "die";
}  // namespace animations

// The arena's geometry: 13 cells of one unit around the origin, walls outside.
namespace arena_geometry {
inline constexpr float kHalfSize = 6.5f;
inline constexpr float kWallThickness = 0.5f;
// Beyond this on x or z a projectile has left the arena.
inline constexpr float kProjectileLimit = kHalfSize + kWallThickness + 2.0f;
}  // namespace arena_geometry

}  // namespace arena

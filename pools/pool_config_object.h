#pragma once

#include <cstdint>

namespace arena {

class Template;

// One entry of a pool's list: the template to pool and how many instances to make in advance.
struct PoolConfigObject {
    const Template* Prefab = nullptr;
    std::int32_t PrewarmCount = 0;
};

}  // namespace arena

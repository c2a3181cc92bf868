/*
 * Fills the tree's animator reference from its own object in OnCreate.
 */
#include "world/tree.h"

#include "platform/core/scene_object.h"
#include "platform/render/animator.h"

namespace arena {

void Tree::OnCreate() { animator = MakeRef(Object().GetComponent<Animator>()); }

}  // namespace arena

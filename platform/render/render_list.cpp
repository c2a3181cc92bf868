/*
 * Flattens the scene into plain values that can be drawn without going back to the components. One
 * pass over the engine's objects takes the first enabled light and sky it meets, and an entry for
 * each visible shape and live particle. Inactive objects and disabled components are passed over,
 * and whatever is not found keeps the defaults of RenderList.
 */
#include "platform/render/render_list.h"

#include <glm/geometric.hpp>

#include "platform/core/engine.h"
#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/particle_system.h"
#include "platform/render/screen.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/shape_tint.h"
#include "platform/render/sky_fog.h"

namespace arena {

RenderList RenderList::Gather(Engine& engine, const Screen& screen) {
    RenderList list;
    // Without a main camera the matrices stay identity and hasCamera stays false, but the rest is
    // still gathered.
    if (Camera* camera = Camera::Main(engine)) {
        list.hasCamera = true;
        list.view = camera->ViewMatrix();
        list.projection = camera->ProjectionMatrix(screen.Aspect());
        list.cameraPosition = camera->GetTransform().PresentedPosition();
        list.clearColor = camera->backgroundColor;
    }
    bool lit = false;
    bool skyFound = false;
    for (SceneObject* object : engine.Objects()) {
        if (!object->ActiveInHierarchy()) continue;
        // Once a light is found, later ones are ignored, so the order of Objects() decides between
        // several.
        if (!lit) {
            if (auto* light = object->GetComponent<DirectionalLight>(); light != nullptr && light->enabled) {
                list.light.direction = glm::normalize(object->transform.Forward());
                list.light.color = light->color;
                list.light.intensity = light->intensity;
                list.light.ambient = light->ambient;
                list.light.skyAmbient = light->skyAmbient;
                list.light.groundAmbient = light->groundAmbient;
                list.light.shadows = light->shadows;
                lit = true;
            }
        }
        if (!skyFound) {
            if (auto* sky = object->GetComponent<SkyFog>(); sky != nullptr && sky->enabled) {
                list.sky = {true,           sky->zenithColor, sky->horizonColor, sky->groundColor,
                            sky->groundHeight, sky->fogStart,  sky->fogEnd};
                skyFound = true;
            }
        }
        for (const auto& component : object->Components()) {
            if (!component->enabled) continue;
            if (auto* shape = dynamic_cast<ShapeRenderer*>(component.get())) {
                glm::mat4 model = object->transform.PresentedLocalToWorld();
                glm::vec4 color = shape->color;
                // The pose is applied in the animated object's space, so it moves every shape
                // beneath it together.
                if (auto* animator = object->GetComponentInParent<Animator>(); animator != nullptr && animator->enabled) {
                    const glm::mat4 animatedSpace = animator->GetTransform().PresentedLocalToWorld();
                    // Read from right to left: the inverse takes the shape into the animated
                    // object's space, the pose acts there, and animatedSpace brings it back to the
                    // world. An identity pose cancels out and leaves model as it was.
                    model = animatedSpace * animator->PoseMatrix() * glm::inverse(animatedSpace) * model;
                    color.a *= animator->Opacity();
                }
                if (shape->tinted) {
                    if (auto* tint = object->GetComponentInParent<ShapeTint>(); tint != nullptr && tint->enabled) {
                        color = tint->Apply(color);
                    }
                }
                // A shape faded out entirely leaves the list, so it has no item to cast a shadow
                // either. This must come after the animator's opacity is multiplied in.
                if (color.a <= 0.0f) continue;
                // The component's address serves as the key that identifies the shape from frame
                // to frame.
                list.items.push_back({shape->shape, model, color, shape->castShadows, shape->staticCaster, shape});
            } else if (auto* particles = dynamic_cast<ParticleSystem*>(component.get())) {
                // Particles are simulated in world space, so the object's transform is not applied
                // again.
                for (const ParticleSystem::Particle& particle : particles->Particles()) {
                    list.particles.push_back({particle.position, particles->SizeOf(particle), particles->ColorOf(particle)});
                }
            }
        }
    }
    return list;
}

}  // namespace arena

/*
 * Remembers each marked caster by its key in m_Seen and compares its shape and matrix with those
 * of the previous call. Split must therefore run once per frame with the full caster list:
 * stillness is counted in calls, and a caster left out is forgotten.
 */
#include "platform/render/shadow_caster_cache.h"

namespace arena {

void ShadowCasterCache::Split(const std::vector<const RenderList::Item*>& casters,
                              std::vector<const RenderList::Item*>& kept, std::vector<const RenderList::Item*>& moving,
                              std::vector<Placed>& changed) {
    ++m_Calls;
    kept.clear();
    moving.clear();
    changed.clear();
    for (const RenderList::Item* item : casters) {
        if (!item->staticCaster || item->key == nullptr) {
            moving.push_back(item);
            continue;
        }
        auto [entry, added] = m_Seen.try_emplace(item->key, Seen{item->shape, item->model});
        Seen& seen = entry->second;
        // A key given twice in one list is not one shape: only its first place is kept.
        if (!added && seen.lastCall == m_Calls) {
            moving.push_back(item);
            continue;
        }
        seen.lastCall = m_Calls;
        if (added) {
            moving.push_back(item);
            continue;
        }
        if (seen.shape != item->shape || seen.model != item->model) {
            // Reports the old place, where the kept depth still shows the shape, before the entry
            // is overwritten and its count restarts.
            if (seen.kept) changed.push_back({seen.shape, seen.model});
            seen = Seen{item->shape, item->model, 0, false, m_Calls};
        } else if (!seen.kept && ++seen.stillCalls >= kSettleFrames) {
            // The call that adds an entry does not count, so a shape that never moves is first
            // kept on its 31st call.
            seen.kept = true;
            changed.push_back({seen.shape, seen.model});
        }
        (seen.kept ? kept : moving).push_back(item);
    }
    // Entries not stamped by this call belong to casters that have gone; a kept one is reported so
    // its depth can be cleared.
    for (auto entry = m_Seen.begin(); entry != m_Seen.end();) {
        if (entry->second.lastCall == m_Calls) {
            ++entry;
            continue;
        }
        if (entry->second.kept) changed.push_back({entry->second.shape, entry->second.model});
        entry = m_Seen.erase(entry);
    }
}

}  // namespace arena

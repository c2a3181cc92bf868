/*
 * Keeps one slot per engine with the current rules and two events. The events sit beside the
 * pointer, so uninstalling or replacing rules leaves their listeners connected.
 */
#include "rules/match_rules.h"

#include "platform/core/engine.h"

namespace arena {

namespace {
struct InstalledRules {
    MatchRules* rules = nullptr;
    Event<> installed;
    Event<> matchStart;
};
}  // namespace

MatchRules* MatchRules::Current(Engine& engine) { return engine.PerEngine<InstalledRules>().rules; }

Event<>& MatchRules::OnInstalled(Engine& engine) { return engine.PerEngine<InstalledRules>().installed; }

Event<>& MatchRules::OnMatchStart(Engine& engine) { return engine.PerEngine<InstalledRules>().matchStart; }

void MatchRules::Install(Engine& engine) {
    InstalledRules& slot = engine.PerEngine<InstalledRules>();
    slot.rules = this;
    // Raised after the pointer is stored, so a listener that calls Current already gets the new
    // rules.
    slot.installed.Invoke();
}

void MatchRules::Uninstall(Engine& engine) {
    InstalledRules& slot = engine.PerEngine<InstalledRules>();
    // Rules that were replaced earlier must not clear their successor's entry.
    if (slot.rules == this) slot.rules = nullptr;
}

}  // namespace arena

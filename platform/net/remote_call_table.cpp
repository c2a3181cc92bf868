/*
 * Keeps the registered calls in two maps, message id to entry and short code to message id, which
 * Add alone fills. Registration and replacement both pass through Add, and whatever it turns down
 * goes to Refuse, which keeps the line even while no log is attached. ReportTo can therefore come
 * after the registrations and still write the earlier refusals.
 */
#include "platform/net/remote_call_table.h"

#include "platform/core/log.h"

namespace arena {

namespace {

// Name and code are left out on purpose of the comparison: a replacement comes under a bare number
// and has neither.
bool SameCall(const RemoteCallTable::Entry& a, const RemoteCallTable::Entry& b) {
    return a.kind == b.kind && a.requireOwnership == b.requireOwnership && a.signature == b.signature &&
           a.component == b.component;
}

std::string Named(std::uint32_t messageId, std::string_view name) {
    std::string text = std::to_string(messageId);
    if (!name.empty()) text += " (" + std::string(name) + ")";
    return text;
}

}  // namespace

const RemoteCallTable::Entry* RemoteCallTable::Find(std::uint32_t messageId) const {
    const auto found = m_Entries.find(messageId);
    return found == m_Entries.end() ? nullptr : &found->second;
}

std::optional<std::uint32_t> RemoteCallTable::IdOfCode(std::uint8_t code) const {
    const auto found = m_IdsByCode.find(code);
    if (code == 0 || found == m_IdsByCode.end()) return std::nullopt;
    return found->second;
}

std::string RemoteCallTable::Describe(std::uint32_t messageId) const {
    const Entry* entry = Find(messageId);
    return Named(messageId, entry != nullptr ? std::string_view(entry->name) : std::string_view());
}

// A free id takes a registration but refuses a replacement; a taken id does the reverse, and the
// replacement must also have the same shape.
void RemoteCallTable::Add(const RemoteCallId& call, bool replace, Entry entry) {
    const std::uint32_t messageId = call.id;
    const std::string_view name = call.name;
    entry.name = std::string(name);
    entry.code = call.code;
    const auto found = m_Entries.find(messageId);
    if (found == m_Entries.end()) {
        if (replace) {
            Refuse("Refused to replace remote call " + Named(messageId, name) + ": no call is registered under it");
            return;
        }
        // Checked before either map changes, so a refused call leaves no trace. If code 20 belongs
        // to id 700, a new id 800 with code 20 gets no entry at all, not even one without a code.
        if (call.code != 0) {
            const auto taken = m_IdsByCode.find(call.code);
            if (taken != m_IdsByCode.end()) {
                Refuse("Refused to register remote call " + Named(messageId, name) + ": its code " +
                       std::to_string(call.code) + " is taken by " + Describe(taken->second));
                return;
            }
            m_IdsByCode.emplace(call.code, messageId);
        }
        m_Entries.emplace(messageId, std::move(entry));
        return;
    }
    Entry& first = found->second;
    if (replace) {
        if (SameCall(first, entry)) {
            // Only the handler changes, so the entry keeps its name and code, and pointers from
            // Find stay valid.
            first.invoke = std::move(entry.invoke);
            return;
        }
        Refuse("Refused to replace remote call " + Describe(messageId) + ": the registered call has another shape");
        return;
    }
    std::string line = "Refused to register remote call " + Named(messageId, name) + ": the id is taken";
    // The holder is named only when its name tells more than the refused call's own.
    if (!first.name.empty() && first.name != name) line += " by " + first.name;
    Refuse(line + "; the first registration stays");
}

void RemoteCallTable::Refuse(std::string line) {
    if (m_Log != nullptr) m_Log->Error(line);
    m_Refusals.push_back(std::move(line));
}

void RemoteCallTable::ReportTo(Log& log) {
    // The same log given again would otherwise receive the stored refusals twice.
    if (m_Log == &log) return;
    m_Log = &log;
    for (const std::string& line : m_Refusals) log.Error(line);
}

}  // namespace arena

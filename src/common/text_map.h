// TextMap: a map from text to values for the tables a load fills with names
// from its input, such as the anchors of a document.
//
// A document may define tens of thousands of anchors; a node-based map
// allocates each entry on its own and walks memory at random to find one.
// Here the entries lie in one array in the order they were added, and an
// open-addressing table of slots (the entry's index and part of its hash)
// finds them: an insert is an append, a lookup mostly one slot and one
// compare. The hash is the process's keyed one (common/hash.h), so
// colliding names cannot be prepared in advance. The texts are borrowed:
// they must outlive the map.
//
//     TextMap<int> map;
//     map["a"] = 1;             // added
//     map["a"] = 2;             // replaced
//     map.find("a")->second;    // 2
//     map.find("b");            // nullptr, which is end()
//
// A pointer to an entry stays valid until the next entry is added.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "common/hash.h"

namespace quillmere {

template <class V>
class TextMap {
public:
    struct Entry {
        std::string_view first;
        V second;
    };

    Entry* find(std::string_view key) {
        if (entries_.empty()) return nullptr;
        const std::uint64_t hash = hash_bytes(key, seed_);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot slot = slots_[i];
            if (slot.index == 0) return nullptr;
            Entry& entry = entries_[slot.index - 1];
            if (slot.check == check_of(hash) && entry.first == key) return &entry;
        }
    }
    const Entry* find(std::string_view key) const { return const_cast<TextMap*>(this)->find(key); }
    Entry* end() const { return nullptr; }

    // The entry of `key`, added with a value made of no arguments when new.
    V& operator[](std::string_view key) { return find_or_add(key).first->second; }

    // Adds `key` with `value` unless the key is there; the entry, and
    // whether it was added.
    std::pair<Entry*, bool> emplace(std::string_view key, V value) {
        std::pair<Entry*, bool> found = find_or_add(key);
        if (found.second) found.first->second = std::move(value);
        return found;
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // Empties the map in time proportional to its entries; the room stays.
    void clear() {
        if (entries_.size() * 8 < slots_.size()) {
            for (std::uint32_t i : slot_of_) slots_[i] = Slot{};
        } else {
            slots_.assign(slots_.size(), Slot{});
        }
        entries_.clear();
        slot_of_.clear();
    }

private:
    struct Slot {
        std::uint32_t check = 0;
        std::uint32_t index = 0;  // the entry's index + 1; 0: empty
    };
    static std::uint32_t check_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    std::pair<Entry*, bool> find_or_add(std::string_view key) {
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        const std::uint64_t hash = hash_bytes(key, seed_);
        std::size_t i = hash & mask_;
        for (;; i = (i + 1) & mask_) {
            const Slot slot = slots_[i];
            if (slot.index == 0) break;
            Entry& entry = entries_[slot.index - 1];
            if (slot.check == check_of(hash) && entry.first == key) return {&entry, false};
        }
        entries_.push_back(Entry{key, V()});
        slot_of_.push_back(static_cast<std::uint32_t>(i));
        slots_[i] = Slot{check_of(hash), static_cast<std::uint32_t>(entries_.size())};
        return {&entries_.back(), true};
    }

    void grow() {
        const std::size_t size = slots_.empty() ? 16 : slots_.size() * 2;
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        for (std::size_t n = 0; n < entries_.size(); ++n) {
            const std::uint64_t hash = hash_bytes(entries_[n].first, seed_);
            std::size_t i = hash & mask_;
            while (slots_[i].index != 0) i = (i + 1) & mask_;
            slots_[i] = Slot{check_of(hash), static_cast<std::uint32_t>(n + 1)};
            slot_of_[n] = static_cast<std::uint32_t>(i);
        }
    }

    std::uint64_t seed_ = hash_seed();
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slot_of_;  // by entry: its slot, for clear()
};

}  // namespace quillmere

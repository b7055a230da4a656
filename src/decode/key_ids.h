// KeyIds: one id per distinct mapping key text of a stream.
//
// The decoder gives every String mapping key the id of its text, so that
// the conversion to Python, which runs with the interpreter lock held,
// finds the str made for an earlier equal key by indexing instead of
// hashing and comparing the text again:
//
//     a: 1          a -> 1
//     b: {a: 2}     b -> 2, a -> 1
//
// The texts are hashed with the process's keyed hash, so colliding keys
// cannot be prepared in advance. Ids run from 1 to Value::kMaxKeyId; texts
// met once that many are taken get no id (0), and the conversion hashes
// them itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/value.h"

namespace quillmere::decode {

class KeyIds {
public:
    // Ids from 1 to `max_id` (at most Value::kMaxKeyId).
    explicit KeyIds(std::uint32_t max_id = Value::kMaxKeyId);
    KeyIds(const KeyIds&) = delete;
    KeyIds& operator=(const KeyIds&) = delete;

    // The id of `text` (given one now when the text is new), or 0 when it
    // is new and the ids are all taken. The text's storage must outlive the
    // table.
    std::uint32_t id_of(std::string_view text) {
        if (text.empty() || text.size() > 16) return look_up(text);
        // A key of up to 16 bytes is two words, which with its length tell
        // the text exactly: a small table of the keys met last answers
        // most keys without the keyed hash and the compare of the bytes.
        const Words words = words_of(text);
        const std::uint64_t mixed = ((words.a ^ seed_) * kMix + words.b) * kMix;
        Recent& recent = recent_[(mixed >> (64 - kRecentBits)) ^ text.size()];
        if (recent.a == words.a && recent.b == words.b && recent.size == text.size() && recent.id != 0)
            return recent.id;
        const std::uint32_t id = look_up(text);
        recent = Recent{words.a, words.b, static_cast<std::uint32_t>(text.size()), id};
        return id;
    }
    // The ids given so far: 1 to count().
    std::uint32_t count() const { return static_cast<std::uint32_t>(texts_.size()); }

private:
    // A slot is 8 bytes, so that the table of a large document stays in
    // cache: the id, and the high half of the text's hash to rule out most
    // other texts before their bytes are compared. The slot is chosen by
    // the low bits, which a growing table takes from the hash again.
    struct Slot {
        std::uint32_t check = 0;
        std::uint32_t id = 0;  // 0: empty
    };
    std::uint32_t look_up(std::string_view text);
    void grow();

    struct Words {
        std::uint64_t a;
        std::uint64_t b;
    };
    // Bytes 0-7 and the last eight of a text of 8 to 16 bytes; the first
    // and last four of one of 4 to 7; the first, middle and last byte of a
    // shorter one.
    static Words words_of(std::string_view text) {
        const char* p = text.data();
        const std::size_t n = text.size();
        auto load64 = [](const char* q) {
            std::uint64_t w;
            std::memcpy(&w, q, 8);
            return w;
        };
        auto load32 = [](const char* q) {
            std::uint32_t w;
            std::memcpy(&w, q, 4);
            return std::uint64_t(w);
        };
        if (n >= 8) return {load64(p), load64(p + n - 8)};
        if (n >= 4) return {load32(p) | (load32(p + n - 4) << 32), 0};
        return {std::uint64_t(static_cast<unsigned char>(p[0])) |
                    (std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8) |
                    (std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16),
                0};
    }
    struct Recent {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::uint32_t size = 0;
        std::uint32_t id = 0;  // 0: empty
    };
    static constexpr unsigned kRecentBits = 8;
    static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    Recent recent_[std::size_t(1) << kRecentBits];

    // Most documents have few distinct keys: their table is made in place,
    // without an allocation.
    static constexpr std::size_t kFirstSlots = 16;

    std::uint32_t max_id_;
    std::uint64_t seed_;
    Slot first_slots_[kFirstSlots];
    std::vector<Slot> grown_slots_;
    Slot* slots_ = first_slots_;  // one of the two
    std::size_t mask_ = kFirstSlots - 1;
    std::vector<std::string_view> texts_;  // the text of id i at i - 1
};

}  // namespace quillmere::decode

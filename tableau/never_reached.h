// The columns no dependency can mark. Internal to the tableau library.
//
// Both tests change a row only on the right side of some dependency, so a row ends full
// (all distinguished, in the full chase) only when its scheme lists every column that no
// right side names. Where no scheme does, the answer is known before either test runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lossless::marking {

class NeverReached {
public:
    // Over ids 0 .. size - 1, none reached yet.
    explicit NeverReached(std::size_t size) : reached_(size, 0), left_(size) {}

    // `id` is on some right side, or is no column at all.
    void reach(std::uint32_t id) {
        if (reached_[id]) return;
        reached_[id] = 1;
        --left_;
    }
    void reach(std::span<const std::uint32_t> ids) {
        for (std::uint32_t id : ids) reach(id);
    }

    // Whether `scheme` may list every id not reached. A repeated id counts each time, so
    // the answer may be yes wrongly, never no: a scheme of distinct ids gets it exactly.
    bool all_in(std::span<const std::uint32_t> scheme) const {
        if (scheme.size() < left_) return false;
        std::size_t held = 0;
        for (std::uint32_t id : scheme) held += reached_[id] ? 0 : 1;
        return held >= left_;
    }

    // Whether some list of `schemes` may list every id not reached.
    template <typename Lists>
    bool some_all_in(const Lists& schemes) const {
        for (std::size_t k = 0; k < schemes.size(); ++k) {
            if (all_in(schemes[k])) return true;
        }
        return false;
    }

private:
    std::vector<char> reached_;
    std::size_t left_;
};

}  // namespace lossless::marking

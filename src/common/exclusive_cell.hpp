#pragma once

#include <utility>

#include "common/end_process.hpp"

namespace veyra {

// A value used by one piece of code at a time on one thread. Using it again while it is in
// use is a programming error, so the process ends at once instead of corrupting the value.
template <class T>
class ExclusiveCell {
public:
    explicit ExclusiveCell(T value) : value_(std::move(value)) {}
    ExclusiveCell(const ExclusiveCell&) = delete;
    ExclusiveCell& operator=(const ExclusiveCell&) = delete;

    template <class Fn>
    decltype(auto) with(Fn&& fn) {
        if (in_use_) {
            end_process_at_once();
        }
        in_use_ = true;
        struct Release {
            bool& flag;
            ~Release() { flag = false; }
        } release{in_use_};
        return std::forward<Fn>(fn)(value_);
    }

private:
    T value_;
    bool in_use_ = false;
};

}  // namespace veyra

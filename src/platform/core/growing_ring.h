// A first-in first-out ring allocated when it is made: pushing and popping at frame rate allocates
// and frees nothing. A ring that fills up doubles, keeping its order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class GrowingRing {
  public:
    explicit GrowingRing(std::size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

    bool Empty() const { return count_ == 0; }
    std::size_t Size() const { return count_; }

    void PushBack(T value) {
        if (count_ == slots_.size()) {
            std::vector<T> larger(slots_.size() * 2);
            for (std::size_t i = 0; i < count_; ++i)
                larger[i] = std::move(At(i));
            slots_.swap(larger);
            head_ = 0;
        }
        slots_[(head_ + count_) % slots_.size()] = std::move(value);
        ++count_;
    }

    T PopFront() {
        T value = std::move(slots_[head_]);
        slots_[head_] = T{};
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return value;
    }

    // Takes out the value at `index` (0 the oldest), keeping the others' order.
    T TakeAt(std::size_t index) {
        T value = std::move(At(index));
        for (std::size_t i = index; i + 1 < count_; ++i)
            At(i) = std::move(At(i + 1));
        At(count_ - 1) = T{};
        --count_;
        return value;
    }

    T& At(std::size_t index) { return slots_[(head_ + index) % slots_.size()]; }

  private:
    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace platform

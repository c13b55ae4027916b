// The generator's own random numbers (splitmix64), the same on every standard library, so that a
// seed always gives the same data set. Every value is drawn from a stream keyed by what it is for.
#pragma once

#include <cstdint>

namespace corvane::demo {

constexpr std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A key made of two values.
constexpr std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t state = a ^ (b * 0xd1342543de82ef95ULL);
    return splitmix64(state);
}

class Random {
  public:
    explicit constexpr Random(std::uint64_t key) : m_state(key) {}
    std::uint64_t next() { return splitmix64(m_state); }
    // Uniform in [0, n) (n > 0).
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Roughly standard normal: the sum of twelve uniforms less six (arithmetic only, so the same
    // everywhere).
    double normal() {
        double sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += unit();
        return sum - 6.0;
    }

  private:
    std::uint64_t m_state;
};

} // namespace corvane::demo

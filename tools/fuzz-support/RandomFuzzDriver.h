#pragma once

// The driver a fuzz tool runs where libFuzzer is not built: inputs made of
// the fragments the checked code looks for, mixed with random bytes, each
// handed to the tool's check. `name [iterations] [seed]`; the seed is
// printed so that a failing run can be repeated.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>

namespace dravel::fuzz {

struct RandomInputShape {
    std::span<const char* const> pieces;
    int maxParts = 40;        // parts per input: fewer at random
    int byteOdds = 3;         // one part in `byteOdds` is a random byte instead of a piece
    bool leadingByte = false; // every input starts with one random byte
};

inline int runRandomDriver(const char* name, int argc, char** argv, long defaultIterations,
                           const RandomInputShape& shape, void (*check)(const std::uint8_t*, std::size_t)) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : defaultIterations;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : std::random_device{}();
    std::printf("%s: %ld iterations, seed %u\n", name, iterations, seed);
    std::mt19937 random(seed);
    std::string buffer;
    for (long i = 0; i < iterations; ++i) {
        buffer.clear();
        if (shape.leadingByte) buffer.push_back(static_cast<char>(random() & 0xFF));
        const int parts = static_cast<int>(random() % static_cast<unsigned>(shape.maxParts));
        for (int p = 0; p < parts; ++p) {
            if (random() % static_cast<unsigned>(shape.byteOdds) == 0) buffer.push_back(static_cast<char>(random() & 0xFF));
            else buffer += shape.pieces[random() % shape.pieces.size()];
        }
        check(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size());
    }
    std::printf("%s: done\n", name);
    return 0;
}

}  // namespace dravel::fuzz

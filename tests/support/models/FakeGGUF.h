#pragma once

// Bytes that pass for a GGUF model file: the magic, version 3, no tensors
// and no metadata, then filler that `seed` varies, `size` bytes in all.

#include <cstddef>
#include <string>

namespace dravel::testing {

inline std::string fakeGGUF(std::size_t size, char seed = 'a') {
    std::string out("GGUF\x03\0\0\0", 8);
    out.append(std::string(16, '\0'));  // no tensors, no metadata
    while (out.size() < size) out.push_back(static_cast<char>(seed + (out.size() * 7) % 26));
    out.resize(size);
    return out;
}

}  // namespace dravel::testing

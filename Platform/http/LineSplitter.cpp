#include "Platform/http/LineSplitter.h"

#include <cstdint>

namespace dravel::platform {

void LineSplitter::feed(std::string_view bytes, const LineHandler& onLine) {
    if (lineTooLong_) return;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (c == '\n') {  // the second half of "\r\n"
                start = i + 1;
                continue;
            }
        }
        if (c == '\n' || c == '\r') {
            if (pending_.size() + (i - start) > maxLineBytes_) return overflow();
            pending_.append(bytes.substr(start, i - start));
            emit(onLine);
            afterCarriageReturn_ = c == '\r';
            start = i + 1;
        }
    }
    if (pending_.size() + (bytes.size() - start) > maxLineBytes_) return overflow();
    pending_.append(bytes.substr(start));
}

void LineSplitter::overflow() {
    lineTooLong_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
}

void LineSplitter::finish(const LineHandler& onLine) {
    if (lineTooLong_) return;
    if (!pending_.empty()) emit(onLine);
    afterCarriageReturn_ = false;
}

void LineSplitter::emit(const LineHandler& onLine) {
    std::string line = repairedUTF8(pending_);
    pending_.clear();
    if (onLine) onLine(std::move(line));
}

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Well-formed sequences per the Unicode table of valid byte ranges;
        // a maximal ill-formed prefix becomes one replacement character.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) length = 3;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) length = 4, high = 0x8F;
        std::size_t valid = 1;
        if (length) {
            while (valid < length && i + valid < n) {
                unsigned char b = p[i + valid];
                unsigned char lo = valid == 1 ? low : 0x80;
                unsigned char hi = valid == 1 ? high : 0xBF;
                if (b < lo || b > hi) break;
                ++valid;
            }
        }
        if (length && valid == length) {
            out.append(reinterpret_cast<const char*>(p + i), length);
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            i += valid;
        }
    }
    return out;
}

}  // namespace dravel::platform

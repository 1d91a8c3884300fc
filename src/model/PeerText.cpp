/*
 * Cuts peer texts to a bounded size: a string to at most maximumPeerTextLength bytes, stepped back
 * to a UTF-8 sequence start, and a list to its first maximumPeerTextCount capped entries. Absent
 * optionals stay absent.
 */
#include "model/PeerText.h"

#include <algorithm>

namespace tandrel {

namespace {

// Continuation bytes match 10xxxxxx; lead and ASCII bytes never do.
bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string cappedPeerText(std::string_view text) {
    if (text.size() <= maximumPeerTextLength)
        return std::string(text);
    // Example: in a 300-byte text whose three-byte sequence starts at byte 255, byte 256 continues
    // it, so end drops to 255.
    std::size_t end = maximumPeerTextLength;
    // text[end] starts the first byte left out: when it continues a sequence, that sequence
    // started before the cut and goes too.
    while (end > 0 && isContinuationByte(text[end]))
        --end;
    return std::string(text.substr(0, end));
}

std::optional<std::string> cappedPeerText(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return cappedPeerText(std::string_view(*text));
}

std::vector<std::string> cappedPeerTexts(const std::vector<std::string>& texts) {
    std::vector<std::string> capped;
    std::size_t count = std::min(texts.size(), maximumPeerTextCount);
    capped.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        capped.push_back(cappedPeerText(std::string_view(texts[i])));
    return capped;
}

std::optional<std::vector<std::string>>
cappedPeerTexts(const std::optional<std::vector<std::string>>& texts) {
    if (!texts)
        return std::nullopt;
    return cappedPeerTexts(*texts);
}

} // namespace tandrel

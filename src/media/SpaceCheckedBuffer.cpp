/*
 * Writes through to file_ while checking free space on folder_'s volume, at most once per
 * checkInterval bytes. When space is short it asks makeRoom_ to free some and checks again, and a
 * second shortfall marks the buffer refused and sets ENOSPC.
 */
#include "media/SpaceCheckedBuffer.h"

#include "media/FreeSpaceEviction.h"

#include <cerrno>

namespace tandrel {

bool SpaceCheckedBuffer::hasAvailable(std::uint64_t bytes) const {
    std::error_code error;
    std::optional<std::uint64_t> available = FreeSpaceEviction::availableBytes(folder_, error);
    // An unreadable figure leaves the volume's own limit to refuse the write.
    return error || !available || *available >= bytes;
}

bool SpaceCheckedBuffer::admit(std::uint64_t bytes) {
    if (hasAvailable(bytes + reserve))
        return true;
    if (makeRoom_)
        makeRoom_(bytes + reserve);
    if (hasAvailable(bytes + reserve))
        return true;
    refused_ = true;
    errno = ENOSPC;
    return false;
}

bool SpaceCheckedBuffer::roomFor(std::uint64_t count) {
    // Writes since the last check that still fit within checkInterval skip the check; the first
    // write that would cross it is checked on its own, for its own size plus reserve.
    if (checked_ && sinceCheck_ + count <= checkInterval) {
        sinceCheck_ += count;
        return true;
    }
    if (!admit(count))
        return false;
    checked_ = true;
    sinceCheck_ = count;
    return true;
}

std::streamsize SpaceCheckedBuffer::xsputn(const char* data, std::streamsize count) {
    if (!roomFor(std::uint64_t(count)))
        return 0;
    return file_.sputn(data, count);
}

SpaceCheckedBuffer::int_type SpaceCheckedBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    if (!roomFor(1))
        return traits_type::eof();
    return file_.sputc(traits_type::to_char_type(character));
}

} // namespace tandrel

#include "media/decoding/JpegScanData.h"

#include "media/decoding/DecodeMemory.h"

#include <QIODevice>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace tandrel {

namespace {

// libjpeg's callbacks reach the check through the error manager and the source manager, each the
// first member of its part.
struct Source {
    jpeg_source_mgr manager;
    QIODevice* device;
    bool ended = false; // its bytes ran out
    JOCTET block[64 << 10];
};

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
    bool dataRanOut = false;
};

void noAction(j_decompress_ptr) {}

boolean fill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    const qint64 read = source->device->read(reinterpret_cast<char*>(source->block), sizeof source->block);
    if (read <= 0) {
        source->ended = true;
        // The end of the bytes: an end marker in their place, as libjpeg's own sources do.
        static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
        source->manager.next_input_byte = endOfImage;
        source->manager.bytes_in_buffer = sizeof endOfImage;
        return TRUE;
    }
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = std::size_t(read);
    return TRUE;
}

void skip(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = *info->src;
    while (count > long(manager.bytes_in_buffer)) {
        count -= long(manager.bytes_in_buffer);
        manager.bytes_in_buffer = 0;
        fill(info);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= std::size_t(count);
    }
}

[[noreturn]] void fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Errors*>(info->err)->failed, 1);
}

// A scan whose data ends (at the bytes' end or at a marker) before its last block is told by this
// warning; the missing end marker of a whole picture only by the end of the bytes, which is no fault.
void note(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<Errors*>(info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_HIT_MARKER)
        errors->dataRanOut = true;
}

// The coefficients a picture of several scans keeps until its last: what the check holds at its height.
std::size_t bufferedCoefficientBytes(jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(&info))
        return 0;
    std::size_t blocks = 0;
    for (int component = 0; component < info.num_components; ++component)
        blocks += std::size_t(info.comp_info[component].width_in_blocks) *
                  std::size_t(info.comp_info[component].height_in_blocks);
    return blocks * DCTSIZE2 * sizeof(JCOEF);
}

// False when the decode was abandoned while it waited.
bool reserve(std::optional<DecodeMemory::Reservation>& memory, std::size_t bytes,
             const std::atomic<bool>* abandoned) {
    if (auto reserved = DecodeMemory::stills().reserve(bytes, abandoned))
        memory.emplace(std::move(*reserved));
    return memory.has_value();
}

// Kept apart from anything with a destructor: libjpeg leaves it by a long jump when it fails.
bool run(jpeg_decompress_struct& info, Source& source, Errors& errors,
         std::optional<DecodeMemory::Reservation>& memory, const std::atomic<bool>* abandoned) {
    if (setjmp(errors.failed))
        return false;
    jpeg_create_decompress(&info);
    info.src = &source.manager;
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    info.buffered_image = FALSE;
    if (const std::size_t held = bufferedCoefficientBytes(info); held && !reserve(memory, held, abandoned))
        return false;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height && !errors.dataRanOut)
        jpeg_read_scanlines(&info, row, 1);
    return true;
}

} // namespace

bool jpegScanDataEndsEarly(QIODevice& device, const std::atomic<bool>* abandoned) {
    const qint64 at = device.pos();
    if (!device.seek(0))
        return false;
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = fail;
    errors.manager.emit_message = note;
    auto source = std::make_unique<Source>();
    source->device = &device;
    source->manager.init_source = noAction;
    source->manager.fill_input_buffer = fill;
    source->manager.skip_input_data = skip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = noAction;
    std::optional<DecodeMemory::Reservation> memory;
    const bool read = run(info, *source, errors, memory, abandoned);
    jpeg_destroy_decompress(&info);
    device.seek(at);
    // A file whose bytes end before libjpeg could read its picture's header is cut short as well.
    return read ? errors.dataRanOut : source->ended;
}

} // namespace tandrel

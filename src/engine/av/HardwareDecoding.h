#pragma once
// Hardware decoding through VA-API where the machine offers it: the decoder's pictures then come
// back to memory in NV12 or P010. Where it does not, decoders run in software. The choice is
// made once per process and logged.

struct AVCodecContext;

namespace tandrel::av {

// Points `codec` (not yet opened) at the VA-API device when there is one.
void useHardwareDecoding(AVCodecContext& codec);

} // namespace tandrel::av

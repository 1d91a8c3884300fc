#include "gateway/compression/LzvnDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tandrel::lzfse {
namespace {

// LZVN opcodes (bit patterns of the first byte, L literal count, M match length, D distance):
//   small distance   LLMMMDDD DDDDDDDD               L 0-3, M 3-10, D < 1536
//   medium distance  101LLMMM DDDDDDMM DDDDDDDD      L 0-3, M 3-34, D < 16384
//   large distance   LLMMM111 DDDDDDDD DDDDDDDD      L 0-3, M 3-10, D 16 bits
//   previous distance LLMMM110                       L 1-3, M 3-10
//   small match      1111MMMM                        M 1-15, previous distance
//   large match      11110000 MMMMMMMM               M 16-271, previous distance
//   small literal    1110LLLL                        L 1-15
//   large literal    11100000 LLLLLLLL               L 16-271
//   nop 0x0E 0x16, end of stream 0x06 followed by 7 bytes; undefined: 0x1E-0x3E with low bits 110,
//   0x70-0x7F and 0xD0-0xDF. The literals follow the opcode bytes; the match comes after them.
enum class Opcode : std::uint8_t {
    smallDistance,
    mediumDistance,
    largeDistance,
    previousDistance,
    smallMatch,
    largeMatch,
    smallLiteral,
    largeLiteral,
    nop,
    endOfStream,
    undefined,
};

constexpr std::array<Opcode, 256> kOpcodes = [] {
    std::array<Opcode, 256> table{};
    for (int op = 0; op < 256; ++op) {
        Opcode kind;
        if (op >= 0xF0)
            kind = op == 0xF0 ? Opcode::largeMatch : Opcode::smallMatch;
        else if (op >= 0xE0)
            kind = op == 0xE0 ? Opcode::largeLiteral : Opcode::smallLiteral;
        else if (op >= 0xA0 && op < 0xC0)
            kind = Opcode::mediumDistance;
        else if ((op >= 0x70 && op < 0x80) || (op >= 0xD0 && op < 0xE0))
            kind = Opcode::undefined;
        else if ((op & 7) == 7)
            kind = Opcode::largeDistance;
        else if ((op & 7) != 6)
            kind = Opcode::smallDistance;
        else if (op >= 0x40)
            kind = Opcode::previousDistance;
        else if (op == 0x06)
            kind = Opcode::endOfStream;
        else if (op == 0x0E || op == 0x16)
            kind = Opcode::nop;
        else
            kind = Opcode::undefined;
        table[op] = kind;
    }
    return table;
}();

// Bytes of the opcode itself, before its literals.
constexpr std::size_t opcodeSize(Opcode kind) {
    switch (kind) {
    case Opcode::smallDistance:
    case Opcode::largeMatch:
    case Opcode::largeLiteral:
        return 2;
    case Opcode::mediumDistance:
    case Opcode::largeDistance:
        return 3;
    case Opcode::endOfStream:
        return 8;
    default:
        return 1;
    }
}

} // namespace

bool decodeLzvn(std::span<const std::uint8_t> payload, std::uint8_t* output, std::size_t blockStart,
                std::size_t rawBytes, std::size_t wanted) {
    const std::uint8_t* src = payload.data();
    const std::size_t size = payload.size();
    std::size_t pos = 0;
    std::size_t out = blockStart;
    const std::size_t end = blockStart + rawBytes;
    const std::size_t stop = blockStart + wanted;
    const bool cut = stop < end;
    std::size_t distance = 0;
    for (;;) {
        if (pos >= size)
            return false;
        const std::uint8_t op = src[pos];
        const Opcode kind = kOpcodes[op];
        const std::size_t length = opcodeSize(kind);
        if (size - pos < length)
            return false;
        const std::uint8_t* operand = src + pos + 1;
        std::size_t literals = 0;
        std::size_t match = 0;
        switch (kind) {
        case Opcode::smallDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = (std::size_t(op & 7) << 8) | operand[0];
            break;
        case Opcode::mediumDistance:
            literals = (op >> 3) & 3;
            match = ((std::size_t(op & 7) << 2) | (operand[0] & 3)) + 3;
            distance = (operand[0] >> 2) | (std::size_t(operand[1]) << 6);
            break;
        case Opcode::largeDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = operand[0] | (std::size_t(operand[1]) << 8);
            break;
        case Opcode::previousDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            break;
        case Opcode::smallMatch:
            match = op & 0xF;
            break;
        case Opcode::largeMatch:
            match = std::size_t(operand[0]) + 16;
            break;
        case Opcode::smallLiteral:
            literals = op & 0xF;
            break;
        case Opcode::largeLiteral:
            literals = std::size_t(operand[0]) + 16;
            break;
        case Opcode::nop:
            break;
        case Opcode::endOfStream:
            return size - pos == length && out == end;
        case Opcode::undefined:
            return false;
        }
        pos += length;
        if (literals > size - pos || literals + match > end - out)
            return false;
        const std::size_t literalsOut = std::min(literals, stop - out);
        if (literalsOut > 0)
            std::memcpy(output + out, src + pos, literalsOut);
        pos += literals;
        out += literalsOut;
        if (cut && out == stop)
            return true;
        if (match > 0) {
            if (distance == 0 || distance > out)
                return false;
            const std::size_t matchEnd = out + std::min(match, stop - out);
            for (; out < matchEnd; ++out)
                output[out] = output[out - distance];
            if (cut && out == stop)
                return true;
        }
    }
}

} // namespace tandrel::lzfse

// Decompresses one LZ4 frame, for the page, which stores the programs' module in that format:
// the page's script writes the frame into this module's memory and gets the programs' module
// back in the same memory. Decoding LZ4 is copying bytes, no Huffman codes, so even the
// browser's first, unoptimised code for this module does it in about a millisecond: from the
// page's data to the compiled module it is faster than the browser's own gzip decoder
// (DecompressionStream) in Chromium and WebKit, and as fast in Firefox (bench/decompress.mjs).
//
// The frame must record its content size (lz4 --content-size), so that the script can make room
// for it first. Checksums are skipped, not verified: the page's own bytes are their integrity,
// and a module that decompressed wrongly fails the browser's validation. Every read and write is
// checked against its buffer: a damaged frame gives an error, never a read or write outside them.
#include <cstdint>

namespace {

using Byte = std::uint8_t;
using Size = std::uint32_t;

enum Result : int {
    ok = 0,
    not_lz4 = -1,      // no LZ4 frame, or one of a version or with a dictionary it cannot read
    no_size = -2,      // the frame does not record its content size
    truncated = -3,    // the input ends before the frame does, or goes on after it
    bad_distance = -4, // a copy from before the start of the output
    too_long = -5,     // more output than the frame's content size
    too_short = -6,    // less output than the frame's content size
};

constexpr std::uint32_t magic = 0x184D2204;

Size le32(const Byte* at) {
    return Size{at[0]} | Size{at[1]} << 8 | Size{at[2]} << 16 | Size{at[3]} << 24;
}

Size left(const Byte* from, const Byte* end) {
    return static_cast<Size>(end - from);
}

/// What the frame's descriptor says.
struct Frame {
    const Byte* blocks = nullptr;
    bool block_checksums = false;
    bool content_checksum = false;
    std::uint64_t content_size = 0;
};

Result describe(const Byte* frame, Size frame_size, Frame& out) {
    enum : Size {
        dictionary = 1,
        has_content_checksum = 4,
        has_size = 8,
        has_block_checksums = 16
    };
    if (frame_size < 7 || le32(frame) != magic)
        return not_lz4;
    const Size flags = frame[4];
    if (flags >> 6 != 1 || flags & 2 || flags & dictionary)
        return not_lz4;
    if (!(flags & has_size))
        return no_size;
    if (frame_size < 15)
        return truncated;
    out.content_size = le32(frame + 6) | std::uint64_t{le32(frame + 10)} << 32;
    out.block_checksums = flags & has_block_checksums;
    out.content_checksum = flags & has_content_checksum;
    out.blocks = frame + 15; // magic, flags, block size, content size, descriptor checksum
    return ok;
}

void copy8(Byte* to, const Byte* from) {
    std::uint64_t word;
    __builtin_memcpy(&word, from, 8);
    __builtin_memcpy(to, &word, 8);
}

/// A length that goes on in bytes of 255 and ends with a smaller one.
bool extend(const Byte*& in, const Byte* end, Size& length) {
    Size more = 255;
    while (more == 255) {
        if (in == end)
            return false;
        more = *in++;
        length += more;
    }
    return true;
}

/// One compressed block: sequences of literals, each but the last followed by a copy of earlier
/// output (which may overlap what it writes, when its distance is shorter than its length).
/// Short literals and copies go eight bytes at a time where both buffers have room to spare.
Result block(const Byte* in, const Byte* end, Byte* out_start, Byte*& out, Byte* out_end) {
    for (;;) {
        if (in == end)
            return truncated;
        const Size token = *in++;
        Size literals = token >> 4;
        if (literals == 15 && !extend(in, end, literals))
            return truncated;
        if (literals > left(in, end))
            return truncated;
        if (literals > left(out, out_end))
            return too_long;
        if (literals <= 16 && left(in, end) >= 16 && left(out, out_end) >= 16) {
            copy8(out, in);
            copy8(out + 8, in + 8);
        } else {
            __builtin_memcpy(out, in, literals);
        }
        in += literals;
        out += literals;
        if (in == end)
            return ok; // the last sequence has no copy
        if (left(in, end) < 2)
            return truncated;
        const Size distance = Size{in[0]} | Size{in[1]} << 8;
        in += 2;
        Size length = (token & 15) + 4;
        if ((token & 15) == 15 && !extend(in, end, length))
            return truncated;
        if (distance == 0 || distance > left(out_start, out))
            return bad_distance;
        if (length > left(out, out_end))
            return too_long;
        const Byte* from = out - distance;
        if (distance >= 8 && left(out, out_end) - length >= 8) {
            for (Size i = 0; i < length; i += 8)
                copy8(out + i, from + i);
        } else {
            for (Size i = 0; i < length; i += 1)
                out[i] = from[i];
        }
        out += length;
    }
}

} // namespace

/// The content size of the frame of frame_size bytes at frame, or a negative Result.
extern "C" __attribute__((export_name("lz4_frame_size"))) int lz4_frame_size(const Byte* frame,
                                                                             Size frame_size) {
    Frame described;
    if (const Result result = describe(frame, frame_size, described); result != ok)
        return result;
    return described.content_size > 0x7fffffff ? too_long
                                               : static_cast<int>(described.content_size);
}

/// Decompresses the frame of frame_size bytes at frame into the out_size bytes at out_start, its
/// content size, which it fills. Blocks may refer to earlier ones (lz4 -BD) or not. Returns a
/// Result.
extern "C" __attribute__((export_name("lz4_frame_decode"))) int
lz4_frame_decode(const Byte* frame, Size frame_size, Byte* out_start, Size out_size) {
    Frame described;
    if (const Result result = describe(frame, frame_size, described); result != ok)
        return result;
    if (described.content_size != out_size)
        return described.content_size > out_size ? too_long : too_short;
    const Byte* end = frame + frame_size;
    const Byte* in = described.blocks;
    Byte* out = out_start;
    Byte* const out_end = out_start + out_size;
    for (;;) {
        if (left(in, end) < 4)
            return truncated;
        const Size header = le32(in);
        in += 4;
        if (header == 0)
            break; // the end mark
        const Size size = header & 0x7fffffff;
        if (size > left(in, end))
            return truncated;
        if (header >> 31) { // stored as it is
            if (size > left(out, out_end))
                return too_long;
            __builtin_memcpy(out, in, size);
            out += size;
        } else if (const Result result = block(in, in + size, out_start, out, out_end);
                   result != ok) {
            return result;
        }
        in += size;
        if (described.block_checksums) {
            if (left(in, end) < 4)
                return truncated;
            in += 4;
        }
    }
    if (left(in, end) != (described.content_checksum ? 4u : 0u))
        return truncated;
    return out == out_end ? ok : too_short;
}

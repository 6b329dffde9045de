/*
 * Packs module data into, and unpacks it from, a 13-byte header followed by a raw LZMA1 stream,
 * through liblzma's raw encoder and decoder. Packing lets the encoder write its stream after room
 * kept for the header, then fills the header in. Unpacking rebuilds the decoder's options from the
 * properties byte and the header's dictionary size, then decodes in steps of at most 1 MiB toward
 * the size the caller asks for. A stream that breaks off comes back as partial bytes with the
 * decoder's code, not as an error.
 */
#include "image/lzma_packing.h"

#include <lzma.h>

#include <algorithm>

namespace zelmor {

Result<std::vector<std::uint8_t>> PackModuleData(ByteView source, std::size_t capacity) {
    // The capacity must leave at least one byte after the header for the stream.
    if (capacity <= kPackedHeaderBytes) return Fail(ErrorCode::DoesNotFit, "压缩后的数据放不下");
    lzma_options_lzma options{};
    // lzma_lzma_preset returns true on failure, so a nonzero result means the preset could not be
    // loaded.
    if (lzma_lzma_preset(&options, 9)) return Fail(ErrorCode::Unsupported, "LZMA preset 9 unavailable");
    options.dict_size = kPackDictionaryBytes;
    options.lc = 0;
    options.lp = 2;
    options.pb = 2;
    options.nice_len = 128;
    options.mf = LZMA_MF_BT4;
    options.ext_flags = 0;  // no end marker: the size lives in the header
    // Giving the encoder the exact size is what lets it leave out the end marker; the decoder is
    // told the same size from the header.
    lzma_set_ext_size(options, source.size());
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    std::vector<std::uint8_t> out(capacity);
    // Starting at the header size makes the encoder write its stream behind the header; afterwards
    // `written` is the header plus the stream.
    std::size_t written = kPackedHeaderBytes;
    const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, source.data(), source.size(), out.data(),
                                                &written, out.size());
    // From the raw buffer encoder, LZMA_BUF_ERROR means the stream did not fit in the capacity.
    if (ret == LZMA_BUF_ERROR) return Fail(ErrorCode::DoesNotFit, "压缩后的数据放不下");
    if (ret != LZMA_OK) return Fail(ErrorCode::CorruptData, "LZMA 压缩失败");
    out.resize(written);
    // 0x6C is 108 = (pb 2 * 5 + lp 2) * 9 + lc 0, the byte that the split in UnpackModuleData
    // turns back into the options set above.
    out[0] = 0x6C;
    (void)WriteLE32(out, 1, kPackDictionaryBytes);
    (void)WriteLE32(out, 5, static_cast<std::uint32_t>(source.size()));
    (void)WriteLE32(out, 9, 0);
    return out;
}

// Only the low 32 bits of the 64-bit size field are read; PackModuleData writes the high half as
// zero.
std::optional<std::uint32_t> PackedUnpackedSize(ByteView source) { return ReadLE32(source, 5); }

std::string DecoderCodeName(int decoderCode) {
    switch (static_cast<lzma_ret>(decoderCode)) {
        case LZMA_OK: return "LZMA_OK";
        case LZMA_STREAM_END: return "LZMA_STREAM_END";
        case LZMA_MEM_ERROR: return "LZMA_MEM_ERROR";
        case LZMA_MEMLIMIT_ERROR: return "LZMA_MEMLIMIT_ERROR";
        case LZMA_OPTIONS_ERROR: return "LZMA_OPTIONS_ERROR";
        case LZMA_DATA_ERROR: return "LZMA_DATA_ERROR";
        case LZMA_BUF_ERROR: return "LZMA_BUF_ERROR";
        case LZMA_PROG_ERROR: return "LZMA_PROG_ERROR";
        // Codes without a case of their own are named by number.
        default: return "lzma_ret " + std::to_string(decoderCode);
    }
}

Result<UnpackedData> UnpackModuleData(ByteView source, std::uint64_t wanted) {
    // Checking the header's length first gives the dictionary read below its four bytes.
    if (source.size() < kPackedHeaderBytes) return Fail(ErrorCode::CorruptData, "压缩数据不完整");
    if (wanted > kMaxUnpackedBytes)
        return Fail(ErrorCode::TooLarge, "解压后的大小 " + std::to_string(wanted) + " 字节不合理: 压缩模块解压后最多 " +
                                             std::to_string(kMaxUnpackedBytes) + " 字节");
    std::uint8_t props = source[0];
    // Below 225 the split gives lc < 9, lp < 5 and pb < 5; for example 108 gives lc 108 % 9 = 0,
    // then 12, so lp 12 % 5 = 2 and pb 12 / 5 = 2.
    if (props >= 9 * 5 * 5) return Fail(ErrorCode::CorruptData, "LZMA 参数无效");
    lzma_options_lzma options{};
    options.lc = props % 9;
    props /= 9;
    options.lp = props % 5;
    options.pb = props / 5;
    if (options.lc + options.lp > LZMA_LCLP_MAX) return Fail(ErrorCode::Unsupported, "LZMA 参数不受支持");
    // A dictionary larger than the output is never used, so the header's value is capped by it.
    const std::uint64_t header_dictionary = *ReadLE32(source, 1);
    // With an 8 MiB header value and 100000 wanted bytes the dictionary is 100000; a value below
    // liblzma's minimum is raised to it.
    options.dict_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(std::min<std::uint64_t>(header_dictionary, wanted), LZMA_DICT_SIZE_MIN, kMaxUnpackedBytes));
    // An end marker is accepted even though PackModuleData writes none; the decoder also stops at
    // the size set next.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, wanted);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    UnpackedData unpacked;
    unpacked.wanted = wanted;
    std::vector<std::uint8_t>& out = unpacked.bytes;
    // Nothing is asked for, so no decoder is started and the empty result counts as complete.
    if (wanted == 0) return unpacked;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return Fail(ErrorCode::Unsupported, "LZMA 解码器无法启动");
    const ByteView input = source.subspan(kPackedHeaderBytes);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    constexpr std::size_t kChunk = 1u << 20;
    lzma_ret ret = LZMA_OK;
    // The output grows by at most kChunk per round, so memory follows what the stream really
    // yields, not the size the header claims.
    while (out.size() < wanted) {
        const std::size_t before = out.size();
        const std::size_t grow = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, wanted - before));
        out.resize(before + grow);
        stream.next_out = out.data() + before;
        stream.avail_out = grow;
        // LZMA_FINISH, because all the input was handed over at once.
        ret = lzma_code(&stream, LZMA_FINISH);
        out.resize(before + (grow - stream.avail_out));
        // LZMA_STREAM_END or an error ends the loop, and `ret` keeps that code for the result.
        if (ret != LZMA_OK) break;
        // No progress with the input used up: the stream broke off.
        if (out.size() == before && stream.avail_in == 0) {
            ret = LZMA_BUF_ERROR;
            break;
        }
    }
    lzma_end(&stream);
    // Each step is capped at wanted - before, so the output never exceeds `wanted`, and complete
    // means exactly equal.
    unpacked.complete = out.size() == wanted;
    // A decoder still asking for input when the input is used up: the stream broke off.
    unpacked.decoderCode = !unpacked.complete && ret == LZMA_OK ? LZMA_BUF_ERROR : ret;
    return unpacked;
}

}  // namespace zelmor
